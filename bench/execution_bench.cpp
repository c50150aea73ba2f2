// execution_bench.cpp - the execution engine's own cost: composing 1,000
// objects into the run's list, the reflow's copy of the list, a whole run,
// and 10,000 labels on a 3 x 8 grid. The objects are stand-ins that hand out
// a ready item, so their own rendering costs next to nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorEjecucion.h"
#include "engine/run/TMotorPaginacion.h"
#include "tests/support/MotorEjecucionAcceso.h"
#include "tests/support/MotorFalsos.h"

namespace {

using namespace zr;
using prueba::ConectorFalsoRegistros;
using prueba::ContextoMotorFalso;
using prueba::ObjetoFalso;
using prueba::PlantillaFalsa;

// A text render item of the usual 57 keys.
Hash ItemTexto(int n) {
  Hash h;
  h.Set("id", Value("texto" + std::to_string(n)));
  h.Set("tipo", Value("texto"));
  h.Set("x", Value::Num(10, 0));
  h.Set("y", Value::Num(5.0 * (n % 50), 0));
  h.Set("ancho", Value(60));
  h.Set("alto", Value(5));
  h.Set("texto", Value("Importe total del pedido"));
  h.Set("tamano", Value(9));
  h.Set("permiteSaltoPagina", Value(false));
  h.Set("grupoFlujoTexto", Value(""));
  for (int i = static_cast<int>(h.Len()); i < 57; ++i) h.Set("estilo" + std::to_string(i), Value::Num(i * 0.5, 1));
  return h;
}

// n objects, each handing out its own ready item.
Array Objetos(int n) {
  Array a;
  for (int i = 0; i < n; ++i) {
    const Value item(ItemTexto(i));
    a.Add(Value(std::make_shared<ObjetoFalso>([item](const Value&) { return item; })));
  }
  return a;
}

struct Mundo : prueba::MundoMotor {
  explicit Mundo(int nObjetos) { oPlantilla->aObjetos = Value(Objetos(nObjetos)); }
};

void PorElemento(benchmark::State& state, double n) {
  state.counters["per_item"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Composition of 1,000 objects into the run's list, nothing copied.
void BM_ComponerObjetos(benchmark::State& state) {
  Mundo w(1000);
  const Array aObjetos = w.oPlantilla->aObjetos.AsArray();
  for (auto _ : state) {
    Array aLista;
    aLista.Reserve(aObjetos.Len());
    for (const Value& o : aObjetos) TMotorEjecucionTestAccess::Agregar(*w.oMotor, aLista, o);
    benchmark::DoNotOptimize(aLista.Len());
  }
  PorElemento(state, 1000);
}
BENCHMARK(BM_ComponerObjetos);

// The same objects answering as a stand-in object would without the engine:
// the objects' own share of the composition above.
void BM_SoloObjetos(benchmark::State& state) {
  Mundo w(1000);
  const Array aObjetos = w.oPlantilla->aObjetos.AsArray();
  const Value ctx(w.oContexto);
  for (auto _ : state) {
    for (const Value& o : aObjetos) {
      const Value args[] = {ctx};
      benchmark::DoNotOptimize(o.AsObject()->Send("GenerarRenderizable", args));
    }
  }
  PorElemento(state, 1000);
}
BENCHMARK(BM_SoloObjetos);

// The reflow's own copy of 1,000 composed items.
void BM_RecolocarCopia(benchmark::State& state) {
  Array aItems;
  for (int i = 0; i < 1000; ++i) aItems.Add(Value(ItemTexto(i)));
  const Value lista(aItems);
  for (auto _ : state) benchmark::DoNotOptimize(TMotorEjecucionTestAccess::Recolocar(lista).Len());
  PorElemento(state, 1000);
}
BENCHMARK(BM_RecolocarCopia);

// A whole run: composition, reflow and pagination of 1,000 objects.
void BM_EjecutarCompleto(benchmark::State& state) {
  Mundo w(1000);
  for (auto _ : state) benchmark::DoNotOptimize(w.oMotor->Ejecutar());
  PorElemento(state, 1000);
  for (const auto& [k, v] : w.oMotor->GetPerformanceDiagnostics()) state.counters[k.str()] = v.Num();
}
BENCHMARK(BM_EjecutarCompleto);

// A context that answers the label path's calls and keeps nothing, so that
// the figures hold the engine's own work.
class ContextoMudo : public Object {
 public:
  std::string_view ClassName() const override { return "ContextoMudo"; }
  bool RespondsTo(std::string_view op) const override {
    return op == "SetEstadoPagina" || op == "PushRegistroDetalle" || op == "PopRegistroDetalle";
  }
  Value Send(std::string_view, std::span<const Value>) override { return Value(); }
};

// 10,000 labels of `range(0)` small items each on a 3 x 8 grid.
void BM_Etiquetas(benchmark::State& state) {
  const int nItems = static_cast<int>(state.range(0));
  Mundo w(0);
  Array aObjetos;
  for (int i = 0; i < nItems; ++i) {
    Hash h;
    h.Set("tipo", Value("texto"));
    h.Set("x", Value(3));
    h.Set("y", Value(4 + 5 * i));
    h.Set("ancho", Value(60));
    h.Set("alto", Value(5));
    h.Set("texto", Value("Etiqueta"));
    const Value item(h);
    aObjetos.Add(Value(std::make_shared<ObjetoFalso>([item](const Value&) { return item; })));
  }
  w.oPlantilla->aObjetos = Value(aObjetos);
  w.oPlantilla->lEtiquetas = Value(true);
  Hash layout;
  layout.Set("nColumns", Value(3));
  layout.Set("nRows", Value(8));
  w.oPlantilla->hLayout = Value(layout);
  Array aRegistros;
  for (int i = 0; i < 10000; ++i) {
    Hash r;
    r.Set("LINEAS.N", Value(i));
    aRegistros.Add(Value(r));
  }
  w.oConector->aRegistros = Value(aRegistros);
  w.oMotor->SetContextoEjecucion(Value(std::make_shared<ContextoMudo>()));
  for (auto _ : state) benchmark::DoNotOptimize(w.oMotor->Ejecutar());
  state.counters["per_label"] =
      benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Etiquetas)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
