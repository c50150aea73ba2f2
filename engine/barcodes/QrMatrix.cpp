// QrMatrix.cpp - QR Code encoder: bit stream, error correction, function
// patterns, data placement, masks and their penalty.
#include "engine/barcodes/QrMatrix.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/barcodes/MatrixRows.h"
#include "engine/barcodes/ReedSolomon.h"

namespace zr {

namespace {

using Rs285 = barcodes::ReedSolomon<285, 0>;

struct QrVersion {
  int nDataCodewords;
  int nEccPerBlock;
  int nBlocks1, nData1;  // the first group of blocks
  int nBlocks2, nData2;  // the second group (version 10 only)
};

// Level L, versions 1 to 10.
constexpr QrVersion kVersions[11] = {
    {0, 0, 0, 0, 0, 0},        {19, 7, 1, 19, 0, 0},    {34, 10, 1, 34, 0, 0},
    {55, 15, 1, 55, 0, 0},     {80, 20, 1, 80, 0, 0},   {108, 26, 1, 108, 0, 0},
    {136, 18, 2, 68, 0, 0},    {156, 20, 2, 78, 0, 0},  {194, 24, 2, 97, 0, 0},
    {232, 30, 2, 116, 0, 0},   {274, 18, 2, 68, 2, 69},
};
constexpr int kMaxBytes = 271;
constexpr int kMaxDataCodewords = 274;
constexpr int kMaxCodewords = 346;  // version 10: 274 data + 4 blocks of 18
constexpr int kMaxBlocks = 4;

using Rows = std::uint64_t[kQrMaxSize];

constexpr std::uint64_t LowBits(int n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// The columns that each mask selects, per row.
constexpr auto kMaskRows = [] {
  std::array<std::array<std::uint64_t, kQrMaxSize>, 8> t{};
  for (int m = 0; m < 8; ++m)
    for (int i = 0; i < kQrMaxSize; ++i)
      for (int j = 0; j < kQrMaxSize; ++j) {
        bool on = false;
        switch (m) {
          case 0: on = (i + j) % 2 == 0; break;
          case 1: on = i % 2 == 0; break;
          case 2: on = j % 3 == 0; break;
          case 3: on = (i + j) % 3 == 0; break;
          case 4: on = (i / 2 + j / 3) % 2 == 0; break;
          case 5: on = (i * j) % 2 + (i * j) % 3 == 0; break;
          case 6: on = ((i * j) % 2 + (i * j) % 3) % 2 == 0; break;
          default: on = ((i + j) % 2 + (i * j) % 3) % 2 == 0; break;
        }
        if (on) t[m][i] |= 1ull << j;
      }
  return t;
}();

inline void SetModule(std::uint64_t* m, std::uint64_t* fn, int row, int col, bool dark) {
  const std::uint64_t bit = 1ull << col;
  if (dark)
    m[row] |= bit;
  else
    m[row] &= ~bit;
  fn[row] |= bit;
}

// A finder pattern with its light separator, top-left corner at (row, col).
void DrawFinder(std::uint64_t* m, std::uint64_t* fn, int size, int row, int col) {
  for (int dr = -1; dr <= 7; ++dr)
    for (int dc = -1; dc <= 7; ++dc) {
      const int r = row + dr, c = col + dc;
      if (r < 0 || c < 0 || r >= size || c >= size) continue;
      const int d = std::max(std::abs(dr - 3), std::abs(dc - 3));
      SetModule(m, fn, r, c, d != 2 && d != 4);
    }
}

void DrawAlignment(std::uint64_t* m, std::uint64_t* fn, int row, int col) {
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = -2; dc <= 2; ++dc)
      SetModule(m, fn, row + dr, col + dc, std::max(std::abs(dr), std::abs(dc)) != 1);
}

void DrawVersion(std::uint64_t* m, std::uint64_t* fn, int size, int version) {
  int rem = version;
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 7973);
  const int bits = version << 12 | rem;
  for (int i = 0; i < 18; ++i) {
    const bool dark = (bits >> i) & 1;
    const int a = size - 11 + i % 3, b = i / 3;
    SetModule(m, fn, b, a, dark);  // beside the top-right finder
    SetModule(m, fn, a, b, dark);  // beside the bottom-left finder
  }
}

void DrawFunctionPatterns(std::uint64_t* m, std::uint64_t* fn, int size, int version) {
  for (int k = 0; k < size; ++k) {
    SetModule(m, fn, 6, k, k % 2 == 0);
    SetModule(m, fn, k, 6, k % 2 == 0);
  }
  DrawFinder(m, fn, size, 0, 0);
  DrawFinder(m, fn, size, 0, size - 7);
  DrawFinder(m, fn, size, size - 7, 0);
  if (version >= 2) {
    int pos[3];
    int count = 0;
    pos[count++] = 6;
    if (version >= 7) pos[count++] = 22 + 2 * (version - 7);
    pos[count++] = size - 7;
    for (int a = 0; a < count; ++a)
      for (int b = 0; b < count; ++b) {
        const bool first_a = a == 0, last_a = a == count - 1;
        const bool first_b = b == 0, last_b = b == count - 1;
        if ((first_a && first_b) || (first_a && last_b) || (last_a && first_b)) continue;
        DrawAlignment(m, fn, pos[a], pos[b]);
      }
  }
  zrbri_qr_format(m, fn, size, 0);
  if (version >= 7) DrawVersion(m, fn, size, version);
}

// Writes the bit stream (mode, count, bytes, terminator, padding) into the
// data codewords; `data` must be zero on entry.
void WriteBitStream(std::string_view bytes, const QrVersion& v, int version, std::uint8_t* data) {
  const int capacity = v.nDataCodewords * 8;
  int bit = 0;
  auto put = [&](unsigned value, int width) {
    for (int k = width - 1; k >= 0; --k, ++bit)
      if ((value >> k) & 1) data[bit >> 3] |= static_cast<std::uint8_t>(0x80 >> (bit & 7));
  };
  put(0b0100, 4);
  put(static_cast<unsigned>(bytes.size()), version >= 10 ? 16 : 8);
  for (unsigned char b : bytes) put(b, 8);
  bit += std::min(4, capacity - bit);  // terminator: zero bits already there
  int k = (bit + 7) / 8;
  for (std::uint8_t pad = 236; k < v.nDataCodewords; ++k, pad ^= 236 ^ 17) data[k] = pad;
}

// Splits the data codewords into blocks, adds their error correction and
// interleaves both; returns the codeword count.
int InterleaveCodewords(const std::uint8_t* data, const QrVersion& v, std::uint8_t* out) {
  const int nBlocks = v.nBlocks1 + v.nBlocks2;
  const int e = v.nEccPerBlock;
  int offset[kMaxBlocks], length[kMaxBlocks];
  std::uint8_t ecc[kMaxBlocks][barcodes::kMaxEcc];
  for (int b = 0, at = 0; b < nBlocks; ++b) {
    offset[b] = at;
    length[b] = b < v.nBlocks1 ? v.nData1 : v.nData2;
    Rs285::Remainder(data + at, length[b], e, ecc[b]);
    at += length[b];
  }
  const int longest = v.nBlocks2 ? v.nData2 : v.nData1;
  int n = 0;
  for (int i = 0; i < longest; ++i)
    for (int b = 0; b < nBlocks; ++b)
      if (i < length[b]) out[n++] = data[offset[b] + i];
  for (int i = 0; i < e; ++i)
    for (int b = 0; b < nBlocks; ++b) out[n++] = ecc[b][i];
  return n;
}

void PlaceCodewords(std::uint64_t* m, const std::uint64_t* fn, int size, const std::uint8_t* cw, int n) {
  const int total = n * 8;
  int i = 0;
  for (int right = size - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int vert = 0; vert < size; ++vert) {
      const int row = upward ? size - 1 - vert : vert;
      for (int k = 0; k < 2; ++k) {
        const int col = right - k;
        if ((fn[row] >> col) & 1) continue;
        if (i < total && ((cw[i >> 3] >> (7 - (i & 7))) & 1)) m[row] |= 1ull << col;
        ++i;  // remainder bits past the last codeword stay light
      }
    }
  }
}

// Set bits of a word; inline, because without a hardware instruction
// std::popcount becomes a library call and the penalty makes thousands.
inline int Ones(std::uint64_t x) {
#ifdef __POPCNT__
  return std::popcount(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Transposes the n x n bit matrix in the first n words (n 32 or 64) in
// place: bit j of word i becomes bit i of word j (rounds of block swaps).
void TransposeSquare(std::uint64_t* a, int n) {
  std::uint64_t m = LowBits(n / 2);
  for (int j = n / 2; j; j >>= 1, m ^= m << j)
    for (int k = 0; k < n; k = ((k | j) + 1) & ~j) {
      const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
}

// Runs of five or more modules of one colour in a line of `size` modules:
// a run of length L >= 5 holds L - 4 windows of four equal neighbour pairs
// and scores L - 2, so the score is the window count plus 2 per group of
// consecutive windows.
int RunPenalty(std::uint64_t line, int size) {
  const std::uint64_t same = ~(line ^ (line >> 1)) & LowBits(size - 1);
  const std::uint64_t four = same & (same >> 1) & (same >> 2) & (same >> 3);
  return Ones(four) + 2 * Ones(four & ~(four << 1));
}

// Windows of 11 modules inside the line that read 00001011101 or 10111010000
// (the first module of a window in its lowest bit), all starts at once.
int FinderLikePenalty(std::uint64_t line, int size) {
  if (size < 11) return 0;
  constexpr unsigned kLightFirst = 0x5D0, kDarkFirst = 0x05D;
  std::uint64_t a = LowBits(size - 10), b = a;
  for (int t = 0; t < 11; ++t) {
    const std::uint64_t shifted = line >> t;
    a &= ((kLightFirst >> t) & 1) ? shifted : ~shifted;
    b &= ((kDarkFirst >> t) & 1) ? shifted : ~shifted;
  }
  return 40 * (Ones(a) + Ones(b));
}

int Penalty(const std::uint64_t* rows, int size) {
  std::uint64_t cols[64] = {};
  std::memcpy(cols, rows, sizeof(std::uint64_t) * size);
  TransposeSquare(cols, size <= 32 ? 32 : 64);
  int penalty = 0;
  int dark = 0;
  const std::uint64_t pairMask = LowBits(size - 1);
  for (int k = 0; k < size; ++k) {
    penalty += RunPenalty(rows[k], size) + RunPenalty(cols[k], size);
    penalty += FinderLikePenalty(rows[k], size) + FinderLikePenalty(cols[k], size);
    dark += Ones(rows[k]);
    if (k + 1 < size) {
      const std::uint64_t a = rows[k], b = rows[k + 1];
      const std::uint64_t same = ~(a ^ b);
      const std::uint64_t blocks = same & (same >> 1) & ~(a ^ (a >> 1)) & pairMask;
      penalty += 3 * Ones(blocks);
    }
  }
  const int total = size * size;
  penalty += 10 * (std::abs(20 * dark - 10 * total) / total);
  return penalty;
}

}  // namespace

void zrbri_qr_format(std::uint64_t* aMatrix, std::uint64_t* aFunction, int nSize, int nMask) {
  const int data = 0b01 << 3 | (nMask & 7);  // level L
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 1335);
  const int bits = (data << 10 | rem) ^ 21522;
  auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  for (int i = 0; i <= 5; ++i) SetModule(aMatrix, aFunction, i, 8, bit(i));
  SetModule(aMatrix, aFunction, 7, 8, bit(6));
  SetModule(aMatrix, aFunction, 8, 8, bit(7));
  SetModule(aMatrix, aFunction, 8, 7, bit(8));
  for (int i = 9; i < 15; ++i) SetModule(aMatrix, aFunction, 8, 14 - i, bit(i));
  for (int i = 0; i < 8; ++i) SetModule(aMatrix, aFunction, 8, nSize - 1 - i, bit(i));
  for (int i = 8; i < 15; ++i) SetModule(aMatrix, aFunction, nSize - 15 + i, 8, bit(i));
  SetModule(aMatrix, aFunction, nSize - 8, 8, true);  // the dark module
}

void zrbri_qr_mask(std::uint64_t* aMatrix, const std::uint64_t* aFunction, int nSize, int nMask) {
  const auto& pattern = kMaskRows[nMask & 7];
  const std::uint64_t width = LowBits(nSize);
  for (int i = 0; i < nSize; ++i) aMatrix[i] ^= pattern[i] & ~aFunction[i] & width;
}

Array ZRBRIQRMATRIX(const Value& cText) {
  const std::string* text = cText.TextIf();
  const std::string_view bytes = text ? std::string_view(*text) : std::string_view();
  const int n = static_cast<int>(std::min<std::size_t>(bytes.size(), kMaxBytes + 1));
  if (n > kMaxBytes) return Array();

  int version = 1;
  while (version <= 9 && kVersions[version].nDataCodewords * 8 < 8 * n + 12) ++version;
  // With n <= 271 version 10 (2192 bits) always holds 8n + 20.
  const QrVersion& v = kVersions[version];
  const int size = 4 * version + 17;

  std::uint8_t data[kMaxDataCodewords] = {};
  WriteBitStream(bytes, v, version, data);
  std::uint8_t codewords[kMaxCodewords];
  const int nCodewords = InterleaveCodewords(data, v, codewords);

  Rows m = {}, fn = {};
  DrawFunctionPatterns(m, fn, size, version);
  PlaceCodewords(m, fn, size, codewords, nCodewords);

  Rows best;
  int bestPenalty = -1;
  for (int mask = 0; mask < 8; ++mask) {
    zrbri_qr_mask(m, fn, size, mask);
    zrbri_qr_format(m, fn, size, mask);
    const int penalty = Penalty(m, size);
    if (bestPenalty < 0 || penalty < bestPenalty) {
      bestPenalty = penalty;
      std::memcpy(best, m, sizeof(std::uint64_t) * size);
    }
    zrbri_qr_mask(m, fn, size, mask);
  }
  return barcodes::RowsToTexts(best, size);
}

}  // namespace zr
