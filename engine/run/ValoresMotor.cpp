// ValoresMotor.cpp - number and text readings shared by the run engines.
#include "engine/run/ValoresMotor.h"

#include <cmath>
#include <cstdint>

#include "engine/values/TextForms.h"

namespace zr::motor {

Number ValueNumber(const Value& x) {
  switch (x.kind()) {
    case Kind::Number:
      return x.AsNumber();
    case Kind::Text: {
      const std::string& s = x.AsText();
      // Without a comma the text is read as it stands, with no copy.
      if (s.find(',') == std::string::npos) return TextToNumber(s);
      std::string t = s;
      for (char& c : t)
        if (c == ',') c = '.';
      return TextToNumber(t);
    }
    case Kind::Logical:
      return Number{x.AsLogical() ? 1.0 : 0.0, 0};
    default:
      return Number{};
  }
}

std::int64_t ValueInt(const Value& x) {
  const double v = std::trunc(ValueNumber(x).value);
  if (std::isnan(v)) return 0;
  // Out-of-range values are clamped before the cast, since converting them to int64 would be
  // undefined. NaN has already given 0.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

double NumberAt(const Value& h, std::string_view key, double def) {
  const Hash* hash = h.HashIf();
  if (hash == nullptr) return def;
  const Value* v = hash->Find(key);
  // A present key is always read through ValueNumber, so a present key of any other kind does not
  // fall back to def.
  return v == nullptr ? def : ValueNumber(*v).value;
}

}  // namespace zr::motor
