// DecimalDigits.cpp - shortest digits through std::to_chars, and their rounding.
#include "engine/values/DecimalDigits.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zr {

DecimalDigits DecimalDigits::Of(double v) {
  DecimalDigits d;
  if (v == 0.0) return d;
  // Scientific form "d.ddde[+-]x": at most 17 significant digits.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(res.ptr - buf)));
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  const char* expBegin = e + 1;
  if (*expBegin == '+') ++expBegin;
  int exp10 = 0;
  std::from_chars(expBegin, res.ptr, exp10);
  d.pointPos = exp10 + 1;
  return d;
}

bool DecimalDigits::RoundToPlaces(int places) {
  // Compared in 64 bits: `places` may be anything a caller passes.
  const long long keep = static_cast<long long>(pointPos) + places;
  if (keep >= count) return false;
  if (keep < 0) {
    count = 0;
    return true;
  }
  const bool carry = digits[keep] >= '5';
  count = static_cast<int>(keep);
  if (!carry) return true;
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return true;
    }
    digits[i] = '0';
  }
  // Every kept digit was a 9 (or none was kept): the carry becomes a new
  // leading 1 and the point moves one place right.
  std::memmove(digits + 1, digits, static_cast<std::size_t>(count));
  digits[0] = '1';
  ++count;
  ++pointPos;
  return true;
}

}  // namespace zr
