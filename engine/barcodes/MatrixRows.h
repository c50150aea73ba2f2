// MatrixRows.h - module matrices of up to 64 columns held as one 64-bit word
// per row (bit j is column j, set for a dark module), shared by the matrix
// symbol encoders.
//
// Internal to engine/barcodes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/Value.h"

namespace zr::barcodes {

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
