// Formula evaluation against a 60-key variable map: ns per evaluation of
// representative formulas.
//
// Compiled/<formula> and Interpreted/<formula> evaluate the same texts through
// EvaluarFormula with executable plans on and off; PlanOnly/<formula> hands a
// compiled plan straight to EvaluateFormulaPlan. Each evaluation sees a fresh
// execution state, as on a new record, so user variables are resolved again.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FormulaBenchSetup.h"

namespace {

using zr::Value;
using zr::bench::Formula;

void BM_Formula(benchmark::State& state, bool plans, const Formula* formula) {
  auto evaluator = zr::bench::NewEvaluator(plans);
  const Value map(zr::bench::SixtyKeyMap());
  const Value text(formula->text);
  for (auto _ : state) {
    evaluator->ClearResolvedVariableCache();
    benchmark::DoNotOptimize(evaluator->EvaluarFormula(text, map));
  }
  evaluator->End();
}

void BM_PlanOnly(benchmark::State& state, const Formula* formula) {
  auto evaluator = zr::bench::NewEvaluator(true);
  const Value map(zr::bench::SixtyKeyMap());
  const Value plan = evaluator->CompileFormulaPlan(Value(formula->text));
  if (!plan.IsHash()) {
    state.SkipWithError("not compilable");
    return;
  }
  for (auto _ : state) {
    evaluator->ClearResolvedVariableCache();
    benchmark::DoNotOptimize(evaluator->EvaluateFormulaPlan(plan, map));
  }
  evaluator->End();
}

const bool kRegistered = [] {
  for (const Formula& formula : zr::bench::kFormulas) {
    benchmark::RegisterBenchmark((std::string("Compiled/") + formula.name).c_str(), BM_Formula, true,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("Interpreted/") + formula.name).c_str(), BM_Formula, false,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("PlanOnly/") + formula.name).c_str(), BM_PlanOnly, &formula);
  }
  return true;
}();

}  // namespace
