// RichTextHtmlToRtf.h - HTML and plain text to an RTF document.
//
// RTF content passes unchanged, plain text is wrapped in a minimal RTF
// document, and HTML goes through a one-pass converter that knows
// paragraphs, divisions, spans, line breaks, bold, italic, underline,
// strikethrough, superscript, subscript, bullet and numbered lists and the
// inline CSS properties font-weight, font-style, text-decoration,
// font-family, font-size, color, background-color and text-align. Other tags
// are dropped and their text kept. The input is UTF-8; the RTF written is
// 7-bit text, every other character written as a Unicode escape.
//
// Nothing here fails or keeps state between calls: tags it does not know and
// closing tags that close nothing are ignored, open groups are closed at the
// end, a "<" without a ">" after it ends the text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

// The font and colour tables of one HTML conversion. Font n of the document
// is aFonts[n] (font 0 is "Arial"); colour k is aColores[k - 1], each "#" and
// six lower-case hexadecimal digits. Lookups are by hash, so a conversion
// stays linear however many fonts and colours it meets.
class TRichTextRtfTablas {
 public:
  TRichTextRtfTablas();
  // Appends a font unless one equal to it without regard to case is there.
  void AddFont(std::string_view cFont);
  // Appends a colour unless one equal to it without regard to case is there.
  void AddColor(std::string_view cColor);
  // 0-based font number of the first font equal to the name without regard
  // to case, or -1.
  long FontIndex(std::string_view cFont) const;
  // 1-based colour number of the entry equal to the colour, or 0.
  long ColorIndex(std::string_view cColor) const;

  std::vector<std::string> aFonts;
  std::vector<std::string> aColores;

 private:
  std::unordered_map<std::string, long> hFontIndex;
  std::unordered_map<std::string, long> hColorIndex;
};

// The content as an RTF document: "rtf" unchanged, "html" converted, any
// other format (cFormat trimmed and lower-cased; a non-text counts as "text")
// as the plain-text document.
std::string ZRRICHTEXTTORTF(const Value& cContent, const Value& cFormat);
std::string ZRRICHTEXTHTMLTORTF(std::string_view cHtml);

// Control words (each followed by a blank) for one opening tag: from the tag
// name, then from the style's font-weight, font-style, text-decoration,
// font-family, font-size, color, background-color and text-align.
std::string ZRRICHTEXTTAGRTFCONTROLS(std::string_view cTagName, std::string_view cStyle,
                                     const TRichTextRtfTablas& tablas);

// Every non-empty value of a CSS property in a text ("color:" inside
// "background-color:" does not count); values end at ";", a quote, "<" or ">".
std::vector<std::string> ZRRICHTEXTCSSVALUES(std::string_view cText, std::string_view cProperty);
// The first such value, trimmed, or "".
std::string ZRRICHTEXTCSSVALUE(std::string_view cText, std::string_view cProperty);
// The value without quotes, trimmed, cut at its first comma.
std::string ZRRICHTEXTCLEANCSSVALUE(std::string_view cValue);
// "#rrggbb" from a hex colour, a short "#rgb", rgb()/rgba() or one of
// seventeen colour names; "" for anything else.
std::string ZRRICHTEXTNORMALIZECOLOR(const Value& value);
// The name of a tag text: before the first white space (blank, TAB, CR, LF
// or FF), trimmed, "/" removed.
std::string ZRRICHTEXTTAGNAME(std::string_view cTagText);
// The value of the tag's style attribute with its entities decoded, or "".
std::string ZRRICHTEXTTAGSTYLE(std::string_view cTagText);
// UTF-8 text escaped for RTF: braces and backslashes escaped, CR dropped, LF
// as "\line ", non-ASCII characters as "\u" escapes with "?" after each.
// A value that is no text gives "".
std::string ZRRICHTEXTRTFTEXT(const Value& cText);
void RichTextAppendRtfText(std::string& out, std::string_view text);
// "#" followed by exactly six hexadecimal digits.
bool ZRRICHTEXTISHEXCOLOR(std::string_view cText);

}  // namespace zr
