// GroupValue.h - the equality that decides a group change.
#pragma once

#include "engine/values/Value.h"

namespace zr {

// Group values match only when of one kind and exactly equal (5 is not "5");
// containers, objects and callables always count as a change.
bool SameGroupValue(const Value& a, const Value& b);

}  // namespace zr
