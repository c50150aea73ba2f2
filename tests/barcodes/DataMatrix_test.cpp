/*
 * Tests the Data Matrix encoder, whose result is an array of rows of "0"/"1" text with no rows
 * when there is no symbol. Its symbols are compared with ones from an outside encoder, its size is
 * checked against codeword counts up to the 144-codeword limit, and non-text input is shown to
 * encode like the empty text. Finally its own symbols are read back by two outside decoders.
 */
#include "engine/barcodes/DataMatrix.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/BarcodeDecoders.h"
#include "tests/support/Fixtures.h"

namespace zr {
namespace {

// Symbols an outside encoder draws with ASCII encodation forced, at the same
// size (tests/data/barcodes): "A", 123456, 1234567, an accented letter, 288
// digits and one text that fills each size.
TEST(DataMatrixTest, MatricesEqualTheOutsideEncoder) {
  // TSV columns: case name, input in hex, expected row count, codewords (only printed on failure),
  // and the rows joined.
  const auto rows = test::ReadTsv("barcodes/dm_matrices.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    const Array got = ZRBRIDATAMATRIX(Value(test::FromHex(row[1])));
    EXPECT_EQ(got.Len(), static_cast<std::size_t>(std::stoi(row[2]))) << row[0];
    EXPECT_EQ(test::JoinRows(got), row[4]) << row[0] << " (codewords " << row[3] << ")";
  }
}

TEST(DataMatrixTest, SizeFollowsTheCodewordCount) {
  std::string upto143(143, 'A');
  struct Case {
    const char* cName;
    std::string cText;
    std::size_t nSize;  // 0: no symbol
  };
  // 288 digits pack two per codeword into 144 codewords, the largest size (44 rows); one more
  // digit, 145 letters, or 143 letters plus a two-codeword Upper Shift pair (145) all give no
  // symbol.
  const Case cases[] = {
      {"empty", "", 10},
      {"one digit pair and a single digit", "1234567", 12},
      {"accented letter: four codewords", "\xC3\xA9", 12},
      {"288 digits: 144 codewords", std::string(288, '5'), 44},
      {"289 digits", std::string(289, '5'), 0},
      {"145 letters", std::string(145, 'A'), 0},
      {"143 letters and an Upper Shift pair", upto143 + "\xC3", 0},
      {"10 kB", std::string(10240, '\xE9'), 0},
  };
  for (const Case& c : cases) {
    const Array got = ZRBRIDATAMATRIX(Value(c.cText));
    ASSERT_EQ(got.Len(), c.nSize) << c.cName;
    if (c.nSize == 0) continue;
    // Each symbol has the alternating edge on its top row and a solid dark bottom row.
    EXPECT_EQ(got[0].AsText().substr(0, 4), "1010") << c.cName;
    EXPECT_EQ(got[c.nSize - 1].AsText(), std::string(c.nSize, '1')) << c.cName;
  }
}

TEST(DataMatrixTest, AnyOtherValueThanTextEncodesTheEmptyText) {
  const std::string empty = test::JoinRows(ZRBRIDATAMATRIX(Value("")));
  for (const Value& v : {Value(), Value(12345), Value(true)})
    EXPECT_EQ(test::JoinRows(ZRBRIDATAMATRIX(v)), empty) << v.KindCode();
}

// Our own symbols, the empty one included, read back by two outside decoders.
TEST(DataMatrixTest, OutsideDecodersReadTheBytesBack) {
  // The empty text and the two 144-codeword inputs test both ends of the size range.
  const std::string inputs[] = {"", "A", "123456", "\xC3\xA9", "Lote 7: 3,50 \xE2\x82\xAC",
                                std::string(288, '9'), std::string(144, 'K')};
  std::vector<test::SymbolToDecode> symbols;
  for (const auto& in : inputs) symbols.push_back({"dm", test::JoinRows(ZRBRIDATAMATRIX(Value(in)))});
  const auto reads = test::DecodeSymbols(symbols);
  // The count matches only when both decoders are installed; each decoder reports the bytes in
  // hex.
  ASSERT_EQ(reads.size(), symbols.size()) << "decoders missing: install scripts/deps/barcodes.txt";
  for (std::size_t i = 0; i < reads.size(); ++i) {
    ASSERT_EQ(reads[i].size(), 2u) << i;
    for (const auto& read : reads[i]) EXPECT_EQ(read, test::ToHex(inputs[i])) << i;
  }
}

}  // namespace
}  // namespace zr
