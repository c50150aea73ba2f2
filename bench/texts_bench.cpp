// Text items as runs compose them: 100,000 TText compositions per iteration
// through the engine's execution context.
//
// Cases: a constant content (compiled once, never evaluated), a field
// reference (one executable-plan evaluation per item) and the table
// prototype path (a field reference inside a "TTable" owner, style cloned
// from one prototype). "PerRecord" variants also enter and leave a detail
// record per item, as a table's record loop does, so the variable map is
// rebuilt for every item.
//
// Counters: "per_item" (time per composition) and "allocs_per_item" (heap
// allocations per composition, counted by the replaced operator new below).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/connectors/TConectorDatos.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/objects/TObjectBase.h"
#include "engine/texts/TText.h"

namespace {
long gAsignaciones = 0;
}  // namespace

// The replacements below pair malloc with free; GCC cannot see that every
// delete here meets a pointer of this operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  ++gAsignaciones;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace zr {
namespace {

constexpr long kItems = 100000;

enum Caso { kConstante, kCampo, kPrototipo, kCampoPorRegistro, kPrototipoPorRegistro };

// The engine's context over an empty connector, started and ended.
struct Contexto {
  Contexto() {
    oEvaluador->Create();
    oContexto->Create();
  }
  ~Contexto() {
    oContexto->End();
    oEvaluador->End();
  }
  std::shared_ptr<TConectorDatos> oConector = TConectorDatos::New();
  std::shared_ptr<TEvaluadorFormulas> oEvaluador = TEvaluadorFormulas::New();
  std::shared_ptr<TContextoEjecucion> oContexto =
      TContextoEjecucion::New(oConector, oEvaluador, Value(Hash()));
};

// Runs `item(i)` kItems times per iteration and sets the two counters.
template <class F>
void Medir(benchmark::State& state, F&& item) {
  long nAsignaciones = 0;
  for (auto _ : state) {
    const long nAntes = gAsignaciones;
    for (long i = 0; i < kItems; ++i) item(i);
    nAsignaciones += gAsignaciones - nAntes;
  }
  const double nTotalItems = static_cast<double>(state.iterations()) * kItems;
  state.counters["per_item"] =
      benchmark::Counter(nTotalItems, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_item"] = static_cast<double>(nAsignaciones) / nTotalItems;
}

void BM_TextItems(benchmark::State& state) {
  const auto caso = static_cast<Caso>(state.range(0));
  const char* kNombres[] = {"constant", "field reference", "table prototype",
                            "field reference, record per item", "table prototype, record per item"};
  state.SetLabel(kNombres[caso]);
  Contexto c;
  TContextoEjecucion& ctx = *c.oContexto;

  auto oTabla = TObjectBase::New();
  oTabla->cType = Value("TTable");
  const bool lTabla = caso == kPrototipo || caso == kPrototipoPorRegistro;
  auto oTexto = TText::New(lTabla ? oTabla.get() : nullptr);
  Hash hEntrada;
  hEntrada.Set("cText", Value(caso == kConstante ? "\"Total del pedido\"" : "LINEAS.TEXTO"));
  hEntrada.Set("nWidth", Value(40));
  hEntrada.Set("nHeight", Value(5));
  oTexto->Load(Value(hEntrada));
  oTexto->Create();

  Hash hRegistro;
  hRegistro.Set("LINEAS.TEXTO", Value("Articulo 12"));
  hRegistro.Set("LINEAS.IMPORTE", Value::Num(12.5, 2));
  const Value vRegistro(hRegistro);
  const Value nTotal(static_cast<std::int64_t>(kItems));
  const Value vVacio{Hash()};
  const bool lPorRegistro = caso == kCampoPorRegistro || caso == kPrototipoPorRegistro;
  if (!lPorRegistro) ctx.PushRegistroDetalle(vRegistro, Value(0), nTotal, vVacio, vVacio);

  Medir(state, [&](long i) {
    if (lPorRegistro) {
      ctx.PushRegistroDetalle(vRegistro, Value(static_cast<std::int64_t>(i)), nTotal, vVacio, vVacio);
    }
    if (lTabla) oTexto->nTop = Value(static_cast<std::int64_t>(i % 200));
    benchmark::DoNotOptimize(oTexto->GenerarRenderizable(&ctx));
    if (lPorRegistro) ctx.PopRegistroDetalle();
  });
  oTexto->End();
}
BENCHMARK(BM_TextItems)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The floor under every case above: copying a hash that already holds the
// 57 keys and values of a text item (what Clone of a finished item costs),
// then dropping it.
void BM_ItemHashCopy(benchmark::State& state) {
  Contexto c;
  const Hash hItem = TText::New()->GenerarRenderizable(c.oContexto.get()).AsHash();
  Medir(state, [&](long) { benchmark::DoNotOptimize(hItem.Clone()); });
}
BENCHMARK(BM_ItemHashCopy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
