// RichTextHtmlToRtf.cpp - the RTF writer: tables, CSS reading, tags, text.
#include "engine/texts/RichTextHtmlToRtf.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/texts/RichTextContent.h"
#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The prefix for plain text: font 0 is Arial at 24 half-points, that is 12 points, and there is no
// colour table, so plain text carries no colour.
constexpr std::string_view kCabeceraTexto =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs24 ";

// One CSS colour name and its lower-case "#rrggbb" form.
struct ColorConNombre {
  std::string_view nombre;
  std::string_view color;
};

constexpr std::array<ColorConNombre, 17> kColoresConNombre = {{
    {"black", "#000000"},  {"silver", "#c0c0c0"}, {"gray", "#808080"},   {"white", "#ffffff"},
    {"maroon", "#800000"}, {"red", "#ff0000"},    {"purple", "#800080"}, {"fuchsia", "#ff00ff"},
    {"green", "#008000"},  {"lime", "#00ff00"},   {"olive", "#808000"},  {"yellow", "#ffff00"},
    {"navy", "#000080"},   {"blue", "#0000ff"},   {"teal", "#008080"},   {"aqua", "#00ffff"},
    {"orange", "#ffa500"},
}};

bool EsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The tags that open an RTF group, whose CSS is applied inside that group.
bool EsEtiquetaConEstilo(std::string_view n) {
  return n == "p" || n == "div" || n == "span" || n == "strong" || n == "b" || n == "em" ||
         n == "i" || n == "u" || n == "s" || n == "strike" || n == "sup" || n == "sub" || n == "li";
}
bool EsEtiquetaLista(std::string_view n) { return n == "ul" || n == "ol"; }
// The block tags whose closing tag also ends the RTF paragraph.
bool EsEtiquetaBloque(std::string_view n) { return n == "p" || n == "div" || n == "li"; }

// RTF numbers are written through the whole-number text of a double, which also covers negative
// Unicode escapes.
void AppendEntero(std::string& out, std::int64_t v) { out.append(WholeNumberText(static_cast<double>(v))); }

// The text between two tags: entities decoded, then escaped for RTF.
void AppendTexto(std::string& out, std::string_view html) {
  // Text without "&" cannot contain an entity, so it is escaped directly without a decoded copy.
  if (html.find('&') == std::string_view::npos) {
    RichTextAppendRtfText(out, html);
    return;
  }
  std::string decodificado;
  RichTextAppendDecodedEntities(decodificado, html);
  RichTextAppendRtfText(out, decodificado);
}

// Font size in points times two, half away from zero, or 0 when the value
// gives no size above 0.
double MediosPuntos(const std::string& tamano) {
  // Example: a value read as 12 with "px" gives 9 points, so 18; "1.5em" gives 18 points, so 36;
  // "150%" gives 18 points, so 36; a value with no recognised unit counts as points.
  double v = TextToNumber(tamano).value;
  if (tamano.find("px") != std::string::npos) v = v * 72.0 / 96.0;
  else if (tamano.find("rem") != std::string::npos || tamano.find("em") != std::string::npos) v *= 12.0;
  else if (tamano.find('%') != std::string::npos) v = v * 12.0 / 100.0;
  // Zero, negative, NaN and infinite sizes give 0, so the caller writes no \fs.
  if (!(v > 0) || !std::isfinite(v)) return 0;
  return RoundHalfAway(v * 2.0, 0);
}

}  // namespace

// ---------------------------------------------------------------- tables

TRichTextRtfTablas::TRichTextRtfTablas() { AddFont("Arial"); }

// Fonts are keyed by their lower-case name and indexed by position; "arial" finds the Arial that
// the constructor placed at 0, so no duplicate entry is added.
void TRichTextRtfTablas::AddFont(std::string_view cFont) {
  if (hFontIndex.try_emplace(Lower(cFont), static_cast<long>(aFonts.size())).second)
    aFonts.emplace_back(cFont);
}

void TRichTextRtfTablas::AddColor(std::string_view cColor) {
  // Colours are numbered from 1, because the written colour table begins with an empty entry, the
  // automatic colour, which is index 0.
  if (hColorIndex.try_emplace(Lower(cColor), static_cast<long>(aColores.size()) + 1).second)
    aColores.emplace_back(cColor);
}

// The lookup ignores case; -1 means that no font entry exists.
long TRichTextRtfTablas::FontIndex(std::string_view cFont) const {
  const auto it = hFontIndex.find(Lower(cFont));
  return it == hFontIndex.end() ? -1 : it->second;
}

long TRichTextRtfTablas::ColorIndex(std::string_view cColor) const {
  // Entries are lower-case; only an equal text finds one.
  const auto it = hColorIndex.find(std::string(cColor));
  // 0 is returned for a missing colour, which callers read as "no colour"; the stored text must
  // equal the query exactly.
  if (it == hColorIndex.end() || aColores[static_cast<std::size_t>(it->second - 1)] != cColor) return 0;
  return it->second;
}

// ---------------------------------------------------------------- CSS and tags

std::vector<std::string> ZRRICHTEXTCSSVALUES(std::string_view cText, std::string_view cProperty) {
  std::vector<std::string> valores;
  const std::string clave = Lower(cProperty) + ":";
  const std::string texto = Lower(cText);
  std::size_t desde = 0;
  for (;;) {
    // Positions are found in the lower-cased copy, but the value is taken from cText, so it keeps
    // its original case.
    const std::size_t p = texto.find(clave, desde);
    if (p == std::string::npos) break;
    if (p > 0) {
      const char antes = texto[p - 1];
      // The property must start the text or follow ";", a blank, a tab or a quote, so
      // "background-color:" never counts as "color:" because "-" precedes it.
      if (antes != ';' && antes != ' ' && antes != '\t' && antes != '"' && antes != '\'') {
        desde = p + clave.size();
        continue;
      }
    }
    const std::size_t inicio = p + clave.size();
    // A value ends at ";", a quote or an angle bracket, or at the end of the text; empty values
    // are skipped.
    std::size_t fin = texto.find_first_of(";\"'<>", inicio);
    if (fin == std::string::npos) fin = texto.size();
    const std::string_view valor = Trim(cText.substr(inicio, fin - inicio));
    if (!valor.empty()) valores.emplace_back(valor);
    desde = fin + 1;
    if (desde >= texto.size()) break;
  }
  return valores;
}

// Only the first occurrence is used, even when a property appears several times.
std::string ZRRICHTEXTCSSVALUE(std::string_view cText, std::string_view cProperty) {
  const std::vector<std::string> valores = ZRRICHTEXTCSSVALUES(cText, cProperty);
  return valores.empty() ? std::string() : std::string(Trim(valores.front()));
}

std::string ZRRICHTEXTCLEANCSSVALUE(std::string_view cValue) {
  std::string sinComillas;
  sinComillas.reserve(cValue.size());
  for (char c : cValue)
    if (c != '"' && c != '\'') sinComillas.push_back(c);
  // Quotes are removed and only the first comma-separated entry is kept: "'Times New Roman',
  // serif" gives "Times New Roman".
  std::string_view t = Trim(sinComillas);
  const std::size_t coma = t.find(',');
  if (coma != std::string_view::npos) t = Trim(t.substr(0, coma));
  return std::string(t);
}

// Exactly seven bytes, "#" followed by six hexadecimal digits of either case.
bool ZRRICHTEXTISHEXCOLOR(std::string_view cText) {
  if (cText.size() != 7 || cText[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!EsHex(cText[i])) return false;
  return true;
}

// Any value that is not text, and any colour that cannot be read, gives ""; every result is a
// lower-case "#rrggbb".
std::string ZRRICHTEXTNORMALIZECOLOR(const Value& value) {
  const std::string* s = value.TextIf();
  if (!s) return "";
  const std::string t = Lower(Trim(*s));
  if (ZRRICHTEXTISHEXCOLOR(t)) return t;
  // The short form doubles each digit: "#abc" gives "#aabbcc".
  if (t.size() == 4 && t[0] == '#') {
    const std::string largo = {'#', t[1], t[1], t[2], t[2], t[3], t[3]};
    if (ZRRICHTEXTISHEXCOLOR(largo)) return largo;
  }
  // An alpha channel is ignored; only the first three parts are read.
  if ((t.starts_with("rgb(") || t.starts_with("rgba(")) && t.find(')') != std::string::npos) {
    const std::size_t abre = t.find('(');
    const std::size_t cierra = t.find(')');
    if (abre < cierra) {
      const std::vector<std::string> partes = Split(std::string_view(t).substr(abre + 1, cierra - abre - 1), ',');
      if (partes.size() >= 3) {
        std::string color = "#";
        for (std::size_t i = 0; i < 3; ++i) {
          const double v = TextToNumber(Trim(partes[i])).value;
          // Each channel is clamped to 0 to 255 and then truncated, so "rgb(300, -5, 16.7)" gives
          // "#ff0010".
          const double c = v > 255 ? 255 : (v > 0 ? v : 0);
          color.append(Lower(HexText(static_cast<std::uint64_t>(c), 2)));
        }
        return color;
      }
    }
  }
  // Only the seventeen names in the table are recognised, and they must match exactly after
  // lower-casing.
  for (const ColorConNombre& c : kColoresConNombre)
    if (t == c.nombre) return std::string(c.color);
  return "";
}

std::string ZRRICHTEXTTAGNAME(std::string_view cTagText) {
  // Any HTML white space ends the name: "<p\nstyle=...>" is a paragraph.
  const std::size_t blanco = cTagText.find_first_of(" \t\r\n\f");
  const std::string_view parte = Trim(cTagText.substr(0, blanco));
  std::string nombre;
  nombre.reserve(parte.size());
  // Slashes are dropped, so "br/" and "/p" reduce to "br" and "p".
  for (char c : parte)
    if (c != '/') nombre.push_back(c);
  return nombre;
}

std::string ZRRICHTEXTTAGSTYLE(std::string_view cTagText) {
  // The attribute is found in a lower-cased copy, but the value is read from the tag as written.
  const std::size_t p = Lower(cTagText).find("style=");
  if (p == std::string::npos) return "";
  std::size_t i = p + 6;
  while (i < cTagText.size() && cTagText[i] == ' ') ++i;
  if (i >= cTagText.size()) return "";
  // A quoted value runs to the matching quote; an unquoted one runs to the next blank; either may
  // run to the end of the tag.
  const char q = cTagText[i];
  std::size_t fin;
  if (q == '"' || q == '\'') {
    ++i;
    fin = cTagText.find(q, i);
  } else {
    fin = cTagText.find(' ', i);
  }
  if (fin == std::string_view::npos) fin = cTagText.size();
  // The attribute's value, entities decoded, is what its CSS is read from.
  std::string valor;
  RichTextAppendDecodedEntities(valor, cTagText.substr(i, fin - i));
  return valor;
}

std::string ZRRICHTEXTTAGRTFCONTROLS(std::string_view cTagName, std::string_view cStyle,
                                     const TRichTextRtfTablas& tablas) {
  std::string out;
  const std::string_view n = cTagName;
  // The tag's own control word is written first, and its style can add more, even the same one
  // again.
  if (n == "strong" || n == "b") out.append("\\b ");
  else if (n == "em" || n == "i") out.append("\\i ");
  else if (n == "u") out.append("\\ul ");
  else if (n == "s" || n == "strike") out.append("\\strike ");
  else if (n == "sup") out.append("\\super ");
  else if (n == "sub") out.append("\\sub ");
  if (cStyle.empty()) return out;

  // A weight counts as bold only when it is "bold", "bolder" or a number from 600 to 900 in steps
  // of 100.
  const std::string peso = Lower(ZRRICHTEXTCSSVALUE(cStyle, "font-weight"));
  if (peso == "bold" || peso == "bolder" || peso == "600" || peso == "700" || peso == "800" || peso == "900")
    out.append("\\b ");
  if (Lower(ZRRICHTEXTCSSVALUE(cStyle, "font-style")) == "italic") out.append("\\i ");
  const std::string decoracion = Lower(ZRRICHTEXTCSSVALUE(cStyle, "text-decoration"));
  if (decoracion.find("underline") != std::string::npos) out.append("\\ul ");
  if (decoracion.find("line-through") != std::string::npos) out.append("\\strike ");

  const std::string familia = ZRRICHTEXTCLEANCSSVALUE(ZRRICHTEXTCSSVALUE(cStyle, "font-family"));
  if (!familia.empty()) {
    const long f = tablas.FontIndex(familia);
    // A family that is not in the font table is skipped; the table is filled from the same CSS
    // values before any tag is written.
    if (f >= 0) {
      out.append("\\f");
      AppendEntero(out, f);
      out.push_back(' ');
    }
  }
  const std::string tamano = Lower(ZRRICHTEXTCSSVALUE(cStyle, "font-size"));
  if (!tamano.empty()) {
    // The size is written in half-points, as \fs expects: "12px" gives \fs18.
    const double medios = MediosPuntos(tamano);
    if (medios > 0) out.append("\\fs").append(NumberTextTrim(medios, 0)).push_back(' ');
  }
  // A colour counts only when its normalised form is already in the colour table, because index 0
  // means no colour.
  if (const long c = tablas.ColorIndex(ZRRICHTEXTNORMALIZECOLOR(Value(ZRRICHTEXTCSSVALUE(cStyle, "color"))))) {
    out.append("\\cf");
    AppendEntero(out, c);
    out.push_back(' ');
  }
  if (const long c =
          tablas.ColorIndex(ZRRICHTEXTNORMALIZECOLOR(Value(ZRRICHTEXTCSSVALUE(cStyle, "background-color"))))) {
    out.append("\\highlight");
    AppendEntero(out, c);
    out.push_back(' ');
  }
  // Only these four alignments give a control word; any other value is ignored.
  const std::string alineacion = Lower(ZRRICHTEXTCSSVALUE(cStyle, "text-align"));
  if (alineacion == "center") out.append("\\qc ");
  else if (alineacion == "right") out.append("\\qr ");
  else if (alineacion == "justify") out.append("\\qj ");
  else if (alineacion == "left") out.append("\\ql ");
  return out;
}

// ---------------------------------------------------------------- text

void RichTextAppendRtfText(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size());
  const std::size_t n = s.size();
  // Each byte is read as an unsigned value, so bytes at or above 0x80 are seen as 128 to 255.
  const auto b = [&s](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  const auto escape = [&out](std::uint32_t unidad) {
    const std::int64_t v = unidad > 32767 ? static_cast<std::int64_t>(unidad) - 65536 : unidad;
    out.append("\\u");
    AppendEntero(out, v);
    out.push_back('?');
  };
  std::size_t i = 0;
  while (i < n) {
    const std::uint32_t c0 = b(i);
    std::uint32_t c = c0;
    std::size_t largo = 1;
    // The lead byte sets the sequence length, and a length is used only when all of its bytes lie
    // inside the text. A lead byte near the end stays a single value and is escaped on its own.
    if (c0 >= 0xF0 && c0 <= 0xF7 && i + 3 < n) {
      c = (c0 & 0x07) << 18 | (b(i + 1) & 0x3F) << 12 | (b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F);
      largo = 4;
    } else if (c0 >= 0xE0 && c0 <= 0xEF && i + 2 < n) {
      c = (c0 & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
      largo = 3;
    } else if (c0 >= 0xC0 && c0 <= 0xDF && i + 1 < n) {
      c = (c0 & 0x1F) << 6 | (b(i + 1) & 0x3F);
      largo = 2;
    }
    i += largo;
    // Braces and backslashes are RTF syntax and are written with a backslash in front.
    if (c == '{' || c == '}' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == 13) {
    } else if (c == 10) {
      // A CR writes nothing and an LF becomes \line, so a CR LF pair gives one line break.
      out.append("\\line ");
    } else if (c > 65535) {
      const std::uint32_t d = c - 65536;
      escape(55296 + d / 1024);
      escape(56320 + d % 1024);
    } else if (c >= 128) {
      // Any other non-ASCII character up to U+FFFF is written as a single escape; ASCII bytes are
      // copied as they are.
      escape(c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// A value that is not text gives "".
std::string ZRRICHTEXTRTFTEXT(const Value& cText) {
  std::string out;
  if (const std::string* s = cText.TextIf()) RichTextAppendRtfText(out, *s);
  return out;
}

// ---------------------------------------------------------------- documents

std::string ZRRICHTEXTHTMLTORTF(std::string_view cHtml) {
  // The tables start with Arial as font 0; two passes follow, one filling the tables and one
  // writing the body that indexes them.
  TRichTextRtfTablas tablas;
  // CSS is read with the entities of the attribute values decoded, as the
  // opening tags read their styles: an editor writes a quoted family as
  // &quot;. Hexadecimal colours are looked for in the text as written (no
  // entity decodes to "#" or to a hexadecimal digit).
  std::string cDecodificado;
  if (cHtml.find('&') != std::string_view::npos) RichTextAppendDecodedEntities(cDecodificado, cHtml);
  const std::string_view cCss = cDecodificado.empty() ? cHtml : std::string_view(cDecodificado);
  // Every font-family in the document is added, so the tags can later find it by index.
  for (const std::string& v : ZRRICHTEXTCSSVALUES(cCss, "font-family")) {
    const std::string f = ZRRICHTEXTCLEANCSSVALUE(v);
    if (!f.empty()) tablas.AddFont(f);
  }
  // Any "#" and six hexadecimal digits counts as a colour, in text too.
  for (std::size_t i = cHtml.find('#'); i != std::string_view::npos && i + 7 <= cHtml.size();
       i = cHtml.find('#', i + 1)) {
    // Each match is added in lower case; repeats are ignored by AddColor, so each colour gets one
    // entry.
    if (ZRRICHTEXTISHEXCOLOR(cHtml.substr(i, 7))) tablas.AddColor(Lower(cHtml.substr(i, 7)));
  }
  for (std::string_view propiedad : {"color", "background-color"}) {
    for (const std::string& v : ZRRICHTEXTCSSVALUES(cCss, propiedad)) {
      // Named, short and rgb() colours are normalised before being added, so the tags can find
      // them with the same normalisation.
      const std::string c = ZRRICHTEXTNORMALIZECOLOR(Value(v));
      if (!c.empty()) tablas.AddColor(c);
    }
  }

  // The decoded copy is not needed while the body is written.
  cDecodificado = std::string();

  std::string rtf;
  rtf.reserve(cHtml.size() + cHtml.size() / 2 + 128);
  // The font table lists each family under \f and its index, in the order it was added.
  rtf.append("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
  for (std::size_t n = 0; n < tablas.aFonts.size(); ++n) {
    rtf.append("{\\f");
    AppendEntero(rtf, static_cast<std::int64_t>(n));
    rtf.push_back(' ');
    RichTextAppendRtfText(rtf, tablas.aFonts[n]);
    rtf.append(";}");
  }
  // The table begins with an empty entry, the automatic colour, which is why colour indexes start
  // at 1.
  rtf.append("}{\\colortbl;");
  for (const std::string& c : tablas.aColores) {
    rtf.append("\\red");
    // Each hexadecimal pair becomes a decimal component: "#ff0010" gives \red255\green0\blue16.
    AppendEntero(rtf, static_cast<std::int64_t>(HexToNumber(c.substr(1, 2))));
    rtf.append("\\green");
    AppendEntero(rtf, static_cast<std::int64_t>(HexToNumber(c.substr(3, 2))));
    rtf.append("\\blue");
    AppendEntero(rtf, static_cast<std::int64_t>(HexToNumber(c.substr(5, 2))));
    rtf.push_back(';');
  }
  // The body starts with font 0 at 12 points, the same defaults as plain text.
  rtf.append("}\\viewkind4\\uc1\\pard\\f0\\fs24 ");

  // The number of RTF groups opened by styled tags and not yet closed.
  long abiertos = 0;
  // A stack of open lists, each holding its tag name and the number of items written so far.
  std::vector<std::pair<std::string, long>> listas;
  std::size_t pos = 0;
  while (pos < cHtml.size()) {
    const std::size_t lt = cHtml.find('<', pos);
    if (lt == std::string_view::npos) {
      AppendTexto(rtf, cHtml.substr(pos));
      break;
    }
    if (lt > pos) AppendTexto(rtf, cHtml.substr(pos, lt - pos));
    const std::size_t gt = cHtml.find('>', lt + 1);
    // A "<" without a ">" after it ends the body; the text from that "<" onward is not written.
    if (gt == std::string_view::npos) break;
    pos = gt + 1;

    // The tag text as written is kept for reading its style, while the name and the closing test
    // use the lower-cased copy.
    const std::string_view etiqueta = Trim(cHtml.substr(lt + 1, gt - lt - 1));
    std::string_view minus;
    const std::string etiquetaMin = Lower(etiqueta);
    minus = etiquetaMin;
    const bool lCierre = minus.starts_with('/');
    if (lCierre) minus = Trim(minus.substr(1));
    // Example: "</P >" is a closing tag named "p".
    const std::string nombre = ZRRICHTEXTTAGNAME(minus);

    // "<br>", "</br>" and "<br/>" each give one line break.
    if (nombre == "br") {
      rtf.append("\\line ");
    } else if (lCierre) {
      if (EsEtiquetaLista(nombre)) {
        if (!listas.empty()) listas.pop_back();
      } else if (EsEtiquetaConEstilo(nombre)) {
        // A closing tag closes the group opened last, whichever tag opened it; with no group open
        // it closes nothing, though block tags still end the paragraph.
        if (abiertos > 0) {
          rtf.push_back('}');
          --abiertos;
        }
        if (EsEtiquetaBloque(nombre)) rtf.append("\\par ");
      }
    } else if (EsEtiquetaLista(nombre)) {
      // A list opens no RTF group; it only pushes a level that its items use for their indent and
      // numbering.
      listas.emplace_back(nombre, 0);
    } else if (EsEtiquetaConEstilo(nombre)) {
      // The group limits the tag's formatting to its content; the matching closing tag, or the end
      // of the document, closes it.
      rtf.push_back('{');
      rtf.append(ZRRICHTEXTTAGRTFCONTROLS(nombre, ZRRICHTEXTTAGSTYLE(etiqueta), tablas));
      if (nombre == "li") {
        rtf.append("\\pard\\li");
        // The indent is 360 twips per open list, so an item two lists deep gets \li720; an item
        // outside any list still gets 360. \fi-180 moves the first line back for the number or
        // bullet.
        AppendEntero(rtf, 360 * std::max<std::int64_t>(1, static_cast<std::int64_t>(listas.size())));
        rtf.append("\\fi-180 ");
        if (!listas.empty() && listas.back().first == "ol") {
          // Each ordered list counts its own items, so the third item of an "ol" writes "3." and a
          // tab.
          AppendEntero(rtf, ++listas.back().second);
          rtf.append(".\\tab ");
        } else {
          rtf.append("\\bullet\\tab ");
        }
      }
      ++abiertos;
    }
  }
  // Groups still open at the end are closed before the document brace, so the braces always
  // balance.
  for (; abiertos > 0; --abiertos) rtf.push_back('}');
  rtf.push_back('}');
  return rtf;
}

std::string ZRRICHTEXTTORTF(const Value& cContent, const Value& cFormat) {
  const std::string* contenido = cContent.TextIf();
  // Content that is not text is treated as an empty text.
  const std::string_view k = contenido ? std::string_view(*contenido) : std::string_view();
  const std::string* f = cFormat.TextIf();
  // A format that is not text counts as "text"; a text format is trimmed and lower-cased first.
  const std::string formato = f ? Lower(Trim(*f)) : std::string("text");
  // RTF content is returned as it is, without checking or re-encoding.
  if (formato == "rtf") return std::string(k);
  if (formato == "html") return ZRRICHTEXTHTMLTORTF(k);
  // Plain text is escaped inside the fixed prefix and ends with one \par and the closing brace.
  std::string rtf(kCabeceraTexto);
  RichTextAppendRtfText(rtf, k);
  rtf.append("\\par}");
  return rtf;
}

}  // namespace zr
