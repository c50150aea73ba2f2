// RTF to HTML and HTML to RTF on random texts (the first byte picks the
// direction), and the result converted back the other way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/texts/RichTextHtmlToRtf.h"
#include "engine/texts/RichTextRtfToHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    ZRRICHTEXTHTMLTORTF(ZRRICHTEXTRTFTOHTML(Value(text)));
  } else {
    ZRRICHTEXTRTFTOHTML(Value(ZRRICHTEXTHTMLTORTF(text)));
  }
  return 0;
}
