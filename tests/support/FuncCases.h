// FuncCases.h - tables of function-library calls for the unit tests: each row
// is a function name, its arguments and the value the call must give.
#pragma once

#include <string>
#include <vector>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Value.h"

namespace zr::test {

struct FuncCase {
  const char* name;
  std::vector<Value> args;
  Value expected;
};

Array Args(const std::vector<Value>& values);
// Runs every row through `lib.Ejecutar` and reports each row whose result is
// not identical (kind, value and display decimals) to the expected one.
void RunFuncCases(TFuncFormulas& lib, const std::vector<FuncCase>& cases);
// The same on a fresh, created library.
void RunFuncCases(const std::vector<FuncCase>& cases);

// A number with its display decimals.
inline Value N(double v, int decimals = 0) { return Value::Num(v, decimals); }

}  // namespace zr::test
