// The end-to-end benchmark: one program that reports what a user of the
// engine sees as a whole.
//
// - Job/<records>/<totalpages>: whole jobs through the facade on the
//   acceptance program's one-table template (80 x 30 mm, seven detail lines
//   a page) over 1,000 to 1,000,000 detail records, without (0) and with (1)
//   a TOTALPAGES() footer, and (2) with that footer and a detail line shown
//   on the condition TOTALPAGES() > 0, which takes the two passes (1,000 to
//   100,000 records). Counters: records per second, us per record, heap
//   allocations per record and the peak heap beyond the input (counting
//   allocator, also per record), pages, and the page files
//   left in the temporary folder after End (the program runs with a private
//   temporary folder, so other programs' files do not count).
// - GroupedJob/<records>: a whole job over records in groups of 20, each
//   group with a header, its detail lines and a footer showing its running
//   total, under a page footer 'Pagina ' + PAGE() + ' de ' + TOTALPAGES():
//   the single pass whose page texts are refreshed once the count is known,
//   spooled from the first page. Same counters as Job; both are labelled
//   with the facade's mode.
// - Formula/<n>: the five report formulas beside the same five in Lua (see
//   formulas_lua_bench.cpp, which this program includes whole).
// - CsvExport and PlainCWriter: 1,000,000 rows exported to CSV by the exporter,
//   and the same bytes written by a plain C loop over the same cells; both
//   report bytes_per_second and the C writer checks its file equals ours.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "bench/formulas_lua_bench.cpp"
#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "exporters/TExportCSV.h"
#include "tests/support/IrFixtures.cpp"
#include "tests/support/TrabajoAceptacion.cpp"

namespace {

// Heap bytes live and their high-water mark, counted only while a job runs
// so the other benchmarks pay no atomic per allocation. Each block carries
// its size and whether it was counted, so a block freed later is taken off
// only when it was put on.
std::atomic<bool> gCounting{false};
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
std::atomic<long long> gAllocations{0};

void Count(long long n) {
  const long long now = gLive.fetch_add(n, std::memory_order_relaxed) + n;
  long long peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

struct BlockHeader {
  std::size_t n;
  bool counted;
};
static_assert(sizeof(BlockHeader) <= 16);

// A private temporary folder for the whole run (page files, CSV files).
struct PrivateTempFolder {
  std::string cPath;
  PrivateTempFolder() {
    std::string t = "/tmp/zr_endtoend_XXXXXX";
    if (::mkdtemp(t.data()) != nullptr) {
      cPath = t;
      ::setenv("TMPDIR", cPath.c_str(), 1);
    }
  }
  ~PrivateTempFolder() {
    if (!cPath.empty()) ::rmdir(cPath.c_str());  // kept when something was left in it
  }
} gTempFolder;

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  const bool counted = gCounting.load(std::memory_order_relaxed);
  *static_cast<BlockHeader*>(p) = BlockHeader{n, counted};
  if (counted) {
    Count(static_cast<long long>(n));
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  const BlockHeader h = *reinterpret_cast<BlockHeader*>(base);
  if (h.counted) Count(-static_cast<long long>(h.n));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace zr {
namespace {

// The acceptance program's template, with a page footer that calls
// TOTALPAGES() when nTotalPages is 1 or more, and with its detail line shown
// on a condition that reads the page count when it is 2.
std::string Template(std::int64_t nTotalPages) {
  Hash h = SEMANTICTEMPLATE();
  if (nTotalPages >= 2) {
    const Hash hTable = h.Get("aObjects").AsArray()[0].AsHash();
    Hash hLine = hTable.Get("hSections").AsHash().Get("detail").AsHash().Get("aLines").AsArray()[0].AsHash();
    hLine.Set("cConditionFormula", "TOTALPAGES() > 0");
  }
  if (nTotalPages >= 1) {
    Hash hFooter;
    hFooter.Set("cType", "TText");
    hFooter.Set("cId", "pie");
    hFooter.Set("cText", "'Pagina ' + STR(PAGE()) + ' de ' + STR(TOTALPAGES())");
    hFooter.Set("nTop", 28);
    hFooter.Set("nLeft", 2);
    hFooter.Set("nWidth", 60);
    hFooter.Set("nHeight", 2);
    h.Get("aObjects").AsArray().Add(Value(hFooter));
  }
  return JsonWrite(Value(h));
}

int PageFiles() {
  int n = 0;
  if (DIR* d = ::opendir(TempFolder().c_str())) {
    while (dirent* e = ::readdir(d)) n += std::string(e->d_name).starts_with("zrb_ir_");
    ::closedir(d);
  }
  return n;
}

// A table grouped by LINEAS.GRUPO with the running total TOTAL of
// LINEAS.IMPORTE reset by each group footer, under a page footer that shows
// the page count.
std::string GroupedTemplate() {
  return R"json({"cType": "TDocument", "cFormatVersion": "1.0", "nPaperWidth": 80, "nPaperHeight": 70,
    "hAcumVars": {"TOTAL": {"tipo": "N", "formula": "LINEAS.IMPORTE"}},
    "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 2.0, "nTop": 2.0, "nWidth": 76.0, "nHeight": 58.0,
     "hGroup": {"cBreakExpression": "LINEAS.GRUPO"},
     "hSections": {"header": {"aLines": []}, "footer": {"aLines": []},
       "groupHeader": {"aLines": [{"nHeight": 3.0, "aCells": [{"nWidth": 76.0,
          "hContent": {"cType": "TText", "hObject": {"cText": "'Grupo ' + LINEAS.GRUPO"}}}]}]},
       "detail": {"aLines": [{"nHeight": 3.0, "aCells": [{"nWidth": 76.0,
          "hContent": {"cType": "TText", "hObject": {"cText": "LINEAS.TEXTO"}}}]}]},
       "groupFooter": {"aLines": [{"nHeight": 3.0, "aResetAcumuladores": ["TOTAL"], "aCells": [{"nWidth": 76.0,
          "hContent": {"cType": "TText", "hObject": {"cText": "'Total ' + SUM.TOTAL"}}}]}]}}},
    {"cType": "TText", "cId": "pie", "cText": "'Pagina ' + PAGE() + ' de ' + TOTALPAGES()", "nTop": 66,
     "nLeft": 2, "nWidth": 60, "nHeight": 3}]})json";
}

// lGroups: the records also carry GRUPO (20 records a group) and IMPORTE.
void RunJobs(benchmark::State& state, const std::string& cTemplate, bool lGroups) {
  const auto n = state.range(0);
  const int nFilesBefore = PageFiles();
  double nPeakBeyondInput = 0;
  double nInput = 0;
  std::int64_t nPages = 0;
  double nSeconds = 0;
  double nAllocations = 0;
  std::string cMode;
  for (auto _ : state) {
    state.PauseTiming();
    gLive.store(0);
    gCounting.store(true);
    auto o = TZREngine::New();
    o->Create();
    o->SetEncodingWIN();
    o->SetPlantillaContent(cTemplate);
    o->OpenJob();
    Hash hRow;
    for (std::int64_t k = 1; k <= n; ++k) {
      hRow.Set("TEXTO", "Linea " + WholeNumberText(static_cast<double>(k)));
      if (lGroups) {
        hRow.Set("GRUPO", "G" + WholeNumberText(static_cast<double>((k - 1) / 20)));
        hRow.Set("IMPORTE", Value(static_cast<std::int64_t>(k % 100)));
      }
      o->SendDetalle("LINEAS", Value(hRow));
    }
    const long long nLiveInput = gLive.load();
    gPeak.store(nLiveInput);
    gAllocations.store(0);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto oDoc = o->RunEngine();
    nSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    nInput = static_cast<double>(nLiveInput);
    nPeakBeyondInput = static_cast<double>(gPeak.load() - nLiveInput);
    nPages = oDoc ? oDoc->TotalPaginas() : -1;
    nAllocations = static_cast<double>(gAllocations.load());
    cMode = o->GetPerformanceDiagnostics().Get("cMode").AsText();
    o->End();
    gCounting.store(false);
    state.ResumeTiming();
  }
  state.counters["records_per_s"] = static_cast<double>(n) / nSeconds;
  state.counters["us_per_record"] = nSeconds * 1e6 / static_cast<double>(n);
  state.counters["allocs_per_record"] = nAllocations / static_cast<double>(n);
  state.counters["input_MiB"] = nInput / (1024.0 * 1024.0);
  state.counters["peak_MiB_beyond_input"] = nPeakBeyondInput / (1024.0 * 1024.0);
  // What the job keeps per record once pages go to disk (the record list
  // the page runs share, the exportable table's rows, one page reference
  // per page): constant when memory grows with the data alone.
  state.counters["peak_B_per_record"] = nPeakBeyondInput / static_cast<double>(n);
  state.counters["pages"] = static_cast<double>(nPages);
  state.counters["files_left"] = PageFiles() - nFilesBefore;
  state.SetLabel(cMode);
}

void BM_Job(benchmark::State& state) { RunJobs(state, Template(state.range(1)), false); }
void BM_GroupedJob(benchmark::State& state) { RunJobs(state, GroupedTemplate(), true); }
BENCHMARK(BM_Job)
    ->ArgNames({"records", "totalpages"})
    ->ArgsProduct({{1000, 20000, 100000, 1000000}, {0, 1}})
    ->Args({1000, 2})
    ->Args({20000, 2})
    ->Args({100000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedJob)->ArgNames({"records"})->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- CSV export of 1,000,000 rows

constexpr std::int64_t kCsvRows = 1000000;

const Value& CsvTable() {
  static const Value ir(LARGEIR(kCsvRows));
  return ir;
}

std::string CsvFile(const char* cName) { return TempFolder() + cName; }

void BM_CsvExport(benchmark::State& state) {
  const Value& ir = CsvTable();
  const std::string cFile = CsvFile("endtoend_export.csv");
  auto exporter = TExportCSV::New();
  exporter->Create();
  exporter->lOverwrite = true;
  for (auto _ : state) {
    if (!exporter->ExportTable(ir, "large", cFile)) {
      state.SkipWithError(exporter->GetLastError().c_str());
      break;
    }
  }
  exporter->End();
  std::error_code ec;
  const auto nSize = std::filesystem::file_size(cFile, ec);
  const std::int64_t nBytes = ec ? 0 : static_cast<std::int64_t>(nSize);
  state.SetBytesProcessed(nBytes * static_cast<std::int64_t>(state.iterations()));
  state.counters["file_MB"] = static_cast<double>(nBytes) / 1e6;
  // The file stays for the plain writer's comparison.
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

// Unsigned whole number to decimal digits, as a C writer would.
char* PutDigits(char* p, unsigned long v) {
  char tmp[24];
  int k = 0;
  do {
    tmp[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) *p++ = tmp[--k];
  return p;
}

// Writes "Id;Texto;Importe" and each row "k;Registro k;k/10 with two decimals
// and a comma" with CR LF endings through one buffered FILE*.
bool PlainCWrite(const char* cPath, std::int64_t nRows) {
  std::FILE* f = std::fopen(cPath, "wb");
  if (f == nullptr) return false;
  static char buffer[1 << 16];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  std::fputs("Id;Texto;Importe\r\n", f);
  char line[128];
  for (std::int64_t k = 1; k <= nRows; ++k) {
    char* p = line;
    const auto u = static_cast<unsigned long>(k);
    p = PutDigits(p, u);
    *p++ = ';';
    std::memcpy(p, "Registro ", 9);
    p = PutDigits(p + 9, u);
    *p++ = ';';
    p = PutDigits(p, u / 10);
    *p++ = ',';
    *p++ = static_cast<char>('0' + u % 10);
    *p++ = '0';
    *p++ = '\r';
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
  }
  return std::fclose(f) == 0;
}

void BM_PlainCWriter(benchmark::State& state) {
  const std::string cFile = CsvFile("endtoend_plain.csv");
  for (auto _ : state) {
    if (!PlainCWrite(cFile.c_str(), kCsvRows)) {
      state.SkipWithError("the plain writer could not write its file");
      break;
    }
  }
  const std::string cOurs = ReadFile(CsvFile("endtoend_export.csv"));
  const std::string cPlain = ReadFile(cFile);
  if (!cOurs.empty() && cOurs != cPlain) state.SkipWithError("the plain writer's bytes differ from the exporter's");
  state.SetBytesProcessed(static_cast<std::int64_t>(cPlain.size()) * static_cast<std::int64_t>(state.iterations()));
  state.counters["file_MB"] = static_cast<double>(cPlain.size()) / 1e6;
  DeleteFile(cFile);
  DeleteFile(CsvFile("endtoend_export.csv"));
}
BENCHMARK(BM_PlainCWriter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
