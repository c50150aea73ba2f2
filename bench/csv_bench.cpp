// csv_bench.cpp - CSV export throughput and memory on LARGEIR tables.
//
// Each iteration writes one LARGEIR table (20,000 or 1,000,000 rows) to a file
// in the temporary folder, with or without a progress callback after every
// row. Reported: bytes_per_second (of CSV written), the file size, the
// process's peak resident set, and how far that peak grew during the exports
// beyond what the input table itself had already taken (rss_growth_MB: the
// exporter's own memory, which must stay flat whatever the row count).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>

#include "engine/values/Platform.h"
#include "exporters/TExportCSV.h"
// The fixtures are shared with the unit tests and the acceptance program.
#include "tests/support/IrFixtures.cpp"

namespace {

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

const zr::Value& LargeIr(std::int64_t nRows) {
  static std::map<std::int64_t, zr::Value> cache;
  auto it = cache.find(nRows);
  if (it == cache.end()) it = cache.emplace(nRows, zr::Value(zr::LARGEIR(nRows))).first;
  return it->second;
}

void BM_ExportLargeIr(benchmark::State& state) {
  const std::int64_t nRows = state.range(0);
  const bool lCallback = state.range(1) != 0;
  const zr::Value& ir = LargeIr(nRows);
  const std::string cFile = zr::TempFolder() + "zr_csv_bench_large.csv";

  auto exporter = zr::TExportCSV::New();
  exporter->Create();
  exporter->lOverwrite = true;
  std::int64_t nLastRow = 0;
  if (lCallback) {
    exporter->SetProgressCallback(zr::Value::Fn([&nLastRow](std::span<const zr::Value> a) {
      nLastRow = static_cast<std::int64_t>(a[0].Num());
      return zr::Value(true);
    }));
  }

  const double nPeakBefore = PeakRssMB();
  std::int64_t nBytes = 0;
  for (auto _ : state) {
    if (!exporter->ExportTable(ir, "large", cFile)) {
      state.SkipWithError(exporter->GetLastError().c_str());
      break;
    }
    state.PauseTiming();
    nBytes = static_cast<std::int64_t>(std::filesystem::file_size(cFile));
    // Each iteration creates a new file rather than timing the release of
    // the previous one's pages.
    zr::DeleteFile(cFile);
    state.ResumeTiming();
  }
  const double nPeakAfter = PeakRssMB();
  state.SetBytesProcessed(nBytes * static_cast<std::int64_t>(state.iterations()));
  state.counters["file_MB"] = static_cast<double>(nBytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = nPeakAfter;
  state.counters["rss_growth_MB"] = nPeakAfter - nPeakBefore;
  if (lCallback) state.counters["last_row"] = static_cast<double>(nLastRow);
  exporter->End();
  zr::DeleteFile(cFile);
}

BENCHMARK(BM_ExportLargeIr)
    ->ArgNames({"rows", "callback"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
