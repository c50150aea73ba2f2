// Crosstab cost per record: 50 row keys x 20 column keys, one definition,
// over 10,000 and 100,000 records (the time per record should not grow).
#include <benchmark/benchmark.h>

#include "engine/connectors/TConectorDatosReg.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/objects/TChart.h"

namespace zr {
namespace {

// Builds one field description for the connector's structure, its name, group and type letter; the
// three below describe the row key, the column key and the numeric cell.
Hash Def(const char* n, const char* g, const char* t) {
  Hash h;
  h.Set("nombre", n);
  h.Set("grupo", g);
  h.Set("tipo", t);
  return h;
}

void BM_CrosstabPerRecord(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  Array aStruct;
  aStruct.Add(Def("FILA", "LINEAS", "C"));
  aStruct.Add(Def("COL", "LINEAS", "C"));
  aStruct.Add(Def("IMPORTE", "LINEAS", "N"));
  Array aFilas;
  aFilas.Reserve(static_cast<std::size_t>(n));
  // Record i gets row key "F" + i%50 and column key "C" + (i/50)%20, so every one of the 1,000
  // pairs appears once 1,000 records are reached: i = 1234 gives F34 and C4 (1234/50 = 24, 24%20 =
  // 4), with amount 237/10 = 23.7.
  for (int i = 0; i < n; ++i) {
    Array r;
    r.Add(Value("F" + std::to_string(i % 50)));
    r.Add(Value("C" + std::to_string((i / 50) % 20)));
    r.Add(Value(Number{static_cast<double>(i % 997) / 10.0, 1}));
    aFilas.Add(Value(r));
  }
  auto oConector = TConectorDatosReg::New();
  oConector->Create();
  oConector->SendDataLine(Value(aStruct), Value(aFilas));
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(Hash()));
  oContexto->Create();
  auto oChart = TChart::New();
  Hash hSpec;
  hSpec.Set("cRowFormula", "LINEAS.FILA");
  hSpec.Set("cColumnFormula", "LINEAS.COL");
  hSpec.Set("cCellFormula", "LINEAS.IMPORTE");
  oChart->cChartKind = Value("crosstab");
  oChart->hChartSpec = Value(hSpec);
  // The records and the chart definition are built once, outside the loop, so each iteration times
  // only the chart's generation from the same context.
  for (auto _ : state) {
    benchmark::DoNotOptimize(oChart->GenerarRenderizable(oContexto.get()));
  }
  // kIsRate divides the records handled (n times the iterations) by the elapsed time and kInvert
  // flips that rate, so the counter shows time per record.
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(n) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Ends the objects in reverse order of creation: the chart and the context before the evaluator
  // and connector the context was built from.
  oChart->End();
  oContexto->End();
  oEvaluador->End();
  oConector->End();
}
BENCHMARK(BM_CrosstabPerRecord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
