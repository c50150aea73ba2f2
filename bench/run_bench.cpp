// Whole jobs through the facade: the acceptance program's one-table template
// (80 x 30 mm) over 1,000 to 1,000,000 detail records, with and without a
// TOTALPAGES() footer. Reports us per record, peak heap beyond the input
// (counting allocator) and the page files left after End.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace {

// Running total of bytes requested through the replacement operator new below, minus the bytes it
// has released. gPeak holds the highest total reached since it was last stored, and BM_Job sets it
// to the live total just before RunEngine.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void Count(long long n) {
  // fetch_add returns the total from before the add, so adding n gives the total this call
  // produced.
  const long long now = gLive.fetch_add(n) + n;
  long long peak = gPeak.load();
  // compare_exchange_weak reloads peak when it fails, so the loop ends once this total is stored
  // or another thread has stored one at least as large; a weak exchange can also fail spuriously,
  // which is why it loops.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  // The 16 extra bytes hold the requested size in front of the block handed out, and the 16-byte
  // offset keeps that block on a 16-byte boundary whenever malloc's is.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  Count(static_cast<long long>(n));
  return static_cast<char*>(p) + 16;
}
// The size is read back from the header 16 bytes before p, so each delete subtracts exactly what
// its new added; p must come from the operator new above.
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  Count(-static_cast<long long>(*reinterpret_cast<std::size_t*>(base)));
  std::free(base);
}
// The size the caller passes is not used, because the header already holds the size that was
// counted.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace zr {
namespace {

Hash H2(std::string_view k1, Value v1, std::string_view k2, Value v2) {
  Hash h;
  h.Set(k1, std::move(v1));
  h.Set(k2, std::move(v2));
  return h;
}

// One 3 mm line holding a single 76 mm text cell whose cText is a formula: "'Descripcion'" is a
// string literal and "LINEAS.TEXTO" reads the detail field.
Value Line(const std::string& cText) {
  Hash hObject;
  hObject.Set("cText", cText);
  Hash hCell = H2("nWidth", Value(Number{76.0, 1}), "hContent", Value(H2("cType", "TText", "hObject", Value(hObject))));
  Array aCells;
  aCells.Add(Value(hCell));
  return Value(H2("nHeight", Value(Number{3.0, 1}), "aCells", Value(aCells)));
}

// A nil line gives a section with an empty aLines, as in the footer and group sections.
Value Section(const Value& line) {
  Array a;
  if (!line.IsNil()) a.Add(line);
  Hash h;
  h.Set("aLines", Value(a));
  return Value(h);
}

// Paper is 80 x 30 with the table at 2,2 and 76 x 22. When lTotalPages is set, a text at top 25
// adds a formula that calls TOTALPAGES().
std::string Template(bool lTotalPages) {
  Hash hSections;
  hSections.Set("header", Section(Line("'Descripcion'")));
  hSections.Set("detail", Section(Line("LINEAS.TEXTO")));
  hSections.Set("footer", Section(Value()));
  hSections.Set("groupHeader", Section(Value()));
  hSections.Set("groupFooter", Section(Value()));
  Hash hTable;
  hTable.Set("cType", "TTable");
  hTable.Set("cId", "semantic_table");
  hTable.Set("nLeft", Value(Number{2.0, 1}));
  hTable.Set("nTop", Value(Number{2.0, 1}));
  hTable.Set("nWidth", Value(Number{76.0, 1}));
  hTable.Set("nHeight", Value(Number{22.0, 1}));
  hTable.Set("hSections", Value(hSections));
  Array aObjects;
  aObjects.Add(Value(hTable));
  if (lTotalPages) {
    Hash hFooter;
    hFooter.Set("cType", "TText");
    hFooter.Set("cId", "pie");
    hFooter.Set("cText", "'Pagina ' + STR(PAGE()) + ' de ' + STR(TOTALPAGES())");
    hFooter.Set("nTop", 25);
    hFooter.Set("nLeft", 2);
    hFooter.Set("nWidth", 60);
    hFooter.Set("nHeight", 4);
    aObjects.Add(Value(hFooter));
  }
  Hash h;
  h.Set("cType", "TDocument");
  h.Set("nPaperWidth", 80);
  h.Set("nPaperHeight", 30);
  h.Set("aObjects", Value(aObjects));
  return JsonWrite(Value(h));
}

// Counts entries in the temp folder whose names start with "zrb_ir_"; adding the bool adds 1 per
// match. The result is 0 if the folder cannot be opened.
int PageFiles() {
  int n = 0;
  if (DIR* d = ::opendir(TempFolder().c_str())) {
    while (dirent* e = ::readdir(d)) n += std::string(e->d_name).starts_with("zrb_ir_");
    ::closedir(d);
  }
  return n;
}

// Engine setup and the sending of n records run with timing paused, so the measured time covers
// only RunEngine.
void BM_Job(benchmark::State& state) {
  const auto n = state.range(0);
  const bool lTotalPages = state.range(1) != 0;
  const std::string cTemplate = Template(lTotalPages);
  const int nFilesBefore = PageFiles();
  double nPeakBeyondInput = 0;
  std::int64_t nPages = 0;
  double nSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto o = TZREngine::New();
    o->Create();
    o->SetEncodingUTF8();
    o->SetPlantillaContent(cTemplate);
    o->OpenJob();
    Hash hRow;
    // hRow is reused across records, and Set replaces TEXTO each time; for example, k = 1 gives
    // "Linea 1".
    for (std::int64_t k = 1; k <= n; ++k) {
      hRow.Set("TEXTO", "Linea " + WholeNumberText(static_cast<double>(k)));
      o->SendDetalle("LINEAS", Value(hRow));
    }
    // The peak is reset to the live total after the records are loaded, so the counter measures
    // only what RunEngine adds on top of the input.
    const long long nInput = gLive.load();
    gPeak.store(nInput);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto oDoc = o->RunEngine();
    // us_per_record comes from this time, computed as nSeconds * 1e6 / n; for example, 2 s over
    // 1,000,000 records gives 2.
    nSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    nPeakBeyondInput = static_cast<double>(gPeak.load() - nInput);
    // The page count is -1 when RunEngine returns no document.
    nPages = oDoc ? oDoc->TotalPaginas() : -1;
    o->End();
    state.ResumeTiming();
  }
  state.counters["us_per_record"] = nSeconds * 1e6 / static_cast<double>(n);
  state.counters["peak_MiB_beyond_input"] = nPeakBeyondInput / (1024.0 * 1024.0);
  state.counters["pages"] = static_cast<double>(nPages);
  // Subtracting the count taken before the run leaves out files that were already in the folder.
  state.counters["files_left"] = PageFiles() - nFilesBefore;
}
// The product gives 8 runs: each record count with the footer off (0) and on (1).
BENCHMARK(BM_Job)
    ->ArgsProduct({{1000, 20000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
