// document_bench.cpp - the output document: pages of 50 text items added with
// spooling off and on; time per page and the peak of live heap bytes.
#include <benchmark/benchmark.h>

#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/CountingAllocator.h"
#include "engine/run/TDocumentoRenderizable.h"

namespace {

using namespace zr;

constexpr int kItemsPorPagina = 50;

// A text render item of the usual 57 keys.
Hash ItemPrototipo() {
  Hash h;
  h.Set("id", Value("tabla1_r12_c3"));
  h.Set("tipo", Value("texto"));
  h.Set("x", Value::Num(12.5, 2));
  h.Set("y", Value::Num(40.25, 2));
  h.Set("ancho", Value::Num(35, 0));
  h.Set("alto", Value::Num(5, 0));
  h.Set("texto", Value("Importe total del pedido 1234"));
  h.Set("formula", Value("LINEAS.IMPORTE"));
  h.Set("fuente", Value("Arial"));
  h.Set("tamano", Value(9));
  h.Set("color", Value("#000000"));
  h.Set("colorFondo", Value("transparent"));
  h.Set("negrita", Value(false));
  h.Set("cursiva", Value(false));
  for (int i = static_cast<int>(h.Len()); i < 57; ++i)
    h.Set("estilo" + std::to_string(i), Value::Num(i * 0.5, 1));
  return h;
}

Value Pagina(const Hash& proto) {
  Array a;
  a.Reserve(kItemsPorPagina);
  for (int i = 0; i < kItemsPorPagina; ++i) a.Add(Value(proto.Clone()));
  return Value(a);
}

// One document of nPaginas pages, ended.
void LlenarDocumento(const Hash& proto, int nPaginas, bool lSpool) {
  auto doc = TDocumentoRenderizable::New(Value(210), Value(297));
  doc->Create();
  if (lSpool) doc->EnablePageSpooling();
  for (int p = 0; p < nPaginas; ++p) doc->AddPagina(Pagina(proto));
  benchmark::DoNotOptimize(doc->TotalObjetos());
  doc->End();
}

// Peak resident set of a child process that fills one document, in KiB.
double PicoResidenteHijo(const Hash& proto, int nPaginas, bool lSpool) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    LlenarDocumento(proto, nPaginas, lSpool);
    ::_exit(0);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return -1;
  return static_cast<double>(ru.ru_maxrss);
}

// Args: pages, spooling (0/1). peak_KiB is the peak of live heap bytes
// during one document; rss_KiB the peak resident set of a child process
// doing the same (registered first, so the parent is still small).
void BM_DocumentoPaginas(benchmark::State& state) {
  const int nPaginas = static_cast<int>(state.range(0));
  const bool lSpool = state.range(1) != 0;
  const Hash proto = ItemPrototipo();
  std::int64_t nPico = 0;
  for (auto _ : state) {
    bench::ResetPeak();
    const std::int64_t nBase = bench::g_alloc.live;
    auto doc = TDocumentoRenderizable::New(Value(210), Value(297));
    doc->Create();
    if (lSpool) doc->EnablePageSpooling();
    for (int p = 0; p < nPaginas; ++p) doc->AddPagina(Pagina(proto));
    benchmark::DoNotOptimize(doc->TotalObjetos());
    nPico = bench::g_alloc.peak - nBase;
    doc->End();
  }
  state.counters["peak_KiB"] = static_cast<double>(nPico) / 1024.0;
  state.counters["rss_KiB"] = PicoResidenteHijo(proto, nPaginas, lSpool);
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(nPaginas), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_DocumentoPaginas)
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

// The pages alone, without a document: what the caller pays to build them.
void BM_ConstruirPaginas(benchmark::State& state) {
  const Hash proto = ItemPrototipo();
  for (auto _ : state) {
    for (int p = 0; p < 200; ++p) benchmark::DoNotOptimize(Pagina(proto));
  }
  state.counters["per_page"] =
      benchmark::Counter(200.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConstruirPaginas)->Unit(benchmark::kMillisecond);

}  // namespace
