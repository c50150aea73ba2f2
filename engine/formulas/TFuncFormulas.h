// TFuncFormulas.h - the library of the formula language's ordinary functions.
//
// The evaluator evaluates a call's arguments and hands the normalised function
// name and the argument values to Ejecutar; a text result that begins with
// "[Funcion " (any case) and ends with "]" is an error text. DateDifference is
// reached only by the evaluator, for a date minus a date.
//
// Ejecutar and DateDifference are virtual so that a test can put a small
// library of its own in front of the evaluator.
#pragma once

#include <memory>
#include <string>

#include "engine/values/Value.h"

namespace zr {

class TFuncFormulas : public Object {
 public:
  static std::shared_ptr<TFuncFormulas> New();
  TFuncFormulas();
  ~TFuncFormulas() override;

  std::string_view ClassName() const override { return "TFuncFormulas"; }

  TFuncFormulas& Init();
  TFuncFormulas* Create();
  void End();

  // Runs the function `cNombre` (normalised, upper-case) on evaluated arguments.
  virtual Value Ejecutar(const std::string& cNombre, const Array& aArgumentos);
  // Days from the date of b to the date of a; nil when either yields no date.
  virtual Value DateDifference(const Value& a, const Value& b);

  Hash hFunciones;
  Hash hTransformPlanCache;
  bool lCreated = false;
};

}  // namespace zr
