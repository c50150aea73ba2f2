/*
 * Checks the values engine's text conversions against fixed cases and against tables read from
 * test data files. It covers code page 1252 to UTF-8, UTF-8 validity, length and substring counted
 * in characters, code point encoding, Base64 and hexadecimal text. The table-driven tests decode
 * hex fields with the fixture helpers before comparing.
 */
#include "engine/values/Encoding.h"

#include <gtest/gtest.h>

#include "engine/values/Platform.h"
#include "tests/support/Fixtures.h"

namespace zr {
namespace {

// Every byte the code page defines, against an outside converter's table;
// the five undefined bytes become the C1 controls of the same number.
TEST(EncodingTest, Cp1252MatchesTheOutsideTable) {
  const auto rows = test::ReadTsv("values/cp1252.tsv");
  // 251 rows is all 256 byte values less the five undefined ones, which are checked separately
  // below.
  ASSERT_EQ(rows.size(), 251u);
  std::string all;
  std::string expected;
  for (const auto& row : rows) {
    const std::string byte = test::FromHex(row[0]);
    EXPECT_EQ(Cp1252ToUtf8(byte), test::FromHex(row[1])) << row[0];
    all += byte;
    expected += test::FromHex(row[1]);
  }
  // Converting every byte in one call must equal the joined single-byte results, so no byte's
  // output depends on its neighbours.
  EXPECT_EQ(Cp1252ToUtf8(all), expected);
  EXPECT_TRUE(Utf8Valid(expected));
  for (unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string byte(1, static_cast<char>(undefined));
    EXPECT_EQ(Cp1252ToUtf8(byte), CodePointToUtf8(undefined));
  }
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
  // Positions are 1-based and counted in characters. A length running past the end is clipped, as
  // with start 7 and length 10. A start past the seventh character gives an empty string.
  EXPECT_EQ(Utf8Substr(s, 9, 1), "");
  // A stray byte is one character; a truncated sequence never reads past the end.
  EXPECT_EQ(Utf8Length("a\xFF" "b"), 3u);
  // For a length of 1 the cut-off lead byte comes back alone, so its trailing byte counts as a
  // separate character.
  EXPECT_EQ(Utf8Substr("a\xE2\x82", 2, 1), "\xE2");
  EXPECT_EQ(Utf8Substr("a\xE2\x82", 2, 5), "\xE2\x82");
}

TEST(EncodingTest, CodePointToUtf8TakesModulo65536) {
  EXPECT_EQ(CodePointToUtf8(65), "A");
  EXPECT_EQ(CodePointToUtf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(CodePointToUtf8(0x20AC), "\xE2\x82\xAC");
  // -4 taken modulo 65536 is 65532 (0xFFFC), which encodes as the three bytes EF BF BC.
  EXPECT_EQ(CodePointToUtf8(-4), "\xEF\xBF\xBC");
  EXPECT_EQ(CodePointToUtf8(65536 + 66), "B");
}

TEST(EncodingTest, Base64MatchesTheOutsideVectors) {
  const auto rows = test::ReadTsv("values/base64.tsv");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    const std::string bytes = test::FromHex(row[0]);
    // A row with no second field means empty text.
    const std::string text = row.size() > 1 ? row[1] : "";
    EXPECT_EQ(Base64Encode(bytes), text) << row[0];
    EXPECT_EQ(Base64Decode(text), bytes) << text;
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");  // line breaks are skipped
  EXPECT_EQ(Base64Decode("Zm8=Zm9v"), "fo");           // padding ends the data
}

TEST(EncodingTest, HexTextBothWays) {
  EXPECT_EQ(HexText(255, 2), "FF");
  // A number wider than the width keeps only its lowest digits, so 0x1AB in two digits loses the
  // 1. Narrower numbers are zero-padded.
  EXPECT_EQ(HexText(0x1AB, 2), "AB");
  EXPECT_EQ(HexText(10, 4), "000A");
  EXPECT_EQ(HexText(1, 0), "");
  // Leading spaces are skipped and lowercase digits accepted, while one non-hex character such as
  // G makes the result 0.
  EXPECT_EQ(HexToNumber("  1aF"), 0x1AFu);
  EXPECT_EQ(HexToNumber("12G4"), 0u);
  EXPECT_EQ(HexToNumber(""), 0u);
}

}  // namespace
}  // namespace zr
