// Tables: rendering one detail line, and whole jobs in page runs.
//
// BM_TableDetailLine renders a 6-cell detail line of text cells for one
// record (the record entered once per batch). Counters: "per_line" and
// "allocs_per_line" (operator new calls, counted by the replacement below).
//
// BM_TablePageRuns composes a table with one header line, a 5-cell detail
// line and a footer showing a SUM accumulator over N records, in page runs of
// 30 records that carry base, accumulators and continuations over, as the
// page-by-page generation does. Counters: "per_record",
// "cell_objects" (objects built over the whole job, one per distinct cell),
// "renders_per_cell_record" (each detail cell rendered once per record,
// although every detail line is probed for emptiness first) and
// "normalisations_per_run" (runs that normalised the sections again).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "tests/support/ContextoPrueba.h"

namespace {
// Counts operator new calls, not bytes; relaxed order is enough because only the total is read.
std::atomic<long> gAllocations{0};
}  // namespace

// Counts every allocation; the replacement pairs malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request asks malloc for 1 byte, so a non-null pointer is still returned.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// No header is added, so the pointer from new goes straight to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zr {

// Renders only the first detail line through RenderSectionLines, outside any page loop.
class TTableTestPeer {
 public:
  static double RenderDetail(TTable& t, Array& items, Object* ctx, long k) {
    // A ContextoTabla is built on each call, so its construction is part of the timed loop.
    ContextoTabla c(ctx);
    TTable::LineList entries;
    // Requires Create to have filled hNormalizedSectionsCache; the entry pairs index 0 with the
    // hash of the first detail line.
    entries.push_back({0, t.hNormalizedSectionsCache.AsHash().Get("detail").AsHash().Get("aLines").AsArray()[0].AsHash()});
    return t.RenderSectionLines(items, "detail", entries, 0, 1.01, Value(), c, k);
  }
};

namespace {

Value H(std::initializer_list<std::pair<const char*, Value>> kv) {
  Hash h;
  for (const auto& [k, v] : kv) h.Set(k, v);
  return Value(h);
}

// A cell of the given width whose content is a TText that evaluates the formula.
Value TextCell(double width, const std::string& formula) {
  return H({{"nWidth", Value::Num(width, 1)},
            {"hContent", H({{"cType", Value("TText")}, {"hObject", H({{"cText", Value(formula)}})}})}});
}

Value LineOf(std::initializer_list<Value> cells, double height, bool ignoreEmpty = false) {
  Array a;
  for (const auto& c : cells) a.Add(c);
  return H({{"nHeight", Value::Num(height, 1)}, {"aCells", Value(a)}, {"lIgnoreEmpty", Value(ignoreEmpty)}});
}

Value Section(Value line) {
  Array a;
  a.Add(std::move(line));
  return H({{"aLines", Value(a)}});
}

// Field values cycle with i. For example, record 1234 gets CODIGO "C234", TEXTO "Articulo 34",
// CANTIDAD 2, PRECIO 34.25 and IMPORTE 44.5.
Array Records(long n) {
  Array a;
  a.Reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    Hash r;
    r.Set("LINEAS.CODIGO", Value("C" + std::to_string(i % 1000)));
    r.Set("LINEAS.TEXTO", Value("Articulo " + std::to_string(i % 50)));
    r.Set("LINEAS.CANTIDAD", Value(static_cast<std::int64_t>(i % 7)));
    r.Set("LINEAS.PRECIO", Value::Num(static_cast<double>(i % 100) + 0.25, 2));
    r.Set("LINEAS.IMPORTE", Value::Num(static_cast<double>(i % 70) + 0.5, 2));
    r.Set("LINEAS.NOTA", Value("n"));
    a.Add(Value(r));
  }
  return a;
}

void BM_TableDetailLine(benchmark::State& state) {
  prueba::Entorno e;
  TContextoEjecucion& c = e.Creado();
  auto t = TTable::New();
  t->Load(H({{"cId", Value("T")},
             {"nWidth", Value(120)},
             {"hSections",
              H({{"detail", Section(LineOf({TextCell(20, "LINEAS.CODIGO"), TextCell(20, "LINEAS.TEXTO"),
                                            TextCell(20, "LINEAS.CANTIDAD"), TextCell(20, "LINEAS.PRECIO"),
                                            TextCell(20, "LINEAS.IMPORTE"), TextCell(20, "LINEAS.NOTA")},
                                           5))}})}}));
  t->Create();
  const Array records = Records(1);
  // The record is entered once before the loop and left after it, so entering and leaving the
  // record is not timed.
  c.PushRegistroDetalle(records[0], Value(0), Value(1), Value(), Value());
  long k = 0;
  Array items;
  // allocs_per_line starts counting after this first call, so the cost of building the cell
  // objects is excluded.
  TTableTestPeer::RenderDetail(*t, items, &c, k++);  // builds the cell objects
  const long before = gAllocations.load();
  for (auto _ : state) {
    // Resetting items keeps the array from growing across iterations; any allocations from this
    // reset are counted too.
    items = Array();
    TTableTestPeer::RenderDetail(*t, items, &c, k++);
    benchmark::DoNotOptimize(items);
  }
  const long allocs = gAllocations.load() - before;
  c.PopRegistroDetalle();
  // kIsRate with kInvert turns lines per second into time per line.
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_line"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TableDetailLine);

// The detail cell "LINEAS.IMPORTE + CUENTA() * 0" keeps the value of IMPORTE, since the CUENTA()
// term is multiplied by 0; e.oLibreria->nCuenta is what gets read as the render count.
void BM_TablePageRuns(benchmark::State& state) {
  const long n = state.range(0);
  const Array records = Records(n);
  const Value entry = H(
      {{"cId", Value("T")},
       {"nWidth", Value(100)},
       {"nHeight", Value(100)},
       {"hSections",
        H({{"header", Section(LineOf({TextCell(100, "\"Listado\"")}, 5))},
           {"detail", Section(LineOf({TextCell(20, "LINEAS.CODIGO"), TextCell(20, "LINEAS.TEXTO"),
                                      TextCell(20, "LINEAS.CANTIDAD"), TextCell(20, "LINEAS.PRECIO"),
                                      TextCell(20, "LINEAS.IMPORTE + CUENTA() * 0")},
                                     3, true))},
           {"footer", Section(LineOf({TextCell(100, "SUM.TOTAL")}, 5))}})}});
  double runs = 0;
  double normalisations = 0;
  double objects = 0;
  double renders = 0;
  for (auto _ : state) {
    auto t = TTable::New();
    t->Load(entry);
    t->Create();
    prueba::Entorno e;
    // Resetting the count per job means the total read after the loop covers only this job.
    e.oLibreria->nCuenta = 0;
    long base = 0;
    Hash acc;
    Hash cont;
    // Each pass is one page run. It starts at base and carries over the previous run's
    // accumulators and continuations, until all n records are consumed.
    while (base < n) {
      Hash options;
      // TOTAL is accumulated over LINEAS.IMPORTE, and the footer shows it as SUM.TOTAL.
      options.Set("hAcumVars", H({{"TOTAL", prueba::Def("LINEAS.IMPORTE")}}));
      options.Set("nRegistroBase", Value(static_cast<std::int64_t>(base)));
      options.Set("nTotalRegistrosRuntime", Value(static_cast<std::int64_t>(n)));
      options.Set("aRegistrosDetalleRuntime", Value(records));
      options.Set("lRegistrosDetalleGlobalRuntime", Value(true));
      options.Set("hAcumuladoresIniciales", Value(acc));
      options.Set("hContinuacionesTabla", Value(cont));
      // The first run has an empty acc, so the accumulators are reset; later runs keep the values
      // carried in.
      options.Set("lOmitirResetInicialAcumuladores", Value(!acc.Empty()));
      e.oContexto->SetOpciones(Value(options));
      // The context is created after SetOpciones, so it takes this run's options.
      TContextoEjecucion& c = *e.oContexto->Create();
      // If the normalised sections hash has a different identity after rendering, the sections
      // were normalised again.
      const void* sections = t->hNormalizedSectionsCache.AsHash().Identity();
      benchmark::DoNotOptimize(t->GenerarRenderizable(&c));
      if (t->hNormalizedSectionsCache.AsHash().Identity() != sections) normalisations += 1;
      const long consumed = c.GetRegistrosDetalleConsumidosRuntime();
      // Cloning gives the next run its own copy of the accumulators, separate from this context.
      acc = c.GetAcumuladores().Clone();
      cont = c.GetContinuacionesTabla();
      runs += 1;
      // Stopping when a run consumes nothing keeps the loop from repeating the same base forever.
      if (consumed <= 0) break;
      base += consumed;
    }
    objects += static_cast<double>(t->hCellObjectCache.Len());
    renders += static_cast<double>(e.oLibreria->nCuenta);
    t->End();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(n) * iterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cell_objects"] = objects / iterations;
  // Renders are divided by iterations times n; for example, nCuenta 1000 over one iteration of
  // 1000 records gives 1.0.
  state.counters["renders_per_cell_record"] = renders / (iterations * static_cast<double>(n));
  state.counters["normalisations_per_run"] = normalisations / runs;
  // Records per page run; for example, 1000 records over 40 runs gives 25.
  state.counters["records_per_run"] = static_cast<double>(n) * iterations / runs;
}
BENCHMARK(BM_TablePageRuns)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
