// RichTextRtfToHtml.h - RTF documents and fragments to a small HTML fragment.
//
// One left-to-right pass over the bytes with a stack of character states:
// character formatting (bold, italic, underline, strikethrough, superscript,
// subscript, font, size, colour, highlight), paragraph and line breaks, tabs,
// bullets and escaped characters come through; every other part of RTF
// (paragraph formatting, tables, pictures, fields, style sheets, document
// information) is dropped. RTF is read as Windows-1252; the HTML is UTF-8,
// a UTF-16 surrogate pair written as two Unicode escapes becomes one
// character (a \ucN and the fallback characters may stand between the
// halves), a lone surrogate becomes U+FFFD, and NUL never reaches the HTML.
// The N bytes after \binN are binary data, never read as RTF. Font names
// are read from the font table as the body is, and reach the style
// attribute HTML-escaped, as colours do.
//
// The conversion never fails, keeps no state between calls and takes time
// and memory linear in its input: groups deeper than 1,000 share the
// innermost state, and the font table is read in one pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

// The formatting that applies to the text being read; groups save and
// restore it.
struct TRichTextRtfEstado {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool sup = false;
  bool sub = false;
  bool skip = false;           // the rest of the current group is ignored
  std::int64_t font = 0;       // font number
  std::int64_t size = 0;       // half points; 0 for none
  std::int64_t color = 0;      // colour number; 0 for none
  std::int64_t background = 0; // highlight colour number; 0 for none
  std::int64_t uc = 1;         // fallback characters after a Unicode escape
};

// "<span>", the converted content, "</span>". The value goes through
// ZRRICHTEXTNORMALIZEINPUT first.
std::string ZRRICHTEXTRTFTOHTML(const Value& value);

// The HTML of one run of text in the given state, or "" (leaving the run
// pending) when the run is blank; a written run is emptied.
std::string ZRRICHTEXTRTFFLUSHRUN(std::string& cRun, const TRichTextRtfEstado& estado,
                                  const std::vector<std::string>& aFonts,
                                  const std::vector<std::string>& aColores);

// Font names by font number (entry n is font n, "" where the table skips a
// number), read from the first "{\fonttbl" group only, as RTF: an entry
// "\fN" is named by its text up to the next ";", trimmed, its characters
// (\'xx, bytes of 80 hex and above, \uN) decoded as body text is, so a
// name is UTF-8. Control words, control symbols and the groups the entry
// holds ({\*\falt ...}) are no part of the name; an entry that ends (its
// group closes, or the next "\fN" begins) before its ";" has no name. Font
// numbers above 32767 are ignored.
std::vector<std::string> ZRRICHTEXTRTFFONTS(std::string_view cRtf);

// Colours of the first "{\colortbl" group as "#RRGGBB" (upper-case digits);
// entry 0 is colour number 1 of the document.
std::vector<std::string> ZRRICHTEXTRTFCOLORS(std::string_view cRtf);

// 1-based position of the first cNeedle in cText at or after nStart (below 1
// counts as 1), or 0.
std::size_t ZRRICHTEXTATFROM(std::string_view cNeedle, std::string_view cText, std::int64_t nStart);

}  // namespace zr
