// The function library's dispatch: a catalogue name (or, now and then, any
// text) called with random argument values, barcode builder installed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzValues.h"
#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/formulas/TFuncFormulas.h"

namespace {

// Catalogue names, then three that are not in plain upper-case catalogue form: padded lower case,
// lower case, and a name with no entry.
constexpr const char* kNames[] = {
    "ABS", "ADDDAYS", "ALLTRIM", "AT", "BARCODE", "CHR", "CONTAINS", "CTOD", "DATE", "DATEYMD", "DOW", "DTOC", "DTOS", "EMPTY", "EXP10", "HB_MEMOREAD", "HOUR", "INT", "ISNULL", "LEFT", "LEN", "LOADFILE", "LOWER", "LTRIM", "MAX", "MONTH", "NOW", "NULL", "RAT", "STRPOS", "RIGHT", "RGB", "ROUND", "RTRIM", "STOD", "STR", "STRTRAN", "SUBSTR", "TRANSFORM", "UPPER", "VAL", "YEAR", 
    " upper ", "iif", "NoSuch"};

}  // namespace

// Runs once before any input, so BARCODE calls reach the barcode builder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::TBarcodeUtil::InstalarEnFuncFormulas();
  return 0;
}

// A fresh library each input, 1 to 4 calls, stopping early once the bytes run out; results are
// ignored, so only crashes and sanitizer reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  FuzzedDataProvider in(data, size);
  auto library = TFuncFormulas::New();
  library->Create();
  const int calls = in.ConsumeIntegralInRange<int>(1, 4);
  for (int c = 0; c < calls && in.remaining_bytes(); ++c) {
    // A draw of 0 (1 in 16) gives random text of up to 16 bytes as the name; any other draw picks
    // one from kNames.
    const std::string name = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeRandomLengthString(16)
                                                                        : std::string(in.PickValueInArray(kNames));
    Array args;
    const int n = in.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < n; ++i) args.Add(fuzz::RandomValue(in));
    library->Ejecutar(name, args);
  }
  library->End();
  return 0;
}
