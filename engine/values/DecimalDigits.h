// DecimalDigits.h - the shortest decimal digits of a double, rounded half away
// from zero at a chosen decimal place.
//
// Number texts (TextForms) and RoundHalfAway both round on these digits, so a
// number's text and its rounded value always agree: 2.675 is "2.675" here,
// not the binary 2.67499999..., and rounds to 2.68. Internal to the value
// layer; nothing here touches printf, strtod or the process locale.
#pragma once

namespace zr {

struct DecimalDigits {
  // Significant digits, no leading zeros; `count` of them. The value is
  // 0.d1d2...dn times 10^pointPos, so `pointPos` digits lie before the
  // decimal point (it may be negative or exceed `count`). Zero has no digits.
  char digits[24];
  int count = 0;
  int pointPos = 0;

  // The shortest digits that read back as |v| (v finite).
  static DecimalDigits Of(double v);

  // Keeps `places` decimals (a negative count rounds to tens, hundreds and so
  // on), the first dropped digit deciding half away from zero. A carry out of
  // the first digit adds a digit in front; nothing kept leaves no digits.
  // False when the digits already had no more than `places` decimals.
  bool RoundToPlaces(int places);

  bool IsZero() const { return count == 0; }
};

}  // namespace zr
