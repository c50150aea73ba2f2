// ValoresPlantilla.h - the value coercions that the template document and the
// template loader apply to every value read from a template, and the default
// label layout they both hand out.
//
// Both classes keep their own private coercion operations; these free
// functions are what those operations do, so that the two classes cannot drift
// apart. Nothing here fails: every value has a text, number, integer and
// logical form, and a new hash or array is returned where one is asked for.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr::plantilla {

// Number as is; text read as a number once every "," is a "."; logical 1 or
// 0; anything else 0. The display decimals come along (a text "148,5" gives
// 148.5 with one decimal).
Number ValueNumber(const Value& x);
// The number form truncated toward zero, without decimals.
Number ValueInt(const Value& x);
// Logical as is; number not 0; a text whose lower-cased, trimmed form is a
// non-empty part of "1.true.t.si.y.yes"; anything else false.
bool ValueBool(const Value& x);
// Exactly "#" and six hexadecimal digits (either case).
bool IsHexColor(const Value& x);
// A hash's keys in order, else an empty array.
Array HashKeys(const Value& h);
// Stores into a hash (nothing for a non-hash) and returns the first argument.
Value HSet(const Value& h, std::string_view cClave, Value xValor);

// A new 12-key default label layout: 70.0 x 37.0 mm labels, 3 columns of 8
// rows, no margins, gaps or offsets, row flow, format "manual".
Hash DefaultLabelLayout();
// The local date and time as "YYYYMMDD" "T" "hh:mm:ss".
std::string CurrentTimestamp();

}  // namespace zr::plantilla
