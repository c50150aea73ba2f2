// RichTextContent.h - rich content handled as text: format detection,
// placeholder filling, clean-up, plain text, HTML escaping and entity
// decoding, the older content keys of templates, formula literals and the
// vertical-alignment rule.
//
// Plain functions over values and byte strings; the rich-text object is their
// caller, and the RTF/HTML converters (RichTextRtfToHtml.h, RichTextHtmlToRtf.h)
// share the escaping and decoding routines. A content format is one of the
// texts "rtf", "html" and "text". Every function returns a new text (or a
// value), accepts any bytes and never throws; none keeps state.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

// The content as text: a text unchanged, nil "", any other value its generic
// text form (untrimmed); then a leading UTF-8 byte-order mark is removed once
// and every NUL byte at the end.
std::string ZRRICHTEXTNORMALIZEINPUT(const Value& value);
// The same on a text at hand, as a view into it.
std::string_view RichTextNormalizeText(std::string_view text);

// Leading NUL, TAB, LF, CR and blank bytes removed, stopping as soon as what
// remains is blank; "" for a value that is no text.
std::string ZRRICHTEXTTRIMSTART(const Value& value);

// "rtf" when the content begins with "{\rtf" (after the byte-order mark and
// leading blanks, any letter case), "html" when it holds one of the tag
// openings "<p", "<div", "<br", "<span", "<strong", "<em", "<u", "<s", "<ul",
// "<ol", "<li", "<sup", "<sub" anywhere (any letter case), else "text".
std::string ZRRICHTEXTDETECTFORMAT(const Value& value);
std::string_view RichTextDetectFormat(std::string_view normalized);

// Fills every "{{expression}}" with the evaluator's answer for the trimmed
// expression (`evaluator` is a callable taking the expression text). The
// value is escaped for the content's format: in "html" an RTF value is
// converted to HTML and any other value HTML-escaped; in "rtf" it is written
// as RTF text (braces, backslashes and non-ASCII characters escaped) inside
// a group of its own, "{\uc1 " ... "}", so data never becomes markup, never
// joins a control word written before it and reads the same under any \uc
// of the content; in "text" it goes in unchanged. In "rtf" a "{{" whose
// enclosed text begins (after blanks) with a backslash or a brace is two
// group openings, not a placeholder. An unclosed "{{" stays as written and
// inserted values are never scanned again.
std::string ZRRICHTEXTINTERPOLATE(const Value& cContent, const Value& cFormat,
                                  const Value& evaluator);

// "&", "<", ">", the double quote and the single quote as HTML entities;
// a value that is no text is first given its generic text form.
std::string ZRRICHTEXTESCAPEHTML(const Value& value);
void RichTextAppendEscapedHtml(std::string& out, std::string_view text);

// The eight entities &nbsp; &amp; &lt; &gt; &quot; &apos; &#039; &euro;
// decoded in one pass (what a replacement produces is never read again).
std::string ZRRICHTEXTDECODEENTITIES(const Value& cText);
void RichTextAppendDecodedEntities(std::string& out, std::string_view text);

// The content as plain text: RTF is converted to HTML first; HTML loses its
// tags ("<br>", "<br/>" and "<br />" become CR LF; a "<" without a ">" after
// it cuts the text) and has its entities decoded; plain text is unchanged.
// `cFormat` lower-cased decides the format; nil (or any non-text) detects it.
std::string ZRRICHTEXTPLAINTEXT(const Value& cContent, const Value& cFormat = Value());

// The content formula of an object entry, from "cContent", else "content",
// else the older keys (content mode, formula and HTML keys); the empty text
// literal when none applies.
Value ZRRICHTEXTMIGRATECONTENT(const Value& hEntry);

// A double-quoted formula text literal that the formula language reads back
// to cText: backslashes and double quotes doubled, CR and LF as \r and \n.
std::string ZRRICHTEXTENCODELITERAL(const Value& cText);

// "center" or "bottom" when the value, trimmed and lower-cased, is exactly
// that word; "top" otherwise.
std::string ZRRICHTEXTVERTICALALIGN(const Value& value);

}  // namespace zr
