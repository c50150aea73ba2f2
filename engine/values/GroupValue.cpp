// GroupValue.cpp - the equality that decides a group change.
#include "engine/values/GroupValue.h"

namespace zr {

bool SameGroupValue(const Value& a, const Value& b) {
  // Kinds are compared first, so each case below may use its own kind's accessor on both values.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil:
      return true;
    case Kind::Logical:
      return a.AsLogical() == b.AsLogical();
    case Kind::Number:
      return a.Num() == b.Num();
    case Kind::Text:
      return a.AsText() == b.AsText();
    case Kind::Date:
      return a.AsDate() == b.AsDate();
    case Kind::Timestamp:
      return a.AsTimestamp() == b.AsTimestamp();
    // Any kind not listed reports a change, even when a value is compared with itself.
    default:
      return false;
  }
}

}  // namespace zr
