// ValoresMotor.h - the value routines that the run engines and the output
// document share: how they read numbers out of render items, page
// geometry and layouts.
//
// Free functions; nothing fails and nothing throws. Every class of engine/run
// reads with these rules, so an item's "x" or "alto" means the same number to
// the reflow, the pagination and the label layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr::motor {

// A number unchanged; a text with every "," read as "." (leading blanks, sign,
// digits, decimals; display decimals as read); true 1, false 0; anything
// else 0.
Number ValueNumber(const Value& x);
inline double ValueDouble(const Value& x) { return ValueNumber(x).value; }

// The integer part of ValueNumber, clamped to the 64-bit range (0 for NaN).
std::int64_t ValueInt(const Value& x);

// The number under `key` of a hash item (ValueNumber), or `def` when the key
// is missing or `h` is no hash.
double NumberAt(const Value& h, std::string_view key, double def = 0.0);

}  // namespace zr::motor
