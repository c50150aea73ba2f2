// QrMatrix.h - QR Code symbols (model 2): byte mode, error correction level L,
// versions 1 to 10.
//
// ZRBRIQRMATRIX encodes the bytes of a text unchanged (no ECI, no character
// conversion) in the smallest version that holds them and returns the module
// matrix: one text of "1" (dark) and "0" (light) per row, top row first, no
// quiet zone. A text longer than 271 bytes gives an empty array; any other
// value than a text counts as the empty text. The mask is the one with the
// lowest penalty on the finished matrix (format and version information
// written), the lower number on a tie, so equal texts give equal matrices.
//
// The encoder works in fixed buffers sized for version 10 and allocates only
// the result. A matrix is held as one 64-bit word per row, bit j being column
// j; a second matrix of the same form marks the function modules.
#pragma once

#include <cstdint>

#include "engine/values/Value.h"

namespace zr {

inline constexpr int kQrMaxSize = 57;  // version 10

Array ZRBRIQRMATRIX(const Value& cText);

// Writes the 15 format bits of level L and `nMask` (0-7) into both format
// areas and the dark module, and marks them as function modules.
void zrbri_qr_format(std::uint64_t* aMatrix, std::uint64_t* aFunction, int nSize, int nMask);
// Inverts every non-function module that mask `nMask` selects (row i, column
// j from the top left); applying it twice restores the matrix.
void zrbri_qr_mask(std::uint64_t* aMatrix, const std::uint64_t* aFunction, int nSize, int nMask);

}  // namespace zr
