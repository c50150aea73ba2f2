// Executable plans against the interpretive path, the simple accumulator plan
// over a million records, and SUM's cost per record of the run.
//
// Compiled/<formula> and Interpreted/<formula> evaluate the same texts through
// EvaluarFormula with executable plans on and off; PlanOnly/<formula> hands a
// compiled plan straight to EvaluateFormulaPlan. Formulas that hold "*" or an
// "@" reference are not compilable and take the interpretive path in part.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"

namespace {

using zr::Array;
using zr::Hash;
using zr::TEvaluadorFormulas;
using zr::Value;

struct Formula {
  const char* name;
  const char* text;
};

const Formula kFormulas[] = {
    {"FieldReference", "LINEAS.IMPORTE"},
    {"TextLiteral", "'Total del pedido'"},
    {"NumberLiteral", "12.50"},
    {"IifOverComparison", "IIF(LINEAS.CANTIDAD > 10, 'mayor', 'menor')"},
    {"PlusTimes", "LINEAS.CANTIDAD + LINEAS.PRECIO * LINEAS.DESCUENTO"},
    {"CallWithThreeArguments", "SUBSTR(CLIENTE.NOMBRE, 2, 5)"},
    {"AndOfComparisons", "LINEAS.CANTIDAD > 1 .AND. LINEAS.TIPO == 'A'"},
    {"Concatenation", "CLIENTE.NOMBRE + ' - ' + CLIENTE.CIUDAD"},
    {"UserVariable", "@TOTAL"},
    {"ColourConstant", "ZR.COLOR.RED"},
    {"CaseInsensitiveField", "lineas.importe"},
    {"PageNumber", "'Pagina ' + PAGE()"},
};

Hash SixtyKeyMap() {
  Hash map;
  map.Set("LINEAS.IMPORTE", Value::Num(125.5, 2));
  map.Set("LINEAS.CANTIDAD", Value(12));
  map.Set("LINEAS.PRECIO", Value::Num(9.95, 2));
  map.Set("LINEAS.DESCUENTO", Value::Num(0.1, 2));
  map.Set("LINEAS.TIPO", Value("A"));
  map.Set("CLIENTE.NOMBRE", Value("Distribuciones del Norte"));
  map.Set("CLIENTE.CIUDAD", Value("Oviedo"));
  map.Set("VAR.TOTAL", Value("LINEAS.CANTIDAD + 1"));
  for (int i = 0; map.Len() < 60; ++i)
    map.Set("CAMPO.EXTRA" + std::to_string(i), Value("valor " + std::to_string(i)));
  return map;
}

std::shared_ptr<TEvaluadorFormulas> NewEvaluator(bool plans) {
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  evaluator->lPlanesEjecutables = plans;
  return evaluator;
}

void BM_Formula(benchmark::State& state, bool plans, const Formula* formula) {
  auto evaluator = NewEvaluator(plans);
  const Value map(SixtyKeyMap());
  const Value text(formula->text);
  for (auto _ : state) {
    evaluator->ClearResolvedVariableCache();
    benchmark::DoNotOptimize(evaluator->EvaluarFormula(text, map));
  }
  evaluator->End();
}

void BM_PlanOnly(benchmark::State& state, const Formula* formula) {
  auto evaluator = NewEvaluator(true);
  const Value map(SixtyKeyMap());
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

void BM_AccumulatorSimplePlan(benchmark::State& state) {
  auto evaluator = NewEvaluator(true);
  const Value plan =
      evaluator->CompileSimpleAccumulatorPlan(evaluator->CompileFormulaPlan(Value(kAccumulator)));
  const std::vector<Value> pool = RecordPool();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kMillion; ++i) {
      const Value& record = pool[static_cast<std::size_t>(i) % pool.size()];
      const bool holds = evaluator->EvaluateSimpleAccumulatorCondition(plan, record);
      const Value v = evaluator->EvaluateSimpleAccumulatorValue(plan, holds, record);
      if (v.IsNumber()) total += v.Num();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMillion,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  evaluator->End();
}

void BM_AccumulatorFormula(benchmark::State& state, bool plans) {
  auto evaluator = NewEvaluator(plans);
  const Value text(kAccumulator);
  const std::vector<Value> pool = RecordPool();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kMillion; ++i) {
      const Value v = evaluator->EvaluarFormula(text, pool[static_cast<std::size_t>(i) % pool.size()]);
      if (v.IsNumber()) total += v.Num();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMillion,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
  for (const Formula& formula : kFormulas) {
    benchmark::RegisterBenchmark((std::string("Compiled/") + formula.name).c_str(), BM_Formula, true,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("Interpreted/") + formula.name).c_str(), BM_Formula, false,
                                 &formula);
    benchmark::RegisterBenchmark((std::string("PlanOnly/") + formula.name).c_str(), BM_PlanOnly, &formula);
  }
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
