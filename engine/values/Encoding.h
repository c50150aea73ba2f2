// Encoding.h - code pages, UTF-8, Base64 and hexadecimal texts.
//
// Free functions over byte strings. Each accepts any bytes (invalid UTF-8
// included), returns a new text and never throws; none depends on the process
// locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

// Windows-1252 to UTF-8: bytes below 0x80 stay, every other byte becomes the
// UTF-8 form of its Windows-1252 character.
std::string Cp1252ToUtf8(std::string_view s);
// The same for one byte, appended to `out`.
void AppendCp1252AsUtf8(std::string& out, unsigned char byte);
// Appends the UTF-8 bytes of a code point of the full range (up to U+10FFFF;
// the caller passes no larger value). A surrogate code point is written in
// the three-byte form.
void AppendUtf8(std::string& out, std::uint32_t codePoint);
// Whether the text is well-formed UTF-8.
bool Utf8Valid(std::string_view s);
// Number of characters (a byte that starts no valid sequence counts as one).
std::size_t Utf8Length(std::string_view s);
// Bytes of the character that starts at byte i (i < s.size()), counted as
// Utf8Length counts them: a byte that starts no valid sequence is one.
std::size_t Utf8CharBytes(std::string_view s, std::size_t i);
// `count` characters from 1-based character position `start`; never reads
// past the end, also on invalid UTF-8.
std::string Utf8Substr(std::string_view s, std::size_t start, std::size_t count);
// UTF-8 bytes of a code point taken modulo 65536 (-4 gives U+FFFC).
std::string CodePointToUtf8(std::int64_t codePoint);

// RFC 4648, standard alphabet with "=" padding.
std::string Base64Encode(std::string_view bytes);
// The same, appended to `out`; a caller that encodes in pieces passes whole
// groups of three bytes until the last piece.
void Base64EncodeAppend(std::string_view bytes, std::string& out);
// The length of the base64 text of n bytes, padding included.
std::size_t Base64EncodedSize(std::size_t n);
// Decodes; characters outside the alphabet (line breaks, blanks) are skipped
// and the first "=" ends the data.
std::string Base64Decode(std::string_view text);

// Exactly `width` upper-case hexadecimal digits of the lowest 4*width bits
// (leading zeros; "" for a width below 1).
std::string HexText(std::uint64_t value, int width);
// Skips leading blanks (space, TAB, CR, LF); any other character that is no
// hexadecimal digit makes the whole text read as 0.
std::uint64_t HexToNumber(std::string_view text);

}  // namespace zr
