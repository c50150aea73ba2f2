// Memory of one evaluator that sees ever new formulas, as a host that keeps
// one engine for many templates does: 1,000,000 distinct formulas evaluated
// once each. Counters: the live bytes after the first 10,000, after 100,000
// and at the end (flat once the plan caches start over), and the peak.
// BM_HostileNesting: the peak bytes of one deeply nested formula, compiled or
// interpreted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/CountingAllocator.h"
#include "engine/formulas/TEvaluadorFormulas.h"

namespace zr {
namespace {

using bench::g_alloc;

void BM_DistinctFormulas(benchmark::State& state) {
  const long kFormulas = 1000000;
  Hash vars;
  vars.Set("LINEAS.CANTIDAD", Value(3));
  vars.Set("LINEAS.IMPORTE", Value::Num(12.5, 2));
  const Value map(vars);
  for (auto _ : state) {
    auto evaluator = TEvaluadorFormulas::New();
    evaluator->Create();
    const std::int64_t before = g_alloc.live;
    bench::ResetPeak();
    double after10k = 0, after100k = 0;
    for (long i = 0; i < kFormulas; ++i) {
      const std::string n = std::to_string(i);
      const std::string formula = "IIF(LINEAS.CANTIDAD > " + n + ", LINEAS.IMPORTE, 'fila " + n + "')";
      benchmark::DoNotOptimize(evaluator->EvaluarFormula(Value(formula), map));
      if (i + 1 == 10000) after10k = static_cast<double>(g_alloc.live - before);
      if (i + 1 == 100000) after100k = static_cast<double>(g_alloc.live - before);
    }
    state.counters["live_bytes_10k"] = after10k;
    state.counters["live_bytes_100k"] = after100k;
    state.counters["live_bytes_1M"] = static_cast<double>(g_alloc.live - before);
    state.counters["peak_bytes"] = static_cast<double>(g_alloc.peak - before);
    evaluator->End();
  }
}
BENCHMARK(BM_DistinctFormulas)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HostileNesting(benchmark::State& state) {
  const bool plans = state.range(0) != 0;
  state.SetLabel(plans ? "20,000 negations, compiled" : "20,000 negations, interpreted");
  const std::string formula = std::string(20000, '!') + "1";
  for (auto _ : state) {
    auto evaluator = TEvaluadorFormulas::New();
    evaluator->Create();
    evaluator->lPlanesEjecutables = plans;
    const std::int64_t before = g_alloc.live;
    bench::ResetPeak();
    benchmark::DoNotOptimize(evaluator->Evaluar(Value(formula), Value()));
    state.counters["peak_bytes"] = static_cast<double>(g_alloc.peak - before);
    evaluator->End();
  }
}
BENCHMARK(BM_HostileNesting)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
