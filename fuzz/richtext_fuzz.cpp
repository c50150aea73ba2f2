// RTF to HTML and HTML to RTF on random texts (the first byte picks the
// direction), and the result converted back the other way. The HTML read
// from RTF, font names in its style attributes included, is UTF-8, and so is
// its plain text, without NUL bytes; the RTF written from HTML is 7-bit text
// whose groups balance.
//
// With bit 2 of the first byte the rest is a value put into RTF content
// under another \uc and right after a control word: when the value is UTF-8
// without control characters, the content's plain text holds it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/texts/RichTextContent.h"
#include "engine/texts/RichTextHtmlToRtf.h"
#include "engine/texts/RichTextRtfToHtml.h"
#include "engine/values/Encoding.h"

namespace {

void ComprobarTextoDeRtf(const std::string& rtf) {
  const std::string plano = zr::ZRRICHTEXTPLAINTEXT(zr::Value(rtf), zr::Value("rtf"));
  if (!zr::Utf8Valid(plano) || plano.find('\0') != std::string::npos) std::abort();
}

std::string HtmlDeRtf(const std::string& rtf) {
  std::string html = zr::ZRRICHTEXTRTFTOHTML(zr::Value(rtf));
  if (!zr::Utf8Valid(html)) std::abort();
  return html;
}

void ComprobarRtf(const std::string& rtf) {
  long nivel = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const auto c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80) std::abort();
    if (c == '\\') ++i;
    else if (c == '{') ++nivel;
    else if (c == '}' && --nivel < 0) std::abort();
  }
  if (nivel != 0) std::abort();
}

void ValorEnRtf(const std::string& valor, unsigned uc) {
  const zr::Value evaluador = zr::Value::Fn([&valor](std::span<const zr::Value>) { return zr::Value(valor); });
  const std::string contenido = "{\\rtf1\\uc" + std::to_string(uc) + " A\\par{{V}} B}";
  const std::string rtf = zr::ZRRICHTEXTINTERPOLATE(zr::Value(contenido), zr::Value("rtf"), evaluador);
  if (!zr::Utf8Valid(valor)) return;
  for (char c : valor)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return;
  // The value as the placeholder gives it: a leading byte-order mark is dropped.
  const std::string esperado = "A\r\n" + std::string(zr::RichTextNormalizeText(valor)) + " B";
  if (zr::ZRRICHTEXTPLAINTEXT(zr::Value(rtf), zr::Value("rtf")) != esperado) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 2) {
    ValorEnRtf(text, (data[0] >> 2) & 3);
  } else if (data[0] & 1) {
    ComprobarTextoDeRtf(text);
    ComprobarRtf(ZRRICHTEXTHTMLTORTF(HtmlDeRtf(text)));
  } else {
    const std::string rtf = ZRRICHTEXTHTMLTORTF(text);
    ComprobarRtf(rtf);
    ComprobarTextoDeRtf(rtf);
  }
  return 0;
}
