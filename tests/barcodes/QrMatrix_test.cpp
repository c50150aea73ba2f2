/*
 * Tests the QR encoder, which returns square rows of "0"/"1" text or no rows. Its symbols are
 * compared with those of an outside encoder, the smallest version is checked by byte count, and
 * non-text input is shown to encode as the empty text. zrbri_qr_mask and zrbri_qr_format are
 * checked directly on bit rows, and own symbols are decoded by two outside decoders.
 */
#include "engine/barcodes/QrMatrix.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/BarcodeDecoders.h"
#include "tests/support/Fixtures.h"

namespace zr {
namespace {

// Symbols built by an outside encoder at the same version, its mask chosen
// by the lowest penalty on the finished matrix (tests/data/barcodes).
TEST(QrMatrixTest, MatricesEqualTheOutsideEncoder) {
  // TSV columns: name, input in hex, version, mask, joined rows; the row count is 4 × version +
  // 17, e.g. version 1 gives 21 and version 10 gives 57.
  const auto rows = test::ReadTsv("barcodes/qr_matrices.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    const Array got = ZRBRIQRMATRIX(Value(test::FromHex(row[1])));
    EXPECT_EQ(got.Len(), static_cast<std::size_t>(4 * std::stoi(row[2]) + 17)) << row[0];
    EXPECT_EQ(test::JoinRows(got), row[4]) << row[0] << " (mask " << row[3] << ")";
  }
}

TEST(QrMatrixTest, SmallestVersionByByteCount) {
  struct Case {
    std::size_t nBytes;
    std::size_t nSize;  // 0: no symbol
  };
  // The sizes mark each version's byte capacity: 17 bytes fit 21 (version 1) and 18 need 25; 32
  // fit 25 and 33 need 29; 230 fit 53 (version 9) and 231 need 57; 271 is the most for version 10,
  // so 272 and 10240 bytes give no symbol.
  const Case cases[] = {{0, 21},   {17, 21},  {18, 25},  {32, 25}, {33, 29}, {230, 53},
                        {231, 57}, {271, 57}, {272, 0},  {10240, 0}};
  for (const Case& c : cases) {
    const Array got = ZRBRIQRMATRIX(Value(std::string(c.nBytes, 'x')));
    ASSERT_EQ(got.Len(), c.nSize) << c.nBytes << " bytes";
    for (const Value& line : got) {
      ASSERT_EQ(line.AsText().size(), c.nSize);
      EXPECT_EQ(line.AsText().find_first_not_of("01"), std::string::npos);
    }
  }
  // Two-byte characters count by their bytes: 100 of them need version 9.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  // 100 two-byte characters are 200 bytes, between 33 and 230, which takes 53 rows (version 9).
  EXPECT_EQ(ZRBRIQRMATRIX(Value(accents)).Len(), 53u);
}

TEST(QrMatrixTest, AnyOtherValueThanTextEncodesTheEmptyText) {
  const std::string empty = test::JoinRows(ZRBRIQRMATRIX(Value("")));
  for (const Value& v : {Value(), Value(12345), Value(true)})
    EXPECT_EQ(test::JoinRows(ZRBRIQRMATRIX(v)), empty) << v.KindCode();
}

TEST(QrMatrixTest, MaskTwiceRestoresTheMatrixAndSparesFunctionModules) {
  // Each row is a uint64_t bit mask. This builds a 25 × 25 matrix of pseudo-random bits, with the
  // top-left 9 × 9 block marked as function modules in fn.
  std::uint64_t m[kQrMaxSize] = {}, fn[kQrMaxSize] = {};
  for (int i = 0; i < kQrMaxSize; ++i) {
    // Multiplication binds tighter than &, so each product is cut to its low 25 bits, one per
    // column.
    m[i] = 0x0123456789ABCDEFull * (i + 1) & ((1ull << 25) - 1);
    fn[i] = i < 9 ? 0x1FF : 0;
  }
  for (int mask = 0; mask < 8; ++mask) {
    std::uint64_t work[kQrMaxSize];
    std::memcpy(work, m, sizeof m);
    // A mask must change some data modules, leave every fn-marked module as it was, and undo
    // itself when applied a second time.
    zrbri_qr_mask(work, fn, 25, mask);
    EXPECT_NE(std::memcmp(work, m, sizeof m), 0) << mask;
    for (int i = 0; i < 25; ++i) EXPECT_EQ(work[i] & fn[i], m[i] & fn[i]) << mask;
    zrbri_qr_mask(work, fn, 25, mask);
    EXPECT_EQ(std::memcmp(work, m, sizeof m), 0) << mask;
  }
}

// The format word of level L for each mask, bit 14 first, as printed in the
// standard's table; read from the copy around the top-left finder.
TEST(QrMatrixTest, FormatInformationOfLevelL) {
  const char* kWords[8] = {"111011111000100", "111001011110011", "111110110101010", "111100010011101",
                           "110011000101111", "110001100011000", "110110001000001", "110100101110110"};
  // (row, column) of the 15 format bits, with column and row 6 skipped: bits are read as (m[row]
  // >> column) & 1, and every one must also be marked in fn.
  const int kAt[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                          {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  for (int mask = 0; mask < 8; ++mask) {
    std::uint64_t m[kQrMaxSize] = {}, fn[kQrMaxSize] = {};
    zrbri_qr_format(m, fn, 21, mask);
    std::string word;
    for (const auto& at : kAt) {
      word += ((m[at[0]] >> at[1]) & 1) ? '1' : '0';
      EXPECT_TRUE((fn[at[0]] >> at[1]) & 1);
    }
    EXPECT_EQ(word, kWords[mask]) << mask;
    // For version 1 the dark module sits at row 4 × 1 + 9 = 13, column 8.
    EXPECT_TRUE((m[13] >> 8) & 1) << "dark module";
  }
}

// Our own symbols, read back by two outside decoders.
TEST(QrMatrixTest, OutsideDecodersReadTheBytesBack) {
  // Inputs span the empty text, exactly 17 bytes (version 1's limit), multibyte UTF-8, binary with
  // an embedded NUL (length 12 given so the string keeps it), 154 digits and the 271-byte maximum.
  const std::string inputs[] = {"",
                                "HELLO 123",
                                std::string(17, 'q'),
                                "Pedido n\xC2\xBA 4711 \xE2\x80\x94 a\xC3\xB1o 2024",
                                std::string("\x00\x01\xFF\xFE binary", 12),
                                std::string(154, '7'),
                                std::string(271, 'z')};
  std::vector<test::SymbolToDecode> symbols;
  for (const auto& in : inputs) symbols.push_back({"qr", test::JoinRows(ZRBRIQRMATRIX(Value(in)))});
  const auto reads = test::DecodeSymbols(symbols);
  ASSERT_EQ(reads.size(), symbols.size()) << "decoders missing: install scripts/deps/barcodes.txt";
  for (std::size_t i = 0; i < reads.size(); ++i) {
    ASSERT_EQ(reads[i].size(), 2u);
    for (const auto& read : reads[i]) EXPECT_EQ(read, test::ToHex(inputs[i])) << i;
  }
}

}  // namespace
}  // namespace zr
