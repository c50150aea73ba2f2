// The page deserialiser on random bytes (whatever it reads must serialise and
// read back identical), and random values through a serialise/deserialise
// round trip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzValues.h"
#include "engine/values/Serializer.h"
#include "engine/values/TextForms.h"

namespace {

void RoundTrip(const zr::Value& v, const char* what) {
  const zr::Value back = zr::DeserializeValue(zr::SerializeValue(v));
  if (!zr::Identical(v, back)) {
    std::fprintf(stderr, "%s: serialised value reads back different:\n%s\n%s\n", what,
                 zr::ExpressionText(v).c_str(), zr::ExpressionText(back).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  if (size == 0) return 0;
  if (data[0] & 1) {
    RoundTrip(DeserializeValue(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)),
              "random bytes");
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    RoundTrip(fuzz::RandomValue(in), "random value");
  }
  return 0;
}
