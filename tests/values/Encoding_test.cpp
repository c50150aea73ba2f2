#include "engine/values/Encoding.h"

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(EncodingTest, Cp1252KeepsAsciiAndConvertsTheRest) {
  EXPECT_EQ(Cp1252ToUtf8("abc\x7F"), "abc\x7F");
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");            // euro sign
  EXPECT_EQ(Cp1252ToUtf8("ni\xF1o"), "ni\xC3\xB1o");          // n tilde
  EXPECT_EQ(Cp1252ToUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");    // undefined bytes
}

TEST(EncodingTest, Utf8Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA1rbol", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {"a\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Valid(c.text), c.valid) << c.text;
}

TEST(EncodingTest, Utf8LengthAndSubstringCountCharacters) {
  const std::string s = "\xC3\x81rbol \xE2\x82\xAC";  // "Árbol €"
  EXPECT_EQ(Utf8Length(s), 7u);
  EXPECT_EQ(Utf8Substr(s, 1, 1), "\xC3\x81");
  EXPECT_EQ(Utf8Substr(s, 2, 4), "rbol");
  EXPECT_EQ(Utf8Substr(s, 7, 10), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8Substr(s, 9, 1), "");
  // A stray byte is one character; a truncated sequence never reads past the end.
  EXPECT_EQ(Utf8Length("a\xFF" "b"), 3u);
  EXPECT_EQ(Utf8Substr("a\xE2\x82", 2, 1), "\xE2");
  EXPECT_EQ(Utf8Substr("a\xE2\x82", 2, 5), "\xE2\x82");
}

TEST(EncodingTest, CodePointToUtf8TakesModulo65536) {
  EXPECT_EQ(CodePointToUtf8(65), "A");
  EXPECT_EQ(CodePointToUtf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(CodePointToUtf8(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(CodePointToUtf8(-4), "\xEF\xBF\xBC");
  EXPECT_EQ(CodePointToUtf8(65536 + 66), "B");
}

TEST(EncodingTest, HexTextBothWays) {
  EXPECT_EQ(HexText(255, 2), "FF");
  EXPECT_EQ(HexText(0x1AB, 2), "AB");
  EXPECT_EQ(HexText(10, 4), "000A");
  EXPECT_EQ(HexText(1, 0), "");
  EXPECT_EQ(HexToNumber("  1aF"), 0x1AFu);
  EXPECT_EQ(HexToNumber("12G4"), 0u);
  EXPECT_EQ(HexToNumber(""), 0u);
}

}  // namespace
}  // namespace zr
