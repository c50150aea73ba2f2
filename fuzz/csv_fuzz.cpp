// The CSV exporter on random exportable tables with random settings, writing
// into a temporary folder of its own: every export either succeeds or says
// why, and every file it reports lies inside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzValues.h"
#include "exporters/TExportCSV.h"

namespace {

// Function-local static, so the folder set once in LLVMFuzzerInitialize is shared by every input,
// by RemoveFolder at exit and by Inside; it stays an empty path until Initialize assigns it.
std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

// Registered with atexit; the error_code overload reports failure in ec instead of throwing while
// the process exits.
void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

// One table hash with cId, cName, cEncoding, aColumns and aRows, mostly of the usual shape but
// with some entries swapped for a random value of any kind, so the exporter meets both well-formed
// and odd tables.
zr::Value RandomTable(FuzzedDataProvider& in) {
  using namespace zr;
  Hash table;
  table.Set("cId", Value(in.ConsumeRandomLengthString(8)));
  table.Set("cName", in.ConsumeBool() ? Value(in.ConsumeRandomLengthString(24)) : fuzz::RandomValue(in, 3));
  table.Set("cEncoding", Value(in.ConsumeBool() ? "UTF-8" : in.ConsumeRandomLengthString(8)));
  Array columns;
  const int nColumns = in.ConsumeIntegralInRange<int>(0, 5);
  for (int c = 0; c < nColumns; ++c) {
    Hash column;
    column.Set("cTitle", in.ConsumeBool() ? Value(in.ConsumeRandomLengthString(16)) : fuzz::RandomValue(in, 3));
    column.Set("cField", Value(in.ConsumeRandomLengthString(8)));
    columns.Add(Value(column));
  }
  // A draw of 1 to 15 keeps the column array and only 0 replaces it (1 in 16); the column hashes
  // have already consumed their bytes either way.
  table.Set("aColumns", in.ConsumeIntegralInRange<int>(0, 15) ? Value(columns) : fuzz::RandomValue(in, 2));
  Array rows;
  const int nRows = in.ConsumeIntegralInRange<int>(0, 8);
  // The loop also ends when the provider is exhausted, so a short input does not produce rows of
  // default values.
  for (int r = 0; r < nRows && in.remaining_bytes(); ++r) {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      rows.Add(fuzz::RandomValue(in, 2));
      continue;
    }
    Array row;
    // Cell counts run from 0 to one past the column count, so short, exact and overlong rows all
    // occur; with 2 columns a row has 0 to 3 cells.
    const int nCells = in.ConsumeIntegralInRange<int>(0, nColumns + 1);
    for (int c = 0; c < nCells; ++c) row.Add(fuzz::RandomValue(in, 2));
    rows.Add(Value(row));
  }
  table.Set("aRows", Value(rows));
  return Value(table);
}

// equivalent resolves both paths on disk, so another spelling of the same folder still passes;
// only direct children count, and any error (for example a parent that does not exist) leaves ec
// set and gives false.
bool Inside(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  std::error_code ec;
  return std::filesystem::equivalent(parent, Folder(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zr_csv_fuzz_XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the string's own buffer with a unique name and creates the
  // directory; if that fails no input can run, so the target aborts.
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr;
  FuzzedDataProvider in(data, size);
  auto e = TExportCSV::New();
  e->Create();
  e->cSeparator = in.ConsumeRandomLengthString(3);
  e->cDecimalSymbol = in.ConsumeRandomLengthString(2);
  e->cDateFormat = in.ConsumeRandomLengthString(12);
  e->cDateTimeFormat = in.ConsumeRandomLengthString(20);
  e->cTrueValue = in.ConsumeRandomLengthString(4);
  e->cFalseValue = in.ConsumeRandomLengthString(4);
  e->lUtf8Bom = in.ConsumeBool();
  e->lIncludeHeaders = in.ConsumeBool();
  e->lAlwaysQuote = in.ConsumeBool();
  e->lIncludeTotals = in.ConsumeBool();
  e->lOverwrite = in.ConsumeBool();
  const bool all = in.ConsumeBool();
  Array tables;
  const int nTables = in.ConsumeIntegralInRange<int>(1, 3);
  for (int t = 0; t < nTables; ++t) tables.Add(RandomTable(in));
  Hash source;
  source.Set("aDataTables", Value(tables));

  // All tables go to the folder with the prefix "t"; a single export goes to a fixed file inside
  // the same folder.
  const bool ok = all ? e->ExportAllTables(Value(source), Value(Folder().string()), Value("t"))
                      : e->ExportTable(Value(source), Value(""), Value((Folder() / "one.csv").string()));
  // A failed export must leave a message in GetLastError.
  if (!ok && e->GetLastError().empty()) {
    std::fprintf(stderr, "failed export without a message\n");
    std::abort();
  }
  for (const Value& file : e->GetOutputFiles()) {
    if (!file.IsText() || !Inside(file.AsText())) {
      std::fprintf(stderr, "export wrote outside its folder\n");
      std::abort();
    }
  }
  e->End();
  std::error_code ec;
  // Empties the folder, errors ignored, so every input starts from an empty folder whatever
  // lOverwrite was set to.
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) std::filesystem::remove(entry, ec);
  return 0;
}
