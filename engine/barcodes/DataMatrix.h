// DataMatrix.h - Data Matrix ECC 200 symbols: ASCII encodation, the square
// sizes 10 x 10 to 44 x 44 (one Reed-Solomon block each).
//
// ZRBRIDATAMATRIX encodes the bytes of a text unchanged (no ECI): digit pairs
// as one codeword, other bytes below 128 as themselves plus one, bytes of 128
// and more behind an Upper Shift. It picks the smallest size that holds the
// codewords and returns the module matrix: one text of "1" (dark) and "0"
// (light) per row, top row first, no quiet zone. A text that needs more than
// 144 data codewords gives an empty array (encoding stops as soon as the
// count passes 144, so no input is too long to be refused safely); any other
// value than a text counts as the empty text.
//
// The encoder works in fixed buffers sized for the 44 x 44 symbol and
// allocates only the result.
#pragma once

#include <cstdint>

#include "engine/values/Value.h"

namespace zr {

inline constexpr int kDmMaxDataCodewords = 144;
inline constexpr int kDmMaxMapping = 40;  // mapping matrix side of 44 x 44

// Mapping matrix modules, one byte each, row-major with `nCols` per row.
enum : std::uint8_t { kDmUnset = 0, kDmLight = 1, kDmDark = 2 };

Array ZRBRIDATAMATRIX(const Value& cText);

// Places the eight bits of aCodewords[nIndex] (0-based) in the utah shape
// whose bottom-right module is (nRow, nCol) of the mapping matrix, most
// significant bit first; positions above the top or left of the left edge
// wrap around as the placement rules say.
void zrbri_dm_utah(std::uint8_t* aMapping, int nRows, int nCols, const std::uint8_t* aCodewords,
                   int nIndex, int nRow, int nCol);

}  // namespace zr
