// The execution context's per-record path, as a table's record loop drives
// it: enter the record, evaluate three formulas, accumulate, mark it
// consumed, leave it. One iteration is a run over 100,000 records with 20
// connector variables, 10 user variables and 8 accumulators (4 sharing one
// simple condition, 2 on the executable-plan path, 2 interpretive).
//
// Counters: "per_record" (time per record), "maps_per_record" (variable maps
// built per record; one is the goal) and "connector_calls_per_record".
// The argument cuts the path short to show where the time goes: 0 enter and
// leave only, 1 also build the variable map, 2 also evaluate, 3 the whole path.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/connectors/TConectorDatos.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"

namespace zr {

// Reads the context's running count of variable maps built, so the loop below can take the
// difference over one run.
class TContextoEjecucionTestPeer {
 public:
  static long MapasConstruidos(const TContextoEjecucion& c) { return c.nConstruccionesMapa; }
};

namespace {

constexpr long kRegistros = 100000;

// Connector whose GetVariables always returns the same fixed hash and counts each call, which
// gives the connector_calls_per_record counter.
class ConectorFijo : public TConectorDatos {
 public:
  Hash GetVariables() override {
    ++nPeticiones;
    return hVariables;
  }
  Hash hVariables;
  long nPeticiones = 0;
};

// Makes a numeric ("N") definition with the given formula, the shape used for both user variables
// and accumulators.
Value Def(const std::string& cFormula) {
  Hash h;
  h.Set("tipo", Value("N"));
  h.Set("formula", Value(cFormula));
  return Value(h);
}

// CANTIDAD cycles 0 to 6, so one record in seven fails LINEAS.CANTIDAD > 0; TIPO is "A" on every
// third record; F0 to F4 also appear among the connector's variables.
Array Registros() {
  Array a;
  a.Reserve(kRegistros);
  for (long i = 0; i < kRegistros; ++i) {
    Hash r;
    r.Set("LINEAS.CANTIDAD", Value(static_cast<std::int64_t>(i % 7)));
    r.Set("LINEAS.IMPORTE", Value::Num(static_cast<double>(i % 100) + 0.25, 2));
    r.Set("LINEAS.PESO", Value::Num(1.5, 1));
    r.Set("LINEAS.TIPO", Value(i % 3 == 0 ? "A" : "B"));
    r.Set("LINEAS.TEXTO", Value("Articulo " + std::to_string(i % 50)));
    for (int k = 0; k < 5; ++k) r.Set("LINEAS.F" + std::to_string(k), Value(static_cast<std::int64_t>(k)));
    a.Add(Value(r));
  }
  return a;
}

Hash Opciones() {
  struct Definicion {
    const char* cNombre;
    const char* cFormula;
  };
  static constexpr Definicion kUsuario[] = {
      {"DOBLE", "LINEAS.IMPORTE * 2"},
      {"SIGUIENTE", "LINEAS.CANTIDAD + 1"},
      {"ETIQUETA", "'Tipo ' + LINEAS.TIPO"},
      {"GRANDE", "IIF(LINEAS.CANTIDAD > 5, 'si', 'no')"},
      {"EMPRESA", "DATOS.V1"},
      {"TITULO", "UPPER(LINEAS.TEXTO)"},
      {"PAGINA", "PAGE()"},
      {"PRIMERO", "ISFIRSTRECORD()"},
      {"VACIA", ""},
      {"CONSTANTE", "42"},
  };
  static constexpr Definicion kAcumuladores[] = {
      // Four share the simple condition LINEAS.CANTIDAD > 0.
      {"IMPORTE", "IIF(LINEAS.CANTIDAD > 0, LINEAS.IMPORTE, 0)"},
      {"LINEAS", "IIF(LINEAS.CANTIDAD > 0, 1, 0)"},
      {"UNIDADES", "IIF(LINEAS.CANTIDAD > 0, LINEAS.CANTIDAD, 0)"},
      {"PESO", "IIF(LINEAS.CANTIDAD > 0, LINEAS.PESO, 0)"},
      // Executable plans that have no simple form.
      {"BRUTO", "LINEAS.IMPORTE"},
      {"AB", "IIF(LINEAS.TIPO == 'A' .OR. LINEAS.TIPO == 'C', LINEAS.IMPORTE, 0)"},
      // Not compilable: interpreted for every record.
      {"TOTAL", "LINEAS.IMPORTE * LINEAS.CANTIDAD"},
      {"NETO", "LINEAS.IMPORTE - 1"},
  };
  // Turns a table of name and formula pairs into a hash from name to definition.
  auto definiciones = [](const auto& aTabla) {
    Hash h;
    for (const Definicion& d : aTabla) h.Set(d.cNombre, Def(d.cFormula));
    return Value(h);
  };
  Hash h;
  h.Set("hUserVars", definiciones(kUsuario));
  h.Set("hAcumVars", definiciones(kAcumuladores));
  h.Set("nRegistroBase", Value(0));
  return h;
}

void BM_RecordPath(benchmark::State& state) {
  const int nEtapa = static_cast<int>(state.range(0));
  // Indexed by the argument; DenseRange(0, 3) keeps it within these four labels.
  const char* kEtapas[] = {"enter+leave", "+map", "+3 evaluations", "+accumulate (full path)"};
  state.SetLabel(kEtapas[nEtapa]);
  auto oConector = std::make_shared<ConectorFijo>();
  // Twenty connector variables: ten DATOS.V keys (DATOS.V1 feeds the EMPRESA user variable) and
  // ten LINEAS.F keys, five of which the records also carry.
  for (int k = 0; k < 10; ++k) oConector->hVariables.Set("DATOS.V" + std::to_string(k), Value("cabecera"));
  for (int k = 0; k < 10; ++k) oConector->hVariables.Set("LINEAS.F" + std::to_string(k), Value(0));
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(Opciones()));
  const Array aRegistros = Registros();
  const Value cImporte("LINEAS.IMPORTE");
  const Value cTexto("ETIQUETA + ' / ' + EMPRESA");
  const Value cCondicion("LINEAS.CANTIDAD > 2");
  const Value nTotal(static_cast<std::int64_t>(kRegistros));
  // Stands in as the previous record of the first record and the next record of the last.
  const Value hVacio{Hash()};

  long nMapas = 0, nPeticiones = 0, nTotalRegistros = 0;
  for (auto _ : state) {
    // Create and ResetAcumuladores open every iteration so each run starts from fresh state and
    // sums from one run do not carry into the next.
    oContexto->Create();
    oContexto->ResetAcumuladores();
    // Both counts only grow, so the readings before the run are subtracted after it to get this
    // run's maps and connector calls.
    const long nMapasAntes = TContextoEjecucionTestPeer::MapasConstruidos(*oContexto);
    const long nPeticionesAntes = oConector->nPeticiones;
    for (long i = 0; i < kRegistros; ++i) {
      const Value n(static_cast<std::int64_t>(i));
      oContexto->PushRegistroDetalle(aRegistros[i], n, nTotal,
                                     i > 0 ? aRegistros[i - 1] : hVacio,
                                     i + 1 < kRegistros ? aRegistros[i + 1] : hVacio);
      // Only stage 1 asks for the map directly; from stage 2 on the evaluations are what ask for
      // it.
      if (nEtapa == 1) benchmark::DoNotOptimize(oContexto->GetVariables());
      if (nEtapa >= 2) {
        benchmark::DoNotOptimize(oContexto->EvaluarFormula(cImporte));
        benchmark::DoNotOptimize(oContexto->EvaluarTexto(cTexto));
        benchmark::DoNotOptimize(oContexto->EvaluarCondicion(cCondicion));
      }
      if (nEtapa >= 3) oContexto->AcumularDetalle();
      // The record is marked consumed before it is popped, in the order a table's record loop
      // uses.
      oContexto->MarcarRegistroDetalleConsumido(n);
      oContexto->PopRegistroDetalle();
    }
    nMapas += TContextoEjecucionTestPeer::MapasConstruidos(*oContexto) - nMapasAntes;
    nPeticiones += oConector->nPeticiones - nPeticionesAntes;
    nTotalRegistros += kRegistros;
  }
  // The LINEAS accumulator adds 1 for each record with CANTIDAD > 0, six records in seven, so a
  // sum that is not positive after a full-path run means nothing was accumulated.
  if (nEtapa >= 3 && oContexto->GetAcumuladores().Get("SUM.LINEAS").Num() <= 0) {
    state.SkipWithError("no accumulation");
  }
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(nTotalRegistros),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Maps built divided by records seen: one map per record reads 100,000 / 100,000 = 1.
  state.counters["maps_per_record"] =
      static_cast<double>(nMapas) / static_cast<double>(nTotalRegistros);
  state.counters["connector_calls_per_record"] =
      static_cast<double>(nPeticiones) / static_cast<double>(nTotalRegistros);
  oContexto->End();
  oEvaluador->End();
}
// MinTime 1.0 makes each stage repeat whole runs of 100,000 records until at least a second has
// been measured.
BENCHMARK(BM_RecordPath)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace zr
