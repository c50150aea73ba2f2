// DataMatrix.cpp - Data Matrix encoder: ASCII encodation, padding, error
// correction, module placement and symbol assembly.
#include "engine/barcodes/DataMatrix.h"

#include <string>
#include <string_view>

#include "engine/barcodes/MatrixRows.h"
#include "engine/barcodes/ReedSolomon.h"

namespace zr {

namespace {

using Rs301 = barcodes::ReedSolomon<301, 1>;

// Each row has nSize, the symbol side in modules, and the data and error-correction codeword
// counts. nRegionSize is the side of one data region. The symbol holds nSize / (nRegionSize + 2)
// regions per side; for example, 32 / 16 = 2.
struct DmSize {
  int nSize;
  int nDataCodewords;
  int nEccCodewords;
  int nRegionSize;
};

// Must stay in ascending capacity. ZRBRIDATAMATRIX takes the first entry whose nDataCodewords
// reaches the encoded count.
constexpr DmSize kSizes[] = {
    {10, 3, 5, 8},     {12, 5, 7, 10},    {14, 8, 10, 12},   {16, 12, 12, 14}, {18, 18, 14, 16},
    {20, 22, 18, 18},  {22, 30, 20, 20},  {24, 36, 24, 22},  {26, 44, 28, 24}, {32, 62, 36, 14},
    {36, 86, 42, 16},  {40, 114, 48, 18}, {44, 144, 56, 20},
};
// Data plus error correction of the 44 x 44 size; cw holds both.
constexpr int kMaxCodewords = 144 + 56;
// One row per array entry; 44 columns fit in a 64-bit word.
constexpr int kMaxSymbol = 44;

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// ASCII encodation; -1 as soon as the codewords would pass the largest
// symbol's capacity (nothing is written past `out`).
int EncodeAscii(std::string_view bytes, std::uint8_t* out) {
  // For example, "12A" gives 142 (130 + 12), then 66 ('A' + 1). The byte 0xC3 gives 235, then 68.
  int n = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (IsDigit(b) && i + 1 < bytes.size() && IsDigit(static_cast<unsigned char>(bytes[i + 1]))) {
      if (n + 1 > kDmMaxDataCodewords) return -1;
      out[n++] = static_cast<std::uint8_t>(130 + (b - '0') * 10 + (bytes[i + 1] - '0'));
      i += 2;
    } else if (b < 128) {
      if (n + 1 > kDmMaxDataCodewords) return -1;
      out[n++] = static_cast<std::uint8_t>(b + 1);
      ++i;
    } else {
      if (n + 2 > kDmMaxDataCodewords) return -1;
      out[n++] = 235;  // Upper Shift
      out[n++] = static_cast<std::uint8_t>(b - 127);
      ++i;
    }
  }
  return n;
}

// The first pad is 129; later ones go through the 253-state randomiser of
// their 1-based position.
void Pad(std::uint8_t* cw, int n, int capacity) {
  for (int k = n; k < capacity; ++k) {
    if (k == n) {
      cw[k] = 129;
      continue;
    }
    // Worked example: with n = 3 and capacity 5, cw[3] is 129. For k = 4, p = 5, and 149 * 5 % 253
    // = 239, so v = 369; that is past 254, giving 115.
    const int p = k + 1;
    int v = 129 + (149 * p) % 253 + 1;
    if (v > 254) v -= 254;
    cw[k] = static_cast<std::uint8_t>(v);
  }
}

struct Placement {
  std::uint8_t* m;
  int nrow, ncol;
  const std::uint8_t* cw;

  // Bit 1 is the codeword's most significant bit, read as cw >> (8 - bit). Dark and light are
  // written as distinct values, so Unset can tell placed modules apart.
  void Module(int row, int col, int index, int bit) const {
    // Coordinates off the top or left edge wrap to the opposite edge. The column or row then
    // shifts by an amount set by the matrix side modulo 8.
    if (row < 0) {
      row += nrow;
      col += 4 - ((nrow + 4) % 8);
    }
    if (col < 0) {
      col += ncol;
      row += 4 - ((ncol + 4) % 8);
    }
    const bool dark = (cw[index] >> (8 - bit)) & 1;
    m[row * ncol + col] = dark ? kDmDark : kDmLight;
  }
  // Only kDmUnset counts as free, so the walk never places two codewords on one module.
  bool Unset(int row, int col) const { return m[row * ncol + col] == kDmUnset; }

  // The four corner shapes: (row, column) of bits 1 to 8.
  void Corner(const int (&at)[8][2], int index) const {
    for (int b = 0; b < 8; ++b) Module(at[b][0], at[b][1], index, b + 1);
  }
  void Corner1(int index) const {
    const int at[8][2] = {{nrow - 1, 0}, {nrow - 1, 1}, {nrow - 1, 2}, {0, ncol - 2},
                          {0, ncol - 1}, {1, ncol - 1}, {2, ncol - 1}, {3, ncol - 1}};
    Corner(at, index);
  }
  void Corner2(int index) const {
    const int at[8][2] = {{nrow - 3, 0}, {nrow - 2, 0}, {nrow - 1, 0}, {0, ncol - 4},
                          {0, ncol - 3}, {0, ncol - 2}, {0, ncol - 1}, {1, ncol - 1}};
    Corner(at, index);
  }
  void Corner3(int index) const {
    const int at[8][2] = {{nrow - 3, 0}, {nrow - 2, 0}, {nrow - 1, 0}, {0, ncol - 2},
                          {0, ncol - 1}, {1, ncol - 1}, {2, ncol - 1}, {3, ncol - 1}};
    Corner(at, index);
  }
  void Corner4(int index) const {
    const int at[8][2] = {{nrow - 1, 0},     {nrow - 1, ncol - 1}, {0, ncol - 3}, {0, ncol - 2},
                          {0, ncol - 1},     {1, ncol - 3},        {1, ncol - 2}, {1, ncol - 1}};
    Corner(at, index);
  }

  // The diagonal walk; places `total` codewords at most.
  void Run(int total) const {
    int index = 0, row = 4, col = 0;
    do {
      // Each corner shape is placed once, when the walk's start point reaches its trigger
      // position. The trigger also depends on the side modulo 4 or 8.
      if (index < total && row == nrow && col == 0) Corner1(index++);
      if (index < total && row == nrow - 2 && col == 0 && ncol % 4) Corner2(index++);
      if (index < total && row == nrow - 2 && col == 0 && ncol % 8 == 4) Corner3(index++);
      if (index < total && row == nrow + 4 && col == 2 && ncol % 8 == 0) Corner4(index++);
      // This pass moves up and to the right, two rows and two columns per step, until it leaves
      // the matrix.
      do {
        if (index < total && row < nrow && col >= 0 && Unset(row, col))
          zrbri_dm_utah(m, nrow, ncol, cw, index++, row, col);
        row -= 2;
        col += 2;
      } while (row >= 0 && col < ncol);
      row += 1;
      col += 3;
      // This pass moves down and to the left, the mirror of the first pass.
      do {
        if (index < total && row >= 0 && col < ncol && Unset(row, col))
          zrbri_dm_utah(m, nrow, ncol, cw, index++, row, col);
        row += 2;
        col -= 2;
      } while (row < nrow && col >= 0);
      row += 3;
      col += 1;
    } while (row < nrow || col < ncol);
    // If the bottom-right module is still free after the walk, two of the four leftover modules
    // are set dark. The other two stay kDmUnset, and Assemble draws them light, because it only
    // sets bits for kDmDark.
    if (Unset(nrow - 1, ncol - 1)) {
      m[nrow * ncol - 1] = kDmDark;
      m[(nrow - 2) * ncol + ncol - 2] = kDmDark;
    }
  }
};

// Frames every data region: a solid left column and bottom row, an
// alternating top row and right column.
void Assemble(const std::uint8_t* mapping, const DmSize& s, std::uint64_t* rows) {
  const int region = s.nRegionSize;
  // For example, 10 x 10 has one region of 8. That gives 10 rows: the alternating row, 8 data
  // rows, then the solid row.
  const int perSide = s.nSize / (region + 2);
  const int ncol = region * perSide;
  int out = 0;
  std::uint64_t alternating = 0, solid = 0;
  for (int c = 0; c < s.nSize; ++c) {
    // Both patterns span the whole symbol width; the alternating one is dark at even columns.
    solid |= 1ull << c;
    if (c % 2 == 0) alternating |= 1ull << c;
  }
  for (int rr = 0; rr < perSide; ++rr) {
    rows[out++] = alternating;
    for (int r = 0; r < region; ++r) {
      const std::uint8_t* line = mapping + (rr * region + r) * ncol;
      std::uint64_t bits = 0;
      for (int cr = 0; cr < perSide; ++cr) {
        const int base = cr * (region + 2);
        // Sets the solid left edge of this region. The right edge, at base + region + 1, is dark
        // only on even region rows.
        bits |= 1ull << base;
        for (int c = 0; c < region; ++c)
          if (line[cr * region + c] == kDmDark) bits |= 1ull << (base + 1 + c);
        if (r % 2 == 0) bits |= 1ull << (base + region + 1);
      }
      rows[out++] = bits;
    }
    rows[out++] = solid;
  }
}

}  // namespace

void zrbri_dm_utah(std::uint8_t* aMapping, int nRows, int nCols, const std::uint8_t* aCodewords,
                   int nIndex, int nRow, int nCol) {
  // A temporary Placement lets this placement reuse Module's edge wrapping.
  const Placement p{aMapping, nRows, nCols, aCodewords};
  p.Module(nRow - 2, nCol - 2, nIndex, 1);
  p.Module(nRow - 2, nCol - 1, nIndex, 2);
  p.Module(nRow - 1, nCol - 2, nIndex, 3);
  p.Module(nRow - 1, nCol - 1, nIndex, 4);
  p.Module(nRow - 1, nCol, nIndex, 5);
  p.Module(nRow, nCol - 2, nIndex, 6);
  p.Module(nRow, nCol - 1, nIndex, 7);
  p.Module(nRow, nCol, nIndex, 8);
}

Array ZRBRIDATAMATRIX(const Value& cText) {
  const std::string* text = cText.TextIf();
  // A value that is not a text gives an empty view, which is encoded as the empty text.
  const std::string_view bytes = text ? std::string_view(*text) : std::string_view();

  std::uint8_t cw[kMaxCodewords];
  const int n = EncodeAscii(bytes, cw);
  if (n < 0) return Array();
  // Cannot run off the table, because n is at most 144 here and the last entry holds 144.
  const DmSize* s = kSizes;
  while (s->nDataCodewords < n) ++s;  // 44 x 44 holds 144

  Pad(cw, n, s->nDataCodewords);
  // The error-correction codewords are written straight after the data in cw, which holds up to
  // 200 bytes.
  Rs301::Remainder(cw, s->nDataCodewords, s->nEccCodewords, cw + s->nDataCodewords);

  const int perSide = s->nSize / (s->nRegionSize + 2);
  const int side = s->nRegionSize * perSide;
  // Zero-initialised, so every module starts as kDmUnset. It is sized for the 40 x 40 mapping of
  // the largest symbol; smaller symbols use its first side * side bytes.
  std::uint8_t mapping[kDmMaxMapping * kDmMaxMapping] = {};
  const Placement placement{mapping, side, side, cw};
  placement.Run(s->nDataCodewords + s->nEccCodewords);

  std::uint64_t rows[kMaxSymbol];
  // Assemble fills exactly nSize rows of the 44-row buffer.
  Assemble(mapping, *s, rows);
  return barcodes::RowsToTexts(rows, s->nSize);
}

}  // namespace zr
