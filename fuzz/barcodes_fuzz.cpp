// The QR and Data Matrix encoders on random texts: a matrix, when there is
// one, is square for QR and rectangular for Data Matrix, of "0"/"1" rows. The
// barcode builder is also asked for each symbology with the same content.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/barcodes/DataMatrix.h"
#include "engine/barcodes/QrMatrix.h"
#include "engine/barcodes/TBarcodeUtil.h"

namespace {

void CheckMatrix(const zr::Array& rows, bool square, const char* what) {
  if (rows.Empty()) return;
  const std::size_t width = rows[0].IsText() ? rows[0].AsText().size() : 0;
  bool ok = width > 0 && (!square || width == rows.Len());
  for (const zr::Value& row : rows) {
    if (!row.IsText() || row.AsText().size() != width ||
        row.AsText().find_first_not_of("01") != std::string::npos)
      ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "%s: malformed module matrix\n", what);
    std::abort();
  }
}

constexpr const char* kTypes[] = {"QR", "DATAMATRIX", "CODE128", "EAN13", "EAN8", "EAN128", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size == 0) return 0;
  const Value text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CheckMatrix(ZRBRIQRMATRIX(text), true, "QR");
  CheckMatrix(ZRBRIDATAMATRIX(text), false, "Data Matrix");
  TBarcodeUtil().Crear(text, Value(kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])]));
  return 0;
}
