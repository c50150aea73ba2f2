// RichTextContent.cpp - rich content handled as text.
#include "engine/texts/RichTextContent.h"

#include <array>
#include <cstring>

#include "engine/texts/RichTextHtmlToRtf.h"
#include "engine/texts/RichTextRtfToHtml.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The text form of the older content keys: nil "", a text as it is, a number
// trimmed, true "1" and false "", anything else its generic form trimmed.
std::string TextoDeClave(const Value& v) {
  if (v.IsNil()) return "";
  if (const std::string* s = v.TextIf()) return *s;
  if (v.IsNumber()) return NumberTextTrim(v.AsNumber());
  if (v.IsLogical()) return v.AsLogical() ? "1" : "";
  return std::string(Trim(GenericText(v)));
}

// Only ASCII letters are folded, so bytes above 127 must match exactly; texts of different lengths
// never match.
bool IgualSinMayusculas(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One entity as written in the source text and the bytes it is replaced with.
struct Entidad {
  std::string_view nombre;
  std::string_view texto;
};

// The entities every HTML content decodes.
constexpr std::array<Entidad, 8> kEntidades = {{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&apos;", "'"},
    {"&#039;", "'"},
    {"&euro;", "\xE2\x82\xAC"},
}};

// What the RTF converter writes for \tab and \bullet, decoded in the plain
// text of RTF content: a TAB and the bullet U+2022.
constexpr std::array<Entidad, 2> kEntidadesRtf = {{
    {"&emsp;", "\t"},
    {"&#8226;", "\xE2\x80\xA2"},
}};

// Copies text up to each "&", then tries the general table and, only when lEntidadesRtf is set and
// nothing matched, the RTF table. An "&" that starts no known entity is copied alone and the scan
// resumes one byte later, so "&&amp;" gives "&&".
void AppendDecoded(std::string& out, std::string_view text, bool lEntidadesRtf) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    const std::string_view resto = text.substr(amp);
    const Entidad* hallada = nullptr;
    for (const Entidad& e : kEntidades)
      if (resto.starts_with(e.nombre)) hallada = &e;
    if (!hallada && lEntidadesRtf)
      for (const Entidad& e : kEntidadesRtf)
        if (resto.starts_with(e.nombre)) hallada = &e;
    if (hallada) {
      out.append(hallada->texto);
      i = amp + hallada->nombre.size();
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
}

// Every "<br>", "<br/>" and "<br />" as CR LF.
std::string SaltosDeLinea(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // A "<br" followed by anything other than ">", "/>" or " />" is copied as written and the scan
  // moves past those three bytes; "a<br/>b" becomes "a" CR LF "b", while "<br class=x>" is left
  // for tag removal.
  while (i < text.size()) {
    const std::size_t lt = text.find("<br", i);
    if (lt == std::string_view::npos) break;
    out.append(text.substr(i, lt - i));
    const std::string_view resto = text.substr(lt);
    std::size_t largo = 0;
    if (resto.starts_with("<br>")) largo = 4;
    else if (resto.starts_with("<br/>")) largo = 5;
    else if (resto.starts_with("<br />")) largo = 6;
    if (largo) {
      out.append("\r\n");
      i = lt + largo;
    } else {
      out.append("<br");
      i = lt + 3;
    }
  }
  out.append(text.substr(i));
  return out;
}

// Tags removed; a "<" with no ">" after it cuts the text there.
std::string SinEtiquetas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Text before each "<" is kept and everything up to the next ">" is skipped; "a<b>c<d" gives
  // "ac", because the last "<" has no ">".
  while (i < text.size()) {
    const std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, lt - i));
    const std::size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    i = gt + 1;
  }
  return out;
}

// In RTF content, whether the text after "{{" is RTF (it begins, after
// blanks, with a backslash or a brace), which makes the "{{" two group
// openings rather than a placeholder.
bool AbreGrupoRtf(std::string_view resto) {
  // Example: in "{{\b x}}" the text after "{{" is "\b x}}", which begins with a backslash, so the
  // braces are kept as two group openings.
  const std::string_view t = TrimLeft(resto);
  return !t.empty() && (t.front() == '\\' || t.front() == '{');
}

}  // namespace

// Only one byte-order mark is removed, but every trailing NUL byte is, and the result is a view
// into the caller's text.
std::string_view RichTextNormalizeText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

std::string ZRRICHTEXTNORMALIZEINPUT(const Value& value) {
  // A text is normalised directly; nil gives "" before any generic form is taken, and any other
  // value goes through its generic text form.
  if (const std::string* s = value.TextIf()) return std::string(RichTextNormalizeText(*s));
  if (value.IsNil()) return "";
  return std::string(RichTextNormalizeText(GenericText(value)));
}

namespace {

// The start of what ZRRICHTEXTTRIMSTART keeps.
std::size_t InicioSinBlancos(std::string_view t) {
  // What remains from position i is blank exactly when i lies after the last
  // byte that is no blank, TAB, CR or LF (a NUL counts as such a byte).
  std::size_t ultimo = t.size();
  while (ultimo > 0 && IsBlankChar(t[ultimo - 1])) --ultimo;
  // Leading bytes are skipped only up to the last non-blank byte, so an all-blank text such as "
  // \t" keeps every byte.
  std::size_t i = 0;
  while (i < ultimo && (t[i] == '\0' || IsBlankChar(t[i]))) ++i;
  return i;
}

}  // namespace

// Unlike the normalising input function, a value that is not text gives "" rather than its generic
// form.
std::string ZRRICHTEXTTRIMSTART(const Value& value) {
  const std::string* s = value.TextIf();
  if (!s) return "";
  return s->substr(InicioSinBlancos(*s));
}

// The RTF test looks only at the start of the trimmed text, while the HTML test looks at every "<"
// anywhere in the text.
std::string_view RichTextDetectFormat(std::string_view normalized) {
  static constexpr std::array<std::string_view, 13> kAperturas = {
      "<p", "<div", "<br", "<span", "<strong", "<em", "<u", "<s", "<ul", "<ol", "<li", "<sup", "<sub"};
  const std::string_view t = normalized.substr(InicioSinBlancos(normalized));
  // "{\RTF1" also counts, because the five bytes are compared without case.
  if (t.size() >= 5 && IgualSinMayusculas(t.substr(0, 5), "{\\rtf")) return "rtf";
  for (std::size_t lt = t.find('<'); lt != std::string_view::npos; lt = t.find('<', lt + 1)) {
    const std::string_view resto = t.substr(lt);
    for (std::string_view a : kAperturas)
      if (resto.size() >= a.size() && IgualSinMayusculas(resto.substr(0, a.size()), a)) return "html";
  }
  return "text";
}

std::string ZRRICHTEXTDETECTFORMAT(const Value& value) {
  return std::string(RichTextDetectFormat(ZRRICHTEXTNORMALIZEINPUT(value)));
}

std::string ZRRICHTEXTINTERPOLATE(const Value& cContent, const Value& cFormat,
                                  const Value& evaluator) {
  // Content that is not text gives ""; with no callable evaluator, the content is returned
  // unchanged and no placeholder is touched.
  const std::string* contenido = cContent.TextIf();
  if (!contenido) return "";
  if (!evaluator.IsCallable()) return *contenido;
  const std::string* formato = cFormat.TextIf();
  // The format is compared exactly, so only the lower-case words "html" and "rtf" select escaping;
  // anything else inserts values raw.
  const bool lHtml = formato && *formato == "html";
  const bool lRtf = formato && *formato == "rtf";

  std::string out;
  out.reserve(contenido->size());
  std::string_view resto = *contenido;
  for (;;) {
    const std::size_t abre = resto.find("{{");
    if (abre == std::string_view::npos) break;
    // Example in RTF: for "{{{name}}" the text after the first "{{" begins with "{", so one brace
    // is copied; the remaining "{{name}}" is then read as a placeholder.
    if (lRtf && AbreGrupoRtf(resto.substr(abre + 2))) {
      // Two group openings: the first brace stays, the second may still
      // begin a placeholder.
      out.append(resto.substr(0, abre + 1));
      resto.remove_prefix(abre + 1);
      continue;
    }
    out.append(resto.substr(0, abre));
    resto.remove_prefix(abre + 2);
    const std::size_t cierra = resto.find("}}");
    // Without a closing "}}", the "{{" is written back and the loop stops; the text after it is
    // appended unchanged below.
    if (cierra == std::string_view::npos) {
      out.append("{{");
      break;
    }
    // The expression is trimmed, so "{{ name }}" passes "name" to the evaluator.
    const Value expr(Trim(resto.substr(0, cierra)));
    // Whatever the evaluator returns is turned into normalised text, so a number or nil still
    // yields a text.
    const std::string v = ZRRICHTEXTNORMALIZEINPUT(evaluator.Call({&expr, 1}));
    if (lHtml) {
      // An RTF value inside HTML is converted to HTML markup and is not escaped; any other value
      // is escaped.
      if (RichTextDetectFormat(v) == "rtf") out.append(ZRRICHTEXTRTFTOHTML(Value(v)));
      else RichTextAppendEscapedHtml(out, v);
    } else if (lRtf) {
      // A group of its own: the value takes the formatting around it, cannot
      // run into a control word written just before it, and its Unicode
      // escapes carry one fallback character whatever the content's \uc.
      out.append("{\\uc1 ");
      RichTextAppendRtfText(out, v);
      out.push_back('}');
    } else {
      out.append(v);
    }
    // The scan resumes after "}}", and inserted text goes only to out, so a value containing "{{"
    // is never expanded again.
    resto.remove_prefix(cierra + 2);
  }
  out.append(resto);
  return out;
}

// Each of the five characters becomes an entity and every other byte, including non-ASCII, is
// copied as it is.
void RichTextAppendEscapedHtml(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (char c : text) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#039;"); break;
      default: out.push_back(c);
    }
  }
}

// Any non-text value is escaped through its generic text form, so a number yields its digits.
std::string ZRRICHTEXTESCAPEHTML(const Value& value) {
  std::string out;
  if (const std::string* s = value.TextIf()) RichTextAppendEscapedHtml(out, *s);
  else RichTextAppendEscapedHtml(out, GenericText(value));
  return out;
}

void RichTextAppendDecodedEntities(std::string& out, std::string_view text) {
  AppendDecoded(out, text, false);
}

// Unlike escaping, a value that is not text gives "" here.
std::string ZRRICHTEXTDECODEENTITIES(const Value& cText) {
  std::string out;
  if (const std::string* s = cText.TextIf()) RichTextAppendDecodedEntities(out, *s);
  return out;
}

// A text format is lower-cased; when cFormat is not text, the format is detected from the
// normalised content.
std::string ZRRICHTEXTPLAINTEXT(const Value& cContent, const Value& cFormat) {
  std::string k = ZRRICHTEXTNORMALIZEINPUT(cContent);
  std::string f;
  if (const std::string* s = cFormat.TextIf()) f = Lower(*s);
  else f = RichTextDetectFormat(k);
  const bool lDeRtf = f == "rtf";
  if (lDeRtf) {
    // RTF is converted to HTML; the flag set just above also turns on decoding of the &emsp; and
    // &#8226; that the converter writes for tabs and bullets.
    k = ZRRICHTEXTRTFTOHTML(Value(std::move(k)));
    f = "html";
  }
  if (f != "html") return k;
  std::string out;
  // Breaks are converted before tags are removed, so they survive as CR LF. Entities are decoded
  // last, so "&lt;b&gt;" ends up as the text "<b>" rather than being stripped as a tag.
  AppendDecoded(out, SinEtiquetas(SaltosDeLinea(k)), lDeRtf);
  return out;
}

// A hash entry is required; any other value gives the formula text of an empty literal, a pair of
// double quotes.
Value ZRRICHTEXTMIGRATECONTENT(const Value& hEntry) {
  const Hash* h = hEntry.HashIf();
  if (!h) return Value("\"\"");
  // A "cContent" key, then a "content" key, is returned as stored, whatever its kind, before any
  // older key is looked at.
  if (const Value* v = h->Find("cContent")) return *v;
  if (const Value* v = h->Find("content")) return *v;

  const Value* fuente = h->Find("contentSource");
  const std::string cFuente = fuente ? Lower(TextoDeClave(*fuente)) : std::string();
  // Only "fixed" and "formula" are known sources; any other source value is kept back as a
  // last-resort formula below.
  const bool lFuenteConocida = cFuente == "fixed" || cFuente == "formula";
  std::string cModo;
  if (const Value* v = h->Find("cContentMode")) cModo = Lower(TextoDeClave(*v));
  else if (const Value* v2 = h->Find("contentOrigin")) cModo = Lower(TextoDeClave(*v2));
  else if (const Value* v3 = h->Find("origin")) cModo = Lower(TextoDeClave(*v3));
  else if (fuente && lFuenteConocida) cModo = cFuente;

  Value g("");
  if (const Value* v = h->Find("cContentFormula")) g = *v;
  else if (const Value* v2 = h->Find("contentFormula")) g = *v2;
  // A formula mode wins only when a formula key holds a non-empty value; otherwise any HTML key
  // comes next.
  if (cModo == "formula" && !IsEmptyValue(g)) return g;

  Value html("");
  if (const Value* v = h->Find("cHtml")) html = *v;
  else if (const Value* v2 = h->Find("htmlContent")) html = *v2;
  // Stored HTML is not a formula, so its text form is wrapped as a quoted literal that evaluates
  // back to that HTML.
  if (!IsEmptyValue(html)) return Value(ZRRICHTEXTENCODELITERAL(Value(TextoDeClave(html))));

  // A formula is used even when the mode is not "formula", as long as no HTML was found.
  if (!IsEmptyValue(g)) return g;
  // An unrecognised source value is returned as the formula itself.
  if (fuente && !lFuenteConocida) return *fuente;
  return Value("\"\"");
}

// Example: the text a"b, a backslash and an LF gives "a""b\\\n" in quotes; a value that is not
// text gives the two quotes alone.
std::string ZRRICHTEXTENCODELITERAL(const Value& cText) {
  const std::string* s = cText.TextIf();
  std::string out = "\"";
  if (s) {
    out.reserve(s->size() + 2);
    for (char c : *s) {
      switch (c) {
        case '\\': out.append("\\\\"); break;
        case '"': out.append("\"\""); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        default: out.push_back(c);
      }
    }
  }
  out.push_back('"');
  return out;
}

// A value that is not text, and any word other than the two accepted ones, falls back to "top".
std::string ZRRICHTEXTVERTICALALIGN(const Value& value) {
  const std::string* s = value.TextIf();
  if (!s) return "top";
  const std::string t = Lower(Trim(*s));
  if (t == "center" || t == "bottom") return t;
  return "top";
}

}  // namespace zr
