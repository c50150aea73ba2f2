// MatrixRows.h - module matrices of up to 64 columns held as one 64-bit word
// per row (bit j is column j, set for a dark module), shared by the matrix
// symbol encoders.
//
// Internal to engine/barcodes.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "engine/values/Value.h"

namespace zr::barcodes {

// cols[c] bit r = rows[r] bit c, for r and c below size.
inline void Transpose(const std::uint64_t* rows, std::uint64_t* cols, int size) {
  for (int c = 0; c < size; ++c) cols[c] = 0;
  for (int r = 0; r < size; ++r) {
    std::uint64_t row = rows[r];
    while (row) {
      const int c = std::countr_zero(row);
      cols[c] |= 1ull << r;
      row &= row - 1;
    }
  }
}

// The matrix as texts of "1" and "0", one per row from the top; the only
// allocation of an encoder.
inline Array RowsToTexts(const std::uint64_t* rows, int size) {
  Array out;
  out.Reserve(static_cast<std::size_t>(size));
  for (int r = 0; r < size; ++r) {
    std::string line(static_cast<std::size_t>(size), '0');
    for (int c = 0; c < size; ++c)
      if ((rows[r] >> c) & 1) line[static_cast<std::size_t>(c)] = '1';
    out.Add(Value(std::move(line)));
  }
  return out;
}

}  // namespace zr::barcodes
