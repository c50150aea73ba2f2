// ValueBuilders.h - short literals for hashes and arrays in test tables, and
// exact-value comparison with readable failure messages for EXPECT_EQ.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "engine/values/TextForms.h"
#include "engine/values/Value.h"

namespace zr {

inline bool operator==(const Value& a, const Value& b) { return Identical(a, b); }
inline void PrintTo(const Value& v, std::ostream* os) { *os << ExpressionText(v); }

namespace test {

inline Value H(std::initializer_list<std::pair<std::string_view, Value>> kv) {
  Hash h;
  for (const auto& [k, v] : kv) h.Set(k, v);
  return Value(h);
}

inline Value A(std::initializer_list<Value> xs) {
  Array a;
  for (const auto& x : xs) a.Add(x);
  return Value(a);
}

inline std::string Expr(const Value& v) { return ExpressionText(v); }

}  // namespace test
}  // namespace zr
