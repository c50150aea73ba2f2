// Random formula texts against a fixed variable map, through the evaluator
// with its real function library. The first byte picks whether executable
// plans are used; every formula is evaluated twice so that the cached plan
// path runs as well as the first compilation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/formulas/TFuncFormulas.h"

namespace zr {

class TEvaluadorFormulasTestPeer {
 public:
  static void SetPlanes(TEvaluadorFormulas& e, bool on) { e.lPlanesEjecutables = on; }
};

namespace {

Hash Variables() {
  Hash v;
  v.Set("A", Value(5));
  v.Set("B", Value::Num(2.5, 1));
  v.Set("TX", Value("abc"));
  v.Set("E", Value(""));
  v.Set("N", Value());
  v.Set("L", Value(true));
  v.Set("D", Value(Date::FromYMD(2024, 2, 29)));
  v.Set("ERR", Value("[x]"));
  v.Set("LINEAS.TIPO", Value("A"));
  v.Set("LINEAS.IMPORTE", Value::Num(10.5, 2));
  v.Set("VAR.TOTAL", Value("A + 1"));
  v.Set("VAR.SELF", Value("VAR.SELF + 1"));
  Array list;
  list.Add(Value(1));
  list.Add(Value("two"));
  v.Set("LISTA", Value(list));
  return v;
}

}  // namespace
}  // namespace zr

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::TBarcodeUtil::InstalarEnFuncFormulas();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size == 0) return 0;
  auto library = TFuncFormulas::New();
  library->Create();
  auto e = TEvaluadorFormulas::New(Value(), library);
  e->Create();
  TEvaluadorFormulasTestPeer::SetPlanes(*e, (data[0] & 1) != 0);
  const Value formula(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const Value vars(Variables());
  e->Evaluar(formula, vars);
  e->Evaluar(formula, vars);
  e->EvaluarTexto(formula, vars);
  e->EvaluarCondicion(formula, vars);
  e->End();
  library->End();
  return 0;
}
