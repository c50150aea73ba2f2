// FuncCases.cpp - running tables of function-library calls.
#include "tests/support/FuncCases.h"

#include <gtest/gtest.h>

#include "engine/values/TextForms.h"

namespace zr::test {

// Keeps the values in the order given, so the row's argument list maps onto positions.
Array Args(const std::vector<Value>& values) {
  Array a;
  for (const Value& v : values) a.Add(v);
  return a;
}

void RunFuncCases(TFuncFormulas& lib, const std::vector<FuncCase>& cases) {
  for (const FuncCase& c : cases) {
    Array args = Args(c.args);
    Value r = lib.Ejecutar(c.name, args);
    // The message shows the call as its name followed by the arguments in expression form.
    EXPECT_TRUE(Identical(r, c.expected))
        << c.name << ExpressionText(Value(args)) << " gave " << ExpressionText(r) << ", expected "
        << ExpressionText(c.expected);
  }
}

void RunFuncCases(const std::vector<FuncCase>& cases) {
  auto lib = TFuncFormulas::New();
  // The library is created before any row runs.
  lib->Create();
  RunFuncCases(*lib, cases);
}

}  // namespace zr::test
