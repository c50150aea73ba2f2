// BarcodeDecoders.h - reads symbols back with outside decoders, through
// tests/data/barcodes/barcode_decode.py run by Debian's /usr/bin/python3
// (packages in scripts/deps/barcodes.txt).
#pragma once

#include <string>
#include <vector>

#include "engine/values/Value.h"

namespace zr::test {

struct SymbolToDecode {
  std::string cKind;     // "qr", "dm" or "linear"
  std::string cModules;  // matrix rows joined by "/", or a linear module text
};

// One line of hexadecimal reads per symbol, TAB-separated, in the order the
// script documents ("-" where a decoder found nothing); empty when the
// decoders could not be run.
std::vector<std::vector<std::string>> DecodeSymbols(const std::vector<SymbolToDecode>& aSymbols);

// The rows of a matrix result joined by "/".
std::string JoinRows(const Array& aRows);
// Upper-case hexadecimal of the bytes.
std::string ToHex(const std::string& cBytes);

}  // namespace zr::test
