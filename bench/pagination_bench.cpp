// pagination_bench.cpp - the pagination engine: uncut items placed as they
// are, and one breakable text of 1 MB and 4 MB cut into page fragments.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorPaginacion.h"

namespace {

using namespace zr;

Value Geometria() {
  Hash h;
  h.Set("ancho", Value(210));
  h.Set("alto", Value(297));
  h.Set("modoAlto", Value("fixed"));
  return Value(h);
}

// 100,000 items: rectangles and texts without page breaks, none cut.
void BM_PaginarSinCortes(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Array aItems;
  aItems.Reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    Hash h;
    h.Set("id", Value("obj" + std::to_string(i)));
    h.Set("tipo", Value(i % 2 == 0 ? "texto" : "rectangulo"));
    h.Set("x", Value(10));
    h.Set("y", Value::Num(static_cast<double>(i % 250)));
    h.Set("ancho", Value(50));
    h.Set("alto", Value(5));
    h.Set("texto", Value("Importe total"));
    h.Set("permiteSaltoPagina", Value(false));
    aItems.Add(Value(h));
  }
  auto m = TMotorPaginacion::New();
  m->Create();
  const Value geo = Geometria();
  const Value lista(aItems);
  for (auto _ : state) {
    auto doc = m->Paginar(geo, lista);
    benchmark::DoNotOptimize(doc->TotalObjetos());
    // Releasing the document is its owner's cost, not the pagination's.
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["per_item"] = benchmark::Counter(static_cast<double>(n),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaginarSinCortes)->Arg(100000)->Unit(benchmark::kMillisecond);

// One breakable text of `bytes` bytes: words, blanks and a paragraph break
// every ~400 bytes, in a 180 x 250 mm box.
void BM_PaginarTextoLargo(benchmark::State& state) {
  const std::size_t nBytes = static_cast<std::size_t>(state.range(0));
  std::string cTexto;
  cTexto.reserve(nBytes + 16);
  const char* kPalabras[] = {"informe ", "de ", "ventas ", "del ", "trimestre ", "con ", "importe ", "total "};
  for (std::size_t i = 0; cTexto.size() < nBytes; ++i) {
    cTexto.append(kPalabras[i % 8]);
    if (i % 60 == 59) cTexto.append("\r\n");
  }
  Hash h;
  h.Set("id", Value("largo"));
  h.Set("tipo", Value("texto"));
  h.Set("x", Value(15));
  h.Set("y", Value(20));
  h.Set("ancho", Value(180));
  h.Set("alto", Value(250));
  h.Set("texto", Value(cTexto));
  h.Set("tamano", Value(10));
  h.Set("permiteSaltoPagina", Value(true));
  Array aItems;
  aItems.Add(Value(h));
  auto m = TMotorPaginacion::New();
  m->Create();
  const Value geo = Geometria();
  const Value lista(aItems);
  std::int64_t nPaginas = 0;
  for (auto _ : state) {
    auto doc = m->Paginar(geo, lista);
    nPaginas = doc->TotalPaginas();
  }
  state.counters["pages"] = static_cast<double>(nPaginas);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(nBytes));
}
BENCHMARK(BM_PaginarTextoLargo)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
