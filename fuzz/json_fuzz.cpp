// The JSON reader on random texts, then a write-and-read-back round trip:
// what the reader gave, written and read again, must be the same value (a
// number beyond the range of a double reads as infinite and is written as
// null) and write the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/values/Json.h"

namespace {

// The value with every non-finite number replaced by nil: what writing keeps.
zr::Value Writable(const zr::Value& v) {
  if (v.IsNumber()) return std::isfinite(v.Num()) ? v : zr::Value();
  if (v.IsArray()) {
    zr::Array a;
    for (const zr::Value& x : v.AsArray()) a.Add(Writable(x));
    return zr::Value(a);
  }
  if (v.IsHash()) {
    zr::Hash h;
    for (const auto& [key, x] : v.AsHash()) h.Set(key, Writable(x));
    return zr::Value(h);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  const Value v = JsonRead(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string written = JsonWrite(v);
  const Value back = JsonRead(written);
  if (!Identical(Writable(v), back) || JsonWrite(back) != written) {
    std::fprintf(stderr, "JSON round trip differs:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
