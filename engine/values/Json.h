// Json.h - JSON reading and writing of values.
//
// Reading takes the first JSON value of a text and ignores what follows.
// Objects become hashes in the order of the text, numbers keep the decimals
// of their text (0 without a point or exponent), string bytes pass unchanged
// and escapes are decoded (\u to UTF-8). A number beyond the range of a double
// reads as plus or minus infinity and one below it as zero, so one such number
// does not cost the rest of the text. Anything that does not begin with a
// valid JSON value, or nests deeper than kJsonMaxDepth, gives nil.
//
// Writing indents, writes numbers in their trimmed text form, hash keys in
// their order and text bytes unchanged. Dates are written as "YYYYMMDD" texts,
// timestamps as "YYYYMMDD HHMMSS"; objects, callables, non-finite numbers, a
// container that contains itself and anything nested deeper than
// kJsonMaxDepth are written as null.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

inline constexpr int kJsonMaxDepth = 1000;

Value JsonRead(std::string_view text);
std::string JsonWrite(const Value& v);

}  // namespace zr
