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

// The byte two hexadecimal digits spell, or -1 when they are none.
int ByteHex(char hi, char lo) {
  const int h = ValorHex(hi), l = ValorHex(lo);
  return h >= 0 && l >= 0 ? h * 16 + l : -1;
}

// A number read from text as a whole number, kept within the 64-bit range
// (control-word parameters may carry any count of digits).
std::int64_t Entero(std::string_view s) {
  const double v = TextToNumber(s).value;
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
}

// A control word: a backslash, ASCII letters (the name, lower-cased), an
// optional parameter ("-" or a digit, then digits; the first other byte ends
// it) and one optional blank that delimits it.
struct PalabraRtf {
  std::size_t fin = 0;  // position after the word and its delimiter
  bool lParametro = false;
  std::int64_t p = 1;  // the parameter; 1 without one
};

// The control word at t[i], a backslash followed by a letter; its name goes
// to `nombre`.
PalabraRtf LeerPalabra(std::string_view t, std::size_t i, std::string& nombre) {
  const std::size_t n = t.size();
  PalabraRtf w;
  std::size_t j = i + 1;
  nombre.clear();
  while (j < n && EsLetra(t[j])) {
    char c = t[j++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    nombre.push_back(c);
  }
  w.lParametro = j < n && (t[j] == '-' || EsDigito(t[j]));
  if (w.lParametro) {
    const std::size_t k = j++;
    while (j < n && EsDigito(t[j])) ++j;
    w.p = Entero(t.substr(k, j - k));
  }
  if (j < n && t[j] == ' ') ++j;
  w.fin = j;
  return w;
}

// The position after the data of a \binN word that ends at `fin`: the next
// N bytes are no RTF. Without a count, or with a negative one, there are none.
std::size_t TrasBinario(std::string_view t, const PalabraRtf& w) {
  const std::size_t nBytes = w.lParametro && w.p > 0 ? static_cast<std::size_t>(w.p) : 0;
  return w.fin + std::min(nBytes, t.size() - w.fin);
}

// The characters of RTF text, appended to `texto` as UTF-8: a byte is its
// Windows-1252 character, a \uN its code with the halves of a surrogate pair
// joined into one character (a lone half becomes U+FFFD), the fallback
// characters announced by a \uN are dropped, and NUL never gets through.
// Body text and font names are read by it alike.
struct TextoRtf {
  std::string texto;
  bool visible = false;       // texto holds a byte other than blank, TAB, CR or LF
  std::int64_t fallback = 0;  // characters still to drop after a \uN
  std::uint32_t alto = 0;     // a high surrogate waiting for its low half

  // A byte of the text that is no escape; CR and LF only break lines of the file.
  void Byte(unsigned char c) {
    if (fallback > 0) {
      --fallback;
      return;
    }
    if (c == 0 || c == '\n' || c == '\r') return;
    Caracter(c);
  }

  // The byte of a \'xx escape, or -1 when the two characters are no
  // hexadecimal byte (which gives nothing); either way it is one fallback
  // character.
  void Hex(int byte) {
    if (fallback > 0) {
      --fallback;
    } else if (byte >= 0) {
      Caracter(static_cast<unsigned char>(byte));
    }
  }

  // A Windows-1252 character; NUL is dropped.
  void Caracter(unsigned char c) {
    ResolverAlto();
    if (c == 0) return;
    if (!IsBlankChar(static_cast<char>(c))) visible = true;
    AppendCp1252AsUtf8(texto, c);
  }

  // A character given by its code. A blank, TAB, CR or LF written this way
  // waits in the run like a typed one; NUL never gets through.
  void Codigo(std::uint32_t cp) {
    if (cp == 0) return;
    if (cp >= 0x80 || !IsBlankChar(static_cast<char>(cp))) visible = true;
    AppendUtf8(texto, cp);
  }

  // \uN with p as written (a negative p counts from 65536) and `uc`
  // fallback characters after it.
  void Unicode(std::int64_t p, std::int64_t uc) {
    const auto u = static_cast<std::uint32_t>(((p % 65536) + 65536) % 65536);
    if (u >= 0xD800 && u <= 0xDBFF) {
      ResolverAlto();
      alto = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (alto != 0) {
        Codigo(0x10000 + ((alto - 0xD800) << 10) + (u - 0xDC00));
        alto = 0;
      } else {
        Codigo(0xFFFD);
      }
    } else {
      ResolverAlto();
      Codigo(u);
    }
    fallback = uc;
  }

  // A high surrogate waits for the low half that should follow it; anything
  // else that comes first leaves it alone, and it becomes U+FFFD.
  void ResolverAlto() {
    if (alto == 0) return;
    alto = 0;
    Codigo(0xFFFD);
  }
};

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
        } else if (run_.fallback == 0 && run_.alto == 0 && EsTextoSimple(c)) {
          i = TextoSimple(i);
        } else {
          run_.Byte(static_cast<unsigned char>(c));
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
      if (t_[j] != ' ') run_.visible = true;
      ++j;
    }
    run_.texto.append(t_.data() + i, j - i);
    return j;
  }

  void Flush() {
    run_.ResolverAlto();
    FlushRun();
  }

  void FlushRun() {
    if (!run_.visible) return;
    AppendRun(out_, run_.texto, e_, fonts_, colores_, tamano_);
    run_.texto.clear();
    run_.visible = false;
  }

  // The escape at t_[i] (a backslash with at least one byte after it);
  // returns the position after it.
  std::size_t Escape(std::size_t i) {
    const std::size_t n = t_.size();
    const char d = t_[i + 1];
    if (d == '\\' || d == '{' || d == '}') {
      if (!e_.skip) run_.Caracter(static_cast<unsigned char>(d));
      return i + 2;
    }
    if (d == '\'') {
      if (!e_.skip) run_.Hex(i + 3 < n ? ByteHex(t_[i + 2], t_[i + 3]) : -1);
      return i + 4;
    }
    if (d == '*') {
      Flush();
      e_.skip = true;
      return i + 2;
    }
    if (!EsLetra(d)) return i + 2;

    const PalabraRtf w = LeerPalabra(t_, i, nombre_);
    if (nombre_ == "bin") {
      // Binary data: the bytes are no RTF, in a skipped group too.
      if (!e_.skip) Flush();
      return TrasBinario(t_, w);
    }
    if (EsDestinoOmitido(nombre_)) {
      Flush();
      e_.skip = true;
      return w.fin;
    }
    if (e_.skip) return w.fin;
    if (nombre_ == "u") {
      FlushRun();
      run_.Unicode(w.p, e_.uc);
    } else if (nombre_ == "uc") {
      // A writer may change the fallback count between the halves of a
      // surrogate pair: the high half keeps waiting.
      FlushRun();
      Palabra(w.p);
    } else {
      Flush();
      Palabra(w.p);
    }
    return w.fin;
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
  TextoRtf run_;  // the pending run
  std::string out_;
  std::size_t exceso_ = 0;  // open groups beyond kMaxProfundidad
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
  // One pass over the table, to the brace that closes it, tokenised as the
  // body is. An entry begins at a "\f" control word whose parameter starts
  // with a digit; its name is the text that follows at the entry's own group
  // level, up to a ";", with its characters decoded as body text is, and
  // trimmed. Control words and symbols are no part of it, and neither are
  // the groups the entry holds ({\*\falt ...}, {\*\panose ...}). An entry
  // ends at the next "\f" entry or when its own group closes, so that every
  // byte of the table is read once.
  struct Entrada {
    std::int64_t numero = -1;  // -1: no entry open
    std::size_t nivel = 0;     // group depth where the entry began
    TextoRtf nombre;
  } e;
  // The ";" that ends an entry's name: the font is named.
  const auto nombrar = [&fonts](Entrada& x) {
    x.nombre.ResolverAlto();
    const std::string_view nombre = Trim(x.nombre.texto);
    if (nombre.empty() || x.numero > kMaxFont) return;
    const auto k = static_cast<std::size_t>(x.numero);
    if (fonts.size() <= k) fonts.resize(k + 1);
    fonts[k] = std::string(nombre);
  };
  // \ucN is group state as in the body: each open group keeps the count of
  // the group around it, up to kMaxProfundidad levels (deeper ones share the
  // innermost count).
  std::int64_t uc = 1;
  std::vector<std::int64_t> ucs;
  std::size_t exceso = 0;
  std::string palabra;
  std::size_t nivel = 1;
  const std::size_t n = cRtf.size();
  std::size_t i = inicio + 1;
  while (i < n) {
    const char c = cRtf[i];
    if (c == '{') {
      ++nivel;
      if (ucs.size() < kMaxProfundidad) ucs.push_back(uc);
      else ++exceso;
      ++i;
      continue;
    }
    if (c == '}') {
      if (e.numero >= 0 && nivel == e.nivel) e = Entrada();
      if (--nivel == 0) break;
      if (exceso > 0) {
        --exceso;
      } else if (!ucs.empty()) {
        uc = ucs.back();
        ucs.pop_back();
      }
      ++i;
      continue;
    }
    // At the open entry's own level: the name is being read.
    const bool lNombre = e.numero >= 0 && nivel == e.nivel;
    if (c != '\\') {
      if (lNombre && c == ';') {
        nombrar(e);
        e = Entrada();
      } else if (lNombre) {
        e.nombre.Byte(static_cast<unsigned char>(c));
      }
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    const char d = cRtf[i + 1];
    if (d == '\'') {
      if (lNombre) e.nombre.Hex(i + 3 < n ? ByteHex(cRtf[i + 2], cRtf[i + 3]) : -1);
      i += 4;
      continue;
    }
    if (!EsLetra(d)) {
      if (lNombre && (d == '\\' || d == '{' || d == '}')) e.nombre.Caracter(static_cast<unsigned char>(d));
      i += 2;
      continue;
    }
    const PalabraRtf w = LeerPalabra(cRtf, i, palabra);
    if (palabra == "bin") {
      i = TrasBinario(cRtf, w);
      continue;
    }
    // Inside a group of the open entry: nothing there counts.
    if (e.numero >= 0 && nivel > e.nivel) {
      i = w.fin;
      continue;
    }
    if (palabra == "f" && w.lParametro && EsDigito(cRtf[i + 2])) {
      e = Entrada();
      e.numero = w.p;
      e.nivel = nivel;
    } else if (palabra == "uc") {
      uc = std::max<std::int64_t>(0, w.p);
    } else if (palabra == "u" && lNombre) {
      e.nombre.Unicode(w.p, uc);
    }
    i = w.fin;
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
