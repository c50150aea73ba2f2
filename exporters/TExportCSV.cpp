// TExportCSV.cpp - lifecycle, finding tables, the two exports, file names and
// the one-call export functions.
#include "exporters/TExportCSV.h"

#include <algorithm>

#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Assumed encoding of the table being written until WriteTable reads that table's own "cEncoding".
constexpr std::string_view kDefaultEncoding = "WINDOWS-1252";

// A value is blank when it is not text at all or when its text passes IsBlankText, so a nil or
// numeric id or file name takes the blank branch.
bool IsBlankValueText(const Value& v) { return !v.IsText() || IsBlankText(v.AsText()); }

// A folder counts as taken too, because a folder of that name would block the final rename over
// it.
bool PathTaken(const std::string& cPath) { return FileExists(cPath) || DirectoryExists(cPath); }

// The "_2", "_3" suffixes go through the engine's whole-number text by way of a double.
std::string WholeText(std::int64_t n) { return WholeNumberText(static_cast<double>(n)); }

}  // namespace

// ------------------------------------------------------------------ lifecycle

std::shared_ptr<TExportCSV> TExportCSV::New() {
  // The constructor has already run Init, and running it again here gives the same state, since
  // Init only assigns defaults.
  auto exporter = std::make_shared<TExportCSV>();
  exporter->Init();
  return exporter;
}

TExportCSV::TExportCSV() { Init(); }
TExportCSV::~TExportCSV() = default;

// Restores settings and results together, unlike ResetResults, which keeps the settings: a
// semicolon separator, a comma decimal symbol, day-first dates and "SI"/"NO" for logicals.
TExportCSV& TExportCSV::Init() {
  cSeparator = ";";
  cDecimalSymbol = ",";
  cDateFormat = "DD/MM/YYYY";
  cDateTimeFormat = "DD/MM/YYYY HH:MM:SS";
  cTrueValue = "SI";
  cFalseValue = "NO";
  lUtf8Bom = false;
  lIncludeHeaders = true;
  lAlwaysQuote = false;
  lIncludeGroupHeaders = false;
  lIncludeGroupFooters = false;
  lIncludeTotals = false;
  lOverwrite = false;
  bProgressCallback = Value();
  cLastError.clear();
  aAvisos = Array();
  aOutputFiles = Array();
  lCanceled = false;
  cCurrentInputEncoding = std::string(kDefaultEncoding);
  return *this;
}

// Does no work and returns the object, so a call can follow New directly.
TExportCSV* TExportCSV::Create() { return this; }

// Drops the callback and the result arrays but keeps cLastError and every setting.
void TExportCSV::End() {
  bProgressCallback = Value();
  aAvisos = Array();
  aOutputFiles = Array();
}

TExportCSV& TExportCSV::SetProgressCallback(const Value& bCallback) {
  if (bCallback.IsNil() || bCallback.IsCallable()) bProgressCallback = bCallback;
  return *this;
}

void TExportCSV::ResetResults() {
  cLastError.clear();
  aAvisos = Array();
  aOutputFiles = Array();
  lCanceled = false;
}

// Stores the message and returns false, so `return Fail(...)` ends a method with a failure in one
// statement.
bool TExportCSV::Fail(std::string cMessage) {
  cLastError = std::move(cMessage);
  return false;
}

Value TExportCSV::HGet(const Value& h, std::string_view key, const Value& def) {
  return zr::HGet(h, key, def);
}

// ------------------------------------------------------------------ tables

Array TExportCSV::GetTables(const Value& xSource) {
  // An object is asked for its tables only when it answers "GetDataTables". A null reference, an
  // object without that method, or a non-array result gives an empty array, and the hash keys are
  // never tried for objects.
  if (xSource.IsObject()) {
    const ObjectRef& oSource = xSource.AsObject();
    if (oSource && oSource->RespondsTo("GetDataTables")) {
      Value aResult = oSource->Send("GetDataTables", {});
      if (const Array* a = aResult.ArrayIf()) return *a;
    }
    return Array();
  }
  if (const Hash* h = xSource.HashIf()) {
    // "aDataTables" is tried before "tablasDatos"; a key holding anything but an array is skipped
    // and the next key is tried.
    for (std::string_view cKey : {"aDataTables", "tablasDatos"}) {
      const Value* v = h->Find(cKey);
      if (v && v->IsArray()) return v->AsArray();
    }
  }
  return Array();
}

Value TExportCSV::FindTable(const Value& aTables, const Value& cId) {
  const Array* a = aTables.ArrayIf();
  if (!a) return Value();
  // With exactly one table, a blank id returns it without looking at its "cId", even if it is not
  // a hash. With more tables, an id of "" matches the first hash without a "cId", because HGet
  // falls back to "".
  if (IsBlankValueText(cId) && a->Len() == 1) return (*a)[0];
  for (const Value& hTable : *a) {
    if (!hTable.IsHash()) continue;
    Value cTableId = HGet(hTable, "cId", Value(""));
    // Two texts compare byte for byte; every other pairing is left to Identical.
    bool lSame = cTableId.IsText() && cId.IsText() ? cTableId.AsText() == cId.AsText()
                                                   : Identical(cTableId, cId);
    if (lSame) return hTable;
  }
  return Value();
}

// ------------------------------------------------------------------ exports

bool TExportCSV::ExportTable(const Value& xSource, const Value& cTableId, const Value& cFile) {
  // The lookup runs before ResetResults; neither GetTables nor FindTable touches the results.
  Value hTable = FindTable(Value(GetTables(xSource)), cTableId);
  ResetResults();
  if (hTable.IsNil()) return Fail("No existe una tabla exportable con el identificador indicado.");
  if (IsBlankValueText(cFile)) return Fail("No se ha indicado el archivo CSV.");
  const std::string& cPath = cFile.AsText();
  // Only an existing file stops the export here. With lOverwrite that file is replaced only after
  // the whole table has been written.
  if (FileExists(cPath) && !lOverwrite)
    return Fail("El archivo CSV ya existe y no se ha autorizado su sustitucion.");
  // A single export reports itself to the progress callback as table 1 of 1.
  return WriteTable(hTable, cPath, 1, 1);
}

bool TExportCSV::ExportAllTables(const Value& xSource, const Value& cDirectory,
                                 const Value& cPrefix) {
  Array aTables = GetTables(xSource);
  const std::int64_t nTables = static_cast<std::int64_t>(aTables.Len());
  ResetResults();
  if (nTables == 0) return Fail("El informe no contiene tablas exportables.");
  if (IsBlankValueText(cDirectory) || !DirectoryExists(cDirectory.AsText()))
    return Fail("El directorio de destino no existe.");
  // A blank or non-text prefix becomes "informe". For example, "  Mi  informe " is trimmed and its
  // blank run collapsed, giving "Mi_informe".
  const std::string cPrefixSafe =
      SafeFileName(IsBlankValueText(cPrefix) ? Value("informe") : cPrefix);
  std::string cFolder = cDirectory.AsText();
  // The separator is added only when the folder does not already end in one, so "out" and "out/"
  // give the same paths.
  if (cFolder.back() != '/' && cFolder.back() != '\\') cFolder += kPathSeparator;

  // Paths written by this export: two tables whose safe names coincide must
  // not share one file even when overwriting is allowed.
  std::vector<std::string> aUsed;
  for (std::int64_t k = 1; k <= nTables; ++k) {
    // Copied: a progress callback may change the source's array meanwhile.
    Value hTable = k <= static_cast<std::int64_t>(aTables.Len())
                       ? aTables[static_cast<std::size_t>(k - 1)]
                       : Value();
    // The file name falls back from "cName" to "cId" to "tabla".
    Value cName = HGet(hTable, "cName", HGet(hTable, "cId", Value("tabla")));
    std::string cPath = cFolder + cPrefixSafe + "_" + SafeFileName(cName) + ".csv";
    // With lOverwrite the disk is not consulted, but aUsed still separates this run's tables. Two
    // tables named "Ventas" under the prefix "informe" give "informe_Ventas.csv" and
    // "informe_Ventas_2.csv".
    cPath = FreeFileName(cPath, !lOverwrite, aUsed);
    aUsed.push_back(cPath);
    // Stops at the first failure; files written for earlier tables stay on disk and stay listed in
    // aOutputFiles.
    if (!WriteTable(hTable, cPath, k, nTables)) return false;
  }
  return true;
}

// ------------------------------------------------------------------ file names

std::string TExportCSV::SafeFileName(const Value& cName) {
  // Any non-text name starts out empty and so ends as "tabla".
  std::string cSafe = cName.IsText() ? std::string(Trim(cName.AsText())) : std::string();
  for (char& c : cSafe) {
    const auto b = static_cast<unsigned char>(c);
    // NUL as well: it would silently cut the path short at the system call.
    if (b < 32 || std::string_view("<>:/\\|?*\"").find(c) != std::string_view::npos) c = '_';
  }
  // Runs of blanks shrink to one blank, which then becomes "_".
  std::string cOut;
  cOut.reserve(cSafe.size());
  for (char c : cSafe) {
    // Control characters have already become "_" and do not count as blanks here. For example, "a
    // b" becomes "a b", then "a_b".
    if (c == ' ' && !cOut.empty() && cOut.back() == ' ') continue;
    cOut.push_back(c);
  }
  std::replace(cOut.begin(), cOut.end(), ' ', '_');
  // Only a name that is empty after trimming gives "tabla"; a name made only of forbidden
  // characters gives underscores.
  if (cOut.empty()) return "tabla";
  return cOut;
}

std::string TExportCSV::AvailableFileName(const std::string& cPath) {
  return FreeFileName(cPath, true, {});
}

std::string TExportCSV::FreeFileName(const std::string& cPath, bool lCheckDisk,
                                     const std::vector<std::string>& aTaken) {
  auto lFree = [&](const std::string& cCandidate) {
    if (lCheckDisk && PathTaken(cCandidate)) return false;
    return std::find(aTaken.begin(), aTaken.end(), cCandidate) == aTaken.end();
  };
  if (lFree(cPath)) return cPath;
  // The number goes between the name and the extension, counting up from 2. The loop has no upper
  // bound and ends at the first free candidate.
  const std::string cStem = PathFolder(cPath) + PathName(cPath) + "_";
  const std::string cExtension = PathExtension(cPath);
  for (std::int64_t k = 2;; ++k) {
    std::string cCandidate = cStem + WholeText(k) + cExtension;
    if (lFree(cCandidate)) return cCandidate;
  }
}

// ------------------------------------------------------------------ one-call exports

namespace {

// Any non-text value, not only nil, takes the default.
std::string TextOr(const Value& v, std::string_view cDefault) {
  return v.IsText() ? v.AsText() : std::string(cDefault);
}
bool LogicalOr(const Value& v, bool lDefault) { return v.IsLogical() ? v.AsLogical() : lDefault; }

}  // namespace

bool ZRBRISDELEXPORTCSV(const Value& xSource, const Value& cFile, const Value& cTableId,
                        const Value& cSeparator, const Value& cDecimalSymbol,
                        const Value& cDateFormat, const Value& lIncludeHeaders,
                        const Value& lUtf8Bom) {
  auto oExporter = TExportCSV::New();
  oExporter->Create();
  oExporter->cSeparator = TextOr(cSeparator, ";");
  oExporter->cDecimalSymbol = TextOr(cDecimalSymbol, ",");
  oExporter->cDateFormat = TextOr(cDateFormat, "DD/MM/YYYY");
  oExporter->lIncludeHeaders = LogicalOr(lIncludeHeaders, true);
  oExporter->lUtf8Bom = LogicalOr(lUtf8Bom, false);
  // A nil table id becomes "", so a source with a single table exports it. lOverwrite stays false,
  // so an existing file makes the call fail.
  bool lOk = oExporter->ExportTable(xSource, cTableId.IsNil() ? Value("") : cTableId, cFile);
  oExporter->End();
  return lOk;
}

bool ZRBRISDELEXPORTALLTABLESCSV(const Value& xSource, const Value& cDirectory,
                                 const Value& cPrefix) {
  auto oExporter = TExportCSV::New();
  oExporter->Create();
  bool lOk =
      oExporter->ExportAllTables(xSource, cDirectory, cPrefix.IsNil() ? Value("informe") : cPrefix);
  oExporter->End();
  return lOk;
}

}  // namespace zr
