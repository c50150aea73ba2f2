// RichTextRtfToHtml.cpp - the RTF reader: font and colour tables, runs, the pass.
#include "engine/texts/RichTextRtfToHtml.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/texts/RichTextContent.h"
#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// RTF keeps its numbers in 16 bits; a table entry above this is no font.
constexpr std::int64_t kMaxFont = 32767;

// Groups deeper than this share the innermost saved state and are only
// counted, so that a run of opening braces costs no memory per brace.
constexpr std::size_t kMaxProfundidad = 1000;

bool EsLetra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool EsDigito(char c) { return c >= '0' && c <= '9'; }

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number read from text as a whole number, kept within the 64-bit range
// (control-word parameters may carry any count of digits).
std::int64_t Entero(std::string_view s) {
  const double v = TextToNumber(s).value;
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
}

// The HTML of one run, appended to `out`: the escaped text inside the tags
// of its formatting (bold outermost, superscript innermost) and, when it has
// a font, size or colour, inside a span with that style.
// The style text of a font size ("12.00" for \fs24), kept for the size it
// was made for: a document changes size far less often than it writes runs.
struct TamanoTexto {
  std::int64_t size = -1;
  std::string texto;
  const std::string& De(std::int64_t n) {
    if (n != size) {
      size = n;
      texto = std::string(TrimLeft(NumberWidth(static_cast<double>(n) / 2.0, 10, 2)));
    }
    return texto;
  }
};

void AppendRun(std::string& out, std::string_view run, const TRichTextRtfEstado& e,
               const std::vector<std::string>& fonts, const std::vector<std::string>& colores,
               TamanoTexto& tamano) {
  const auto entrada = [](const std::vector<std::string>& lista, std::int64_t k) -> const std::string* {
    if (k < 1 || static_cast<std::uint64_t>(k) > lista.size()) return nullptr;
    const std::string& v = lista[static_cast<std::size_t>(k - 1)];
    return v.empty() ? nullptr : &v;
  };
  const std::string* font = entrada(fonts, e.font + 1);
  const std::string* color = entrada(colores, e.color);
  const std::string* fondo = entrada(colores, e.background);
  const bool lEstilo = font || e.size > 0 || color || fondo;
  if (lEstilo) {
    const auto propiedad = [&out](std::string_view cNombre, const std::string* cValor) {
      if (!cValor) return;
      out.append(cNombre);
      RichTextAppendEscapedHtml(out, *cValor);
      out.push_back(';');
    };
    out.append("<span style=\"");
    propiedad("font-family:", font);
    if (e.size > 0) out.append("font-size:").append(tamano.De(e.size)).append("pt;");
    propiedad("color:", color);
    propiedad("background-color:", fondo);
    out.append("\">");
  }
  if (e.bold) out.append("<strong>");
  if (e.italic) out.append("<em>");
  if (e.underline) out.append("<u>");
  if (e.strike) out.append("<s>");
  if (e.sub) out.append("<sub>");
  if (e.sup) out.append("<sup>");
  RichTextAppendEscapedHtml(out, run);
  if (e.sup) out.append("</sup>");
  if (e.sub) out.append("</sub>");
  if (e.strike) out.append("</s>");
  if (e.underline) out.append("</u>");
  if (e.italic) out.append("</em>");
  if (e.bold) out.append("</strong>");
  if (lEstilo) out.append("</span>");
}

bool EsDestinoOmitido(std::string_view nombre) {
  return nombre == "fonttbl" || nombre == "colortbl" || nombre == "stylesheet" || nombre == "info" ||
         nombre == "pict" || nombre == "object";
}

// One conversion: the reader variables and the pass over the bytes.
class LectorRtf {
 public:
  explicit LectorRtf(std::string_view t)
      : t_(t), fonts_(ZRRICHTEXTRTFFONTS(t)), colores_(ZRRICHTEXTRTFCOLORS(t)) {
    // Formatted RTF gives several times its size in HTML (a span per run),
    // hostile RTF (braces, tables) next to nothing: start at the input's
    // size and let the text grow as it is written.
    out_.reserve(t.size() + 64);
    out_.append("<span>");
  }

  std::string Convertir() {
    const std::size_t n = t_.size();
    std::size_t i = 0;
    while (i < n) {
      const char c = t_[i];
      if (c == '{') {
        Flush();
        if (pila_.size() < kMaxProfundidad) pila_.push_back(e_);
        else ++exceso_;
        ++i;
      } else if (c == '}') {
        Flush();
        if (exceso_ > 0) {
          --exceso_;
        } else if (!pila_.empty()) {
          e_ = pila_.back();
          pila_.pop_back();
        }
        ++i;
      } else if (c != '\\') {
        if (e_.skip) {
          ++i;
        } else if (fallback_ == 0 && alto_ == 0 && EsTextoSimple(c)) {
          i = TextoSimple(i);
        } else {
          TextoByte(static_cast<unsigned char>(c));
          ++i;
        }
      } else if (i + 1 >= n) {
        break;
      } else {
        i = Escape(i);
      }
    }
    Flush();
    out_.append("</span>");
    return std::move(out_);
  }

 private:
  // Printable ASCII other than the three RTF specials: goes to the run as it is.
  static bool EsTextoSimple(char c) { return c >= 0x20 && c < 0x7F && c != '{' && c != '}' && c != '\\'; }

  // A stretch of such bytes appended at once; returns the position after it.
  std::size_t TextoSimple(std::size_t i) {
    const std::size_t n = t_.size();
    std::size_t j = i;
    while (j < n && EsTextoSimple(t_[j])) {
      if (t_[j] != ' ') visible_ = true;
      ++j;
    }
    run_.append(t_.data() + i, j - i);
    return j;
  }

  void TextoByte(unsigned char c) {
    if (fallback_ > 0) {
      --fallback_;
      return;
    }
    if (c == 0 || c == '\n' || c == '\r') return;
    Anadir(c);
  }

  // A character of the text, Windows-1252; NUL (from \'00) is dropped.
  void Anadir(unsigned char c) {
    ResolverAlto();
    if (c == 0) return;
    if (!IsBlankChar(static_cast<char>(c))) visible_ = true;
    AppendCp1252AsUtf8(run_, c);
  }

  // A character given by its code. A blank, TAB, CR or LF written this way
  // waits in the run like a typed one; NUL never reaches the HTML.
  void AnadirCodigo(std::uint32_t cp) {
    if (cp == 0) return;
    if (cp >= 0x80 || !IsBlankChar(static_cast<char>(cp))) visible_ = true;
    AppendUtf8(run_, cp);
  }

  // A high surrogate waits for the low half that should follow it; anything
  // else that comes first leaves it alone, and it becomes U+FFFD.
  void ResolverAlto() {
    if (alto_ == 0) return;
    alto_ = 0;
    AnadirCodigo(0xFFFD);
  }

  void Flush() {
    ResolverAlto();
    FlushRun();
  }

  void FlushRun() {
    if (!visible_) return;
    AppendRun(out_, run_, e_, fonts_, colores_, tamano_);
    run_.clear();
    visible_ = false;
  }

  // The escape at t_[i] (a backslash with at least one byte after it);
  // returns the position after it.
  std::size_t Escape(std::size_t i) {
    const std::size_t n = t_.size();
    const char d = t_[i + 1];
    if (d == '\\' || d == '{' || d == '}') {
      if (!e_.skip) Anadir(static_cast<unsigned char>(d));
      return i + 2;
    }
    if (d == '\'') {
      if (!e_.skip) {
        if (fallback_ > 0) {
          --fallback_;
        } else if (i + 3 < n) {
          const int hi = ValorHex(t_[i + 2]), lo = ValorHex(t_[i + 3]);
          // Two characters that are no hexadecimal byte give nothing.
          if (hi >= 0 && lo >= 0) Anadir(static_cast<unsigned char>(hi * 16 + lo));
        }
      }
      return i + 4;
    }
    if (d == '*') {
      Flush();
      e_.skip = true;
      return i + 2;
    }
    if (!EsLetra(d)) return i + 2;

    std::size_t j = i + 1;
    nombre_.clear();
    while (j < n && EsLetra(t_[j])) {
      char c = t_[j++];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      nombre_.push_back(c);
    }
    std::int64_t p = 1;
    const bool lParametro = j < n && (t_[j] == '-' || EsDigito(t_[j]));
    if (lParametro) {
      const std::size_t k = j++;
      while (j < n && EsDigito(t_[j])) ++j;
      p = Entero(t_.substr(k, j - k));
    }
    if (j < n && t_[j] == ' ') ++j;

    if (nombre_ == "bin") {
      // Binary data: the next p bytes are no RTF, in a skipped group too.
      // Without a count there are none.
      if (!e_.skip) Flush();
      const std::size_t nBytes = lParametro && p > 0 ? static_cast<std::size_t>(p) : 0;
      return j + std::min(nBytes, n - j);
    }
    if (EsDestinoOmitido(nombre_)) {
      Flush();
      e_.skip = true;
      return j;
    }
    if (e_.skip) return j;
    if (nombre_ == "u") {
      FlushRun();
      Unicode(p);
    } else if (nombre_ == "uc") {
      // A writer may change the fallback count between the halves of a
      // surrogate pair: the high half keeps waiting.
      FlushRun();
      Palabra(p);
    } else {
      Flush();
      Palabra(p);
    }
    return j;
  }

  void Unicode(std::int64_t p) {
    const auto u = static_cast<std::uint32_t>(((p % 65536) + 65536) % 65536);
    if (u >= 0xD800 && u <= 0xDBFF) {
      ResolverAlto();
      alto_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (alto_ != 0) {
        AnadirCodigo(0x10000 + ((alto_ - 0xD800) << 10) + (u - 0xDC00));
        alto_ = 0;
      } else {
        AnadirCodigo(0xFFFD);
      }
    } else {
      ResolverAlto();
      AnadirCodigo(u);
    }
    fallback_ = e_.uc;
  }

  void Palabra(std::int64_t p) {
    const std::string& w = nombre_;
    if (w == "b") e_.bold = p != 0;
    else if (w == "i") e_.italic = p != 0;
    else if (w == "ul") e_.underline = p != 0;
    else if (w == "ulnone") e_.underline = false;
    else if (w == "strike") e_.strike = p != 0;
    else if (w == "f") e_.font = p;
    else if (w == "fs") e_.size = std::max<std::int64_t>(0, p);
    else if (w == "cf") e_.color = std::max<std::int64_t>(0, p);
    else if (w == "highlight") e_.background = std::max<std::int64_t>(0, p);
    else if (w == "super") e_.sup = true, e_.sub = false;
    else if (w == "sub") e_.sub = true, e_.sup = false;
    else if (w == "nosupersub") e_.sub = false, e_.sup = false;
    else if (w == "par" || w == "line") out_.append("<br>");
    else if (w == "tab") out_.append("&emsp;");
    else if (w == "bullet") out_.append("&#8226; ");
    else if (w == "uc") e_.uc = std::max<std::int64_t>(0, p);
  }

  std::string_view t_;
  std::vector<std::string> fonts_;
  std::vector<std::string> colores_;
  TRichTextRtfEstado e_;
  std::vector<TRichTextRtfEstado> pila_;
  std::string run_;
  bool visible_ = false;  // the run holds a byte other than blank, TAB, CR or LF
  std::string out_;
  std::size_t exceso_ = 0;  // open groups beyond kMaxProfundidad
  std::int64_t fallback_ = 0;
  std::uint32_t alto_ = 0;  // a high surrogate waiting for its low half
  std::string nombre_;
  TamanoTexto tamano_;
};

}  // namespace

std::string ZRRICHTEXTRTFFLUSHRUN(std::string& cRun, const TRichTextRtfEstado& estado,
                                  const std::vector<std::string>& aFonts,
                                  const std::vector<std::string>& aColores) {
  if (IsBlankText(cRun)) return "";
  std::string s;
  TamanoTexto tamano;
  AppendRun(s, cRun, estado, aFonts, aColores, tamano);
  cRun.clear();
  return s;
}

std::string ZRRICHTEXTRTFTOHTML(const Value& value) {
  if (const std::string* s = value.TextIf()) return LectorRtf(RichTextNormalizeText(*s)).Convertir();
  const std::string text = ZRRICHTEXTNORMALIZEINPUT(value);
  return LectorRtf(text).Convertir();
}

std::vector<std::string> ZRRICHTEXTRTFFONTS(std::string_view cRtf) {
  std::vector<std::string> fonts;
  const std::size_t inicio = cRtf.find("{\\fonttbl");
  if (inicio == std::string_view::npos) return fonts;
  // One pass over the table, to the brace that closes it. An entry begins at
  // a "\f" followed by digits; its name is the text after the first blank
  // that follows, up to the next ";", trimmed. The groups an entry holds
  // ({\*\falt ...}, {\*\panose ...}) are left out of it, and an entry ends
  // at the next "\f" and digit or when its own group closes, so that every
  // byte of the table is read once.
  struct Entrada {
    std::int64_t numero = -1;  // -1: no entry open
    std::size_t nivel = 0;     // group depth where the entry began
    bool lNombre = false;      // past the blank: the name is being read
    std::string nombre;
  } e;
  // The ";" that ends an entry's name: the font is named.
  const auto nombrar = [&fonts](const Entrada& x) {
    const std::string_view nombre = Trim(x.nombre);
    if (nombre.empty() || x.numero > kMaxFont) return;
    const auto k = static_cast<std::size_t>(x.numero);
    if (fonts.size() <= k) fonts.resize(k + 1);
    fonts[k] = std::string(nombre);
  };
  std::size_t nivel = 1;
  for (std::size_t i = inicio + 1; i < cRtf.size(); ++i) {
    const char c = cRtf[i];
    if (c == '{') {
      ++nivel;
      continue;
    }
    if (c == '}') {
      if (e.numero >= 0 && nivel == e.nivel) e = Entrada();
      if (--nivel == 0) break;
      continue;
    }
    // Inside a group of the open entry: not part of its name.
    if (e.numero >= 0 && nivel > e.nivel) continue;
    if (c == '\\' && i + 2 < cRtf.size() && cRtf[i + 1] == 'f' && EsDigito(cRtf[i + 2])) {
      std::size_t d = i + 2;
      while (d < cRtf.size() && EsDigito(cRtf[d])) ++d;
      e = Entrada();
      e.numero = Entero(cRtf.substr(i + 2, d - i - 2));
      e.nivel = nivel;
      i = d - 1;
      continue;
    }
    if (e.numero < 0) continue;
    if (!e.lNombre) {
      e.lNombre = c == ' ';
    } else if (c == ';') {
      nombrar(e);
      e = Entrada();
    } else {
      e.nombre.push_back(c);
    }
  }
  return fonts;
}

namespace {

std::size_t BuscarSinMayusculas(std::string_view texto, std::string_view aguja) {
  if (aguja.size() > texto.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + aguja.size() <= texto.size(); ++i) {
    std::size_t k = 0;
    while (k < aguja.size()) {
      char c = texto[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != aguja[k]) break;
      ++k;
    }
    if (k == aguja.size()) return i;
  }
  return std::string_view::npos;
}

// One component of a colour-table entry: the number after the first `word`,
// or, without it, from the word's length on (the entry's own layout).
std::string Componente(std::string_view pieza, std::string_view word) {
  const std::size_t p = pieza.find(word);
  const std::size_t desde = p == std::string_view::npos ? word.size() - 1 : p + word.size();
  const std::int64_t v = desde < pieza.size() ? Entero(pieza.substr(desde)) : 0;
  return HexText(static_cast<std::uint64_t>(v) & 0xFF, 2);
}

}  // namespace

std::vector<std::string> ZRRICHTEXTRTFCOLORS(std::string_view cRtf) {
  std::vector<std::string> colores;
  const std::size_t p = BuscarSinMayusculas(cRtf, "{\\colortbl");
  if (p == std::string_view::npos) return colores;
  const std::size_t q = cRtf.find('}', p);
  if (q == std::string_view::npos || p + 11 > q) return colores;
  for (const std::string& pieza : Split(cRtf.substr(p + 11, q - p - 11), ';')) {
    if (IsBlankText(Trim(pieza))) continue;
    std::string color = "#";
    color.append(Componente(pieza, "\\red")).append(Componente(pieza, "\\green")).append(Componente(pieza, "\\blue"));
    colores.push_back(std::move(color));
  }
  return colores;
}

std::size_t ZRRICHTEXTATFROM(std::string_view cNeedle, std::string_view cText, std::int64_t nStart) {
  const std::size_t desde = nStart < 1 ? 0 : static_cast<std::size_t>(nStart - 1);
  if (desde > cText.size()) return 0;
  const std::size_t p = cText.find(cNeedle, desde);
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace zr
