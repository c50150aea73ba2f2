// The JSON reader on random texts, then a write-and-read-back round trip:
// what the reader gave, written and read again, must write the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/values/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  const Value v = JsonRead(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string written = JsonWrite(v);
  const Value back = JsonRead(written);
  if (!Identical(v, back) || JsonWrite(back) != written) {
    std::fprintf(stderr, "JSON round trip differs:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
