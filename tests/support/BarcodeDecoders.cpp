/*
 * Runs the decoder script on a batch of symbols. Each symbol becomes a kind TAB modules line in a
 * temporary input file. python3 reads that file on stdin and writes rows to a second temporary
 * file, and each non-empty output line is split at TABs. Both temporary files are deleted in every
 * case.
 */
#include "tests/support/BarcodeDecoders.h"

#include <cstdlib>

#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"

namespace zr::test {

std::vector<std::vector<std::string>> DecodeSymbols(const std::vector<SymbolToDecode>& aSymbols) {
  std::string input;
  for (const auto& s : aSymbols) input += s.cKind + "\t" + s.cModules + "\n";
  const std::string in = CreateTempFile("zr_barcode_in_");
  const std::string out = CreateTempFile("zr_barcode_out_");
  std::vector<std::vector<std::string>> rows;
  if (!in.empty() && !out.empty() && WriteFile(in, input)) {
    const std::string cmd = "/usr/bin/python3 '" + DataPath("barcodes/barcode_decode.py") + "' < '" + in +
                            "' > '" + out + "' 2>/dev/null";
    // A non-zero exit status yields no rows, as does a failed temp file or write.
    if (std::system(cmd.c_str()) == 0)
      for (const std::string& line : Split(ReadFile(out), '\n'))
        if (!line.empty()) rows.push_back(Split(line, '\t'));
  }
  DeleteFile(in);
  DeleteFile(out);
  return rows;
}

std::string JoinRows(const Array& aRows) {
  std::string s;
  for (const Value& row : aRows) {
    if (!s.empty()) s += '/';
    s += row.AsText();
  }
  return s;
}

std::string ToHex(const std::string& cBytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char b : cBytes) {
    // High nibble first, so byte 60 gives "3C".
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

}  // namespace zr::test
