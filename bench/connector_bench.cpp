// Data connector: feeding 100,000 detail rows of 20 fields, then the cached
// views a run reads over and over.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/connectors/TConectorDatosReg.h"

namespace {

using zr::Array;
using zr::Hash;
using zr::Value;

constexpr int kFilas = 100000;
constexpr int kCampos = 20;

Value Estructura() {
  Array a;
  for (int i = 0; i < kCampos; ++i) {
    Hash h;
    h.Set("grupo", "LINEAS");
    h.Set("nombre", "CAMPO" + std::to_string(i));
    h.Set("tipo", i % 2 == 0 ? "C" : "N");
    a.Add(Value(h));
  }
  return Value(a);
}

Value Filas() {
  Array a;
  a.Reserve(kFilas);
  for (int r = 0; r < kFilas; ++r) {
    Array fila;
    fila.Reserve(kCampos);
    for (int i = 0; i < kCampos; ++i) {
      fila.Add(i % 2 == 0 ? Value("texto " + std::to_string(r)) : Value(r * kCampos + i));
    }
    a.Add(Value(fila));
  }
  return Value(a);
}

// Reports the time per detail row beside the time per iteration.
void PorFila(benchmark::State& state) {
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(kFilas) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                              benchmark::Counter::kInvert);
}

// A new connector's first send. Registered first, so that it runs first in
// the process: it shows what building the tables in fresh memory costs
// (about 8 KB per row of 20 typed values).
void BM_FirstSendDataLine(benchmark::State& state) {
  const Value aStruct = Estructura();
  const Value aFilas = Filas();
  for (auto _ : state) {
    auto o = zr::TConectorDatosReg::New();
    o->Create();
    o->SendDataLine(aStruct, aFilas);
    benchmark::DoNotOptimize(o->hDatos);
    state.PauseTiming();
    o.reset();
    state.ResumeTiming();
  }
  PorFila(state);
}
BENCHMARK(BM_FirstSendDataLine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SendDataLine(benchmark::State& state) {
  const Value aStruct = Estructura();
  const Value aFilas = Filas();
  auto o = zr::TConectorDatosReg::New();
  o->Create();
  // The first send in a process mostly pays for fresh pages; the timed sends
  // replace the data of the one before, as page-by-page runs do.
  o->SendDataLine(aStruct, aFilas);
  for (auto _ : state) {
    o->SendDataLine(aStruct, aFilas);
    benchmark::DoNotOptimize(o->hDatos);
  }
  PorFila(state);
}
BENCHMARK(BM_SendDataLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first request after a send builds the records and the variable map.
void BM_FirstGetRegistrosDetalle(benchmark::State& state) {
  const Value aStruct = Estructura();
  const Value aFilas = Filas();
  auto o = zr::TConectorDatosReg::New();
  o->Create();
  o->SendDataLine(aStruct, aFilas);
  o->GetRegistrosDetalle();
  for (auto _ : state) {
    state.PauseTiming();
    o->SendDataLine(aStruct, aFilas);
    state.ResumeTiming();
    benchmark::DoNotOptimize(o->GetRegistrosDetalle());
    benchmark::DoNotOptimize(o->GetVariables());
  }
  PorFila(state);
}
BENCHMARK(BM_FirstGetRegistrosDetalle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The execution context's first request: the variable map needs the first
// record only, not the whole list.
void BM_FirstGetVariables(benchmark::State& state) {
  const Value aStruct = Estructura();
  const Value aFilas = Filas();
  auto o = zr::TConectorDatosReg::New();
  o->Create();
  o->SendDataVar(aStruct, aFilas);
  for (auto _ : state) {
    state.PauseTiming();
    o->SendDataLine(aStruct, aFilas);
    state.ResumeTiming();
    benchmark::DoNotOptimize(o->GetVariables());
  }
}
BENCHMARK(BM_FirstGetVariables)->Unit(benchmark::kMicrosecond)->Iterations(5);

// Every later request returns the cached containers.
void BM_CachedViews(benchmark::State& state) {
  const Value aStruct = Estructura();
  const Value aFilas = Filas();
  auto o = zr::TConectorDatosReg::New();
  o->Create();
  o->SendDataVar(aStruct, aFilas);
  o->SendDataLine(aStruct, aFilas);
  o->GetRegistrosDetalle();
  o->GetVariables();
  for (auto _ : state) {
    benchmark::DoNotOptimize(o->GetVariables());
    benchmark::DoNotOptimize(o->GetRegistrosDetalle());
  }
}
BENCHMARK(BM_CachedViews);

}  // namespace
