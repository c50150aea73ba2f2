// Accumulating over the run's records: the simple accumulator plan and the
// whole formula (compiled and interpreted) over a million records, and SUM's
// cost per record at the last record of the run. The per-formula timings of
// the compiled and interpretive paths are in evaluator_bench.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/FormulaBenchSetup.h"

namespace {

using zr::Array;
using zr::Hash;
using zr::Value;
using zr::bench::NewEvaluator;
using zr::bench::SixtyKeyMap;

// A pool of distinct records walked round-robin up to one million.
std::vector<Value> RecordPool() {
  std::vector<Value> pool;
  for (int i = 0; i < 1000; ++i) {
    Hash record = SixtyKeyMap();
    record.Set("LINEAS.TIPO", Value(i % 3 == 0 ? "A" : "B"));
    record.Set("LINEAS.IMPORTE", Value::Num(i * 0.25, 2));
    pool.emplace_back(std::move(record));
  }
  return pool;
}

constexpr int kMillion = 1000000;
const char* const kAccumulator = "IIF(LINEAS.TIPO == 'A', LINEAS.IMPORTE, 0)";

// Runs `perRecord` (record -> value) over a million records, round-robin
// from the pool, and totals the numbers it gives.
template <class PerRecord>
void OverAMillionRecords(benchmark::State& state, PerRecord perRecord) {
  const std::vector<Value> pool = RecordPool();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kMillion; ++i) {
      const Value v = perRecord(pool[static_cast<std::size_t>(i) % pool.size()]);
      if (v.IsNumber()) total += v.Num();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMillion,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AccumulatorSimplePlan(benchmark::State& state) {
  auto evaluator = NewEvaluator(true);
  const Value plan =
      evaluator->CompileSimpleAccumulatorPlan(evaluator->CompileFormulaPlan(Value(kAccumulator)));
  OverAMillionRecords(state, [&](const Value& record) {
    const bool holds = evaluator->EvaluateSimpleAccumulatorCondition(plan, record);
    return evaluator->EvaluateSimpleAccumulatorValue(plan, holds, record);
  });
  evaluator->End();
}

void BM_AccumulatorFormula(benchmark::State& state, bool plans) {
  auto evaluator = NewEvaluator(plans);
  const Value text(kAccumulator);
  OverAMillionRecords(state, [&](const Value& record) { return evaluator->EvaluarFormula(text, record); });
  evaluator->End();
}

// SUM at the last record walks every record of the run once.
void BM_SumAtLastRecord(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Array list;
  for (int i = 0; i < records; ++i) {
    Hash record;
    record.Set("LINEAS.IMPORTE", Value::Num(i * 0.5, 1));
    record.Set("LINEAS.TIPO", Value("A"));
    list.Add(Value(record));
  }
  Hash options;
  options.Set("aRegistrosDetalleRuntime", Value(list));
  Hash cursor;
  cursor.Set("nIndiceRegistro", Value(records - 1));
  auto evaluator = NewEvaluator(true);
  evaluator->SetOpciones(Value(options));
  evaluator->SetEstadoEjecucion(Value(cursor));
  const Value map(SixtyKeyMap());
  const Value text("SUM(LINEAS.IMPORTE)");
  for (auto _ : state) benchmark::DoNotOptimize(evaluator->EvaluarFormula(text, map));
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * records,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  evaluator->End();
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Accumulator/SimplePlan/1000000", BM_AccumulatorSimplePlan)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Accumulator/Compiled/1000000", BM_AccumulatorFormula, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Accumulator/Interpreted/1000000", BM_AccumulatorFormula, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Sum/AtLastRecord", BM_SumAtLastRecord)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
