// Engine facade: 100,000 detail records of 20 fields with accented names
// sent by a Windows-1252 host. Reports the time per record and the heap
// bytes per record that the facade holds afterwards (a counting allocator
// measures the live bytes before and after the sends).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"

namespace {

std::atomic<long long> gBytesVivos{0};

void* Reservar(std::size_t n) {
  // A zero-byte request asks malloc for one byte, so that a zero-size new still yields a distinct
  // non-null pointer as operator new requires.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  // The counter adds the block's usable size rather than n, because Liberar has no requested size
  // and must subtract exactly what was added.
  gBytesVivos.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void Liberar(void* p) noexcept {
  // Deleting null must leave the counter untouched.
  if (p == nullptr) return;
  gBytesVivos.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

// Replacing the global operators routes every plain new and delete in the process through
// gBytesVivos, the engine's allocations included.
void* operator new(std::size_t n) { return Reservar(n); }
void* operator new[](std::size_t n) { return Reservar(n); }
void operator delete(void* p) noexcept { Liberar(p); }
void operator delete[](void* p) noexcept { Liberar(p); }
// Sized deletes ignore the passed size and go through the same usable-size path as the unsized
// ones.
void operator delete(void* p, std::size_t) noexcept { Liberar(p); }
void operator delete[](void* p, std::size_t) noexcept { Liberar(p); }

namespace {

using zr::Hash;
using zr::Value;

constexpr int kRegistros = 100000;
constexpr int kCampos = 20;

// Field names as a Windows-1252 host writes them: accented vowels in most.
std::vector<std::string> NombresCampos() {
  const char* aBases[] = {"Descripci\xF3n", "N\xFAmero", "C\xF3" "digo", "Cami\xF3n", "Pa\xEDs",
                          "Direcci\xF3n", "Ra\xFAl",   "Ping\xFCino",      "Importe",  "Cantidad"};
  std::vector<std::string> a;
  // Names repeat the 10 bases with suffix 0, then 1: i = 13 gives aBases[3] followed by "1", so
  // all 20 names are distinct.
  for (int i = 0; i < kCampos; ++i) a.push_back(aBases[i % 10] + std::to_string(i / 10));
  return a;
}

std::vector<Value> Registros() {
  const std::vector<std::string> aNombres = NombresCampos();
  std::vector<Value> a;
  a.reserve(kRegistros);
  for (int r = 0; r < kRegistros; ++r) {
    Hash h;
    h.Reserve(kCampos);
    for (int i = 0; i < kCampos; ++i) {
      // Fields cycle by i % 4: accented text, a short reference, then two numbers; for example r =
      // 4, i = 2 gives 4 * 0.25 + 2 = 3.00.
      if (i % 4 == 0) {
        h.Set(aNombres[i], Value("Cami\xF3n " + std::to_string(r)));
      } else if (i % 4 == 1) {
        h.Set(aNombres[i], Value("ref" + std::to_string(r)));
      } else {
        h.Set(aNombres[i], Value::Num(r * 0.25 + i, 2));
      }
    }
    a.push_back(Value(h));
  }
  return a;
}

void BM_SendDetalle(benchmark::State& state) {
  const std::vector<Value> aRegistros = Registros();
  const Value cGrupo("lineas");
  double nBytesPorRegistro = 0.0;
  for (auto _ : state) {
    // Engine creation, template and job opening are paused, so only the sends are timed.
    state.PauseTiming();
    auto e = zr::TZREngine::New();
    e->Create();
    e->SetPlantillaContent(Value("{}"));
    e->OpenJob();
    // The baseline is read after OpenJob, so job setup bytes are not charged to the records.
    const long long nAntes = gBytesVivos.load();
    state.ResumeTiming();
    for (const Value& h : aRegistros) e->SendDetalle(cGrupo, h);
    state.PauseTiming();
    // Each iteration overwrites the figure, so the last iteration's bytes still held per record
    // are reported.
    nBytesPorRegistro = static_cast<double>(gBytesVivos.load() - nAntes) / kRegistros;
    benchmark::DoNotOptimize(e->aRegLine);
    // Ending and releasing the engine stay outside the timing.
    e->End();
    e.reset();
    state.ResumeTiming();
  }
  // Inverted iteration-invariant rate at 0.1 gives microseconds per record: 50 ms per iteration /
  // 0.1 = 0.5 µs.
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(kRegistros) * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["heap_bytes_per_row"] = nBytesPorRegistro;
}
// Three fixed iterations, since each builds a full job of 100,000 sends.
BENCHMARK(BM_SendDetalle)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
