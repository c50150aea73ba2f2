// The template loader on random template texts: decoded, loaded, every query
// asked, then the loaded document saved and loaded again, which must save the
// same template (loading a saved template is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/templates/TDocument.h"
#include "engine/templates/TPlantilla.h"
#include "engine/values/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  const Value template_ = JsonRead(std::string_view(reinterpret_cast<const char*>(data), size));
  auto p = TPlantilla::New();
  p->SetData(template_);
  p->Create();
  p->GetPagina();
  p->GetObjetos();
  p->GetUserVars();
  p->GetAcumVars();
  p->IsLabelDocument();
  p->GetLabelLayout();
  if (p->oDocumento) {
    const std::string saved = JsonWrite(Value(p->oDocumento->Save()));
    auto again = TDocument::New();
    again->Load(JsonRead(saved));
    const std::string resaved = JsonWrite(Value(again->Save()));
    again->End();
    if (saved != resaved) {
      std::fprintf(stderr, "saved template loads differently:\n%s\n---\n%s\n", saved.c_str(), resaved.c_str());
      std::abort();
    }
  }
  p->End();
  return 0;
}
