// Encoding.cpp - Windows-1252, UTF-8, Base64 and hexadecimal texts.
#include "engine/values/Encoding.h"

#include <array>

namespace zr {

namespace {

// Windows-1252 characters of the bytes 0x80-0x9F; 0xA0-0xFF are the Latin-1
// characters of the same number. The code page leaves 0x81, 0x8D, 0x8F, 0x90
// and 0x9D undefined: they map to the C1 control characters U+0081, U+008D,
// U+008F, U+0090 and U+009D, so every byte converts and no text loses bytes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when none starts there.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  const std::size_t left = s.size() - i;
  const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Bytes of the character at s[i]: a byte that starts no valid sequence is one
// character of its own.
std::size_t CharAt(std::string_view s, std::size_t i) {
  std::size_t n = SequenceAt(s, i);
  return n == 0 ? 1 : n;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeBase64Index() {
  std::array<signed char, 256> t{};
  for (auto& x : t) x = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr std::array<signed char, 256> kBase64Index = MakeBase64Index();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp1252AsUtf8(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0xA0) {
    AppendUtf8(out, kCp1252High[c - 0x80]);
  } else {
    AppendUtf8(out, c);
  }
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) AppendCp1252AsUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

bool Utf8Valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t Utf8CharBytes(std::string_view s, std::size_t i) { return CharAt(s, i); }

std::size_t Utf8Length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += CharAt(s, i)) ++count;
  return count;
}

std::string Utf8Substr(std::string_view s, std::size_t start, std::size_t count) {
  if (start < 1) start = 1;
  std::size_t i = 0;
  for (std::size_t ch = 1; ch < start && i < s.size(); ++ch) i += CharAt(s, i);
  std::size_t from = i;
  for (std::size_t ch = 0; ch < count && i < s.size(); ++ch) i += CharAt(s, i);
  return std::string(s.substr(from, i - from));
}

std::string CodePointToUtf8(std::int64_t codePoint) {
  // Modulo 65536 with a non-negative result: -4 is U+FFFC. A surrogate code
  // point is written in the three-byte form, as the caller asked for it.
  const auto cp = static_cast<std::uint32_t>(((codePoint % 65536) + 65536) % 65536);
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

std::size_t Base64EncodedSize(std::size_t n) { return (n / 3 + (n % 3 != 0)) * 4; }

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve(Base64EncodedSize(bytes.size()));
  Base64EncodeAppend(bytes, out);
  return out;
}

void Base64EncodeAppend(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + Base64EncodedSize(bytes.size()));
  char* w = out.data() + start;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    *w++ = kBase64Alphabet[n >> 18];
    *w++ = kBase64Alphabet[(n >> 12) & 63];
    *w++ = kBase64Alphabet[(n >> 6) & 63];
    *w++ = kBase64Alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    *w++ = kBase64Alphabet[n >> 18];
    *w++ = kBase64Alphabet[(n >> 12) & 63];
    *w++ = rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
    *w = '=';
  }
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    if (ch == '=') break;  // padding ends the data
    const int v = kBase64Index[static_cast<unsigned char>(ch)];
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string HexText(std::uint64_t value, int width) {
  if (width <= 0) return std::string();
  std::string out(static_cast<std::size_t>(width), '0');
  for (int k = width - 1; k >= 0 && value != 0; --k) {
    out[static_cast<std::size_t>(k)] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  }
  return out;
}

std::uint64_t HexToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  std::uint64_t n = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return 0;
    n = (n << 4) | static_cast<std::uint64_t>(d);
  }
  return n;
}

}  // namespace zr
