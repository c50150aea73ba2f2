// TExportCSVWrite.cpp - writing one table: header row, data rows, encoding,
// progress and cancellation.
#include "exporters/TExportCSV.h"

#include <algorithm>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "exporters/TCSVFileWriter.h"

namespace zr {

namespace {

// Written first, before any header row, when lUtf8Bom is set.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Added once for each table that WriteTable starts while any group or totals flag is on, even when
// that table then fails for lack of columns. Three tables therefore give three notices.
constexpr std::string_view kGroupNotice =
    "Las cabeceras y pies de grupo y los totales no se incluyen porque el IR no dispone "
    "todavia de una estructura semantica fiable para ellos.";

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Array TExportCSV::TableColumns(const Value& hTable) {
  Value aColumns = HGet(hTable, "aColumns", Value());
  return aColumns.IsArray() ? aColumns.AsArray() : Array();
}

Array TExportCSV::TableRows(const Value& hTable) {
  Value aRows = HGet(hTable, "aRows", Value());
  return aRows.IsArray() ? aRows.AsArray() : Array();
}

bool TExportCSV::WriteTable(const Value& hTable, const std::string& cFile, std::int64_t nTable,
                            std::int64_t nTables) {
  const Array aColumns = TableColumns(hTable);
  const Array aRows = TableRows(hTable);
  Value cEncoding = HGet(hTable, "cEncoding", Value("WINDOWS-1252"));
  // For example, " utf-8 " becomes "UTF-8", which ToUtf8 passes through unchanged; any other name,
  // known or not, is read as Windows-1252.
  cCurrentInputEncoding =
      Upper(Trim(cEncoding.IsText() ? std::string_view(cEncoding.AsText()) : "WINDOWS-1252"));
  if (lIncludeGroupHeaders || lIncludeGroupFooters || lIncludeTotals) aAvisos.Add(Value(kGroupNotice));
  // Checked before the writer opens, so no temporary file is created for such a table.
  if (aColumns.Empty()) return Fail("La tabla no contiene columnas exportables.");

  TCSVFileWriter oFile;
  if (!oFile.Open(cFile)) return Fail("No se ha podido crear el archivo CSV: " + cFile);

  const std::size_t nColumns = aColumns.Len();
  bool lOk = true;
  if (lUtf8Bom) lOk = oFile.Write(kUtf8Bom);
  if (lOk && lIncludeHeaders) {
    std::vector<Value> aTitles;
    aTitles.reserve(nColumns);
    for (const Value& hColumn : aColumns)
      aTitles.push_back(HGet(hColumn, "cTitle", HGet(hColumn, "cField", Value(""))));
    lOk = WriteRow(oFile, aTitles);
  }

  const ArrayVec& vRows = aRows.Items();
  const std::int64_t nRows = static_cast<std::int64_t>(vRows.size());
  std::vector<Value> aPadded;
  for (std::int64_t nRow = 1; lOk && nRow <= nRows; ++nRow) {
    // The callback may shrink the rows array between two rows: read it anew.
    const auto nIndex = static_cast<std::size_t>(nRow - 1);
    const Array* aRow = nIndex < vRows.size() ? vRows[nIndex].ArrayIf() : nullptr;
    std::span<const Value> aValues;
    // A row longer than the column count is cut to its first nColumns values.
    if (aRow && aRow->Len() >= nColumns) {
      aValues = std::span<const Value>(aRow->Items().data(), nColumns);
    } else {
      // Missing values (a short row, or no array at all) are written as nil.
      aPadded.assign(nColumns, Value());
      // With three columns, the row {a} becomes {a, nil, nil}; nil formats as an empty field, so
      // the line reads "a;;".
      if (aRow) std::copy(aRow->begin(), aRow->end(), aPadded.begin());
      aValues = aPadded;
    }
    lOk = WriteRow(oFile, aValues);
    // The callback runs only after a row was written successfully.
    if (lOk && !NotifyProgress(nRow, nRows, nTable, nTables)) {
      lCanceled = true;
      cLastError = "Exportacion CSV cancelada.";
      lOk = false;
    }
  }

  // Only a rename failure names the file. A failed write or close leaves cLastError empty here,
  // and it gets the generic message below.
  if (lOk && !oFile.Commit()) {
    lOk = false;
    if (oFile.RenameFailed()) cLastError = "No se ha podido crear el archivo CSV: " + cFile;
  }
  if (!lOk) {
    // After a failed Commit the temporary file is already gone, so this matters for a failed write
    // or a cancellation, where Commit never ran.
    oFile.Discard();
    if (cLastError.empty()) cLastError = "Error al escribir el archivo CSV.";
    return false;
  }
  aOutputFiles.Add(Value(cFile));
  return true;
}

bool TExportCSV::WriteRow(TCSVFileWriter& oFile, std::span<const Value> aValues) {
  // Each field is EscapeField(FormatValue(value)); texts are escaped in place.
  cRowBuffer.clear();
  bool lFirst = true;
  for (const Value& x : aValues) {
    if (!lFirst) cRowBuffer += cSeparator;
    lFirst = false;
    // Text is escaped straight from the value; every other kind is formatted into cFieldBuffer
    // first.
    if (x.IsText()) {
      AppendEscaped(cRowBuffer, x.AsText());
    } else {
      cFieldBuffer.clear();
      AppendFormatted(cFieldBuffer, x);
      AppendEscaped(cRowBuffer, cFieldBuffer);
    }
  }
  cRowBuffer += kLineEnd;
  // Converting pure ASCII would give the same bytes back.
  if (IsAscii(cRowBuffer)) return oFile.Write(cRowBuffer);
  return oFile.Write(ToUtf8(cRowBuffer));
}

std::string TExportCSV::ToUtf8(std::string_view cRow) const {
  // Both spellings pass the row through unchanged; every other encoding name is converted from
  // Windows-1252.
  if (cCurrentInputEncoding == "UTF-8" || cCurrentInputEncoding == "UTF8") return std::string(cRow);
  return Cp1252ToUtf8(cRow);
}

bool TExportCSV::NotifyProgress(std::int64_t nRow, std::int64_t nRows, std::int64_t nTable,
                                std::int64_t nTables) {
  if (!bProgressCallback.IsCallable()) return true;
  // A copy keeps the callable alive even if it replaces the callback itself.
  const Value bCallback = bProgressCallback;
  const Value aArgs[4] = {Value(nRow), Value(nRows), Value(nTable), Value(nTables)};
  Value xResult = bCallback.Call(aArgs);
  // Only a logical false cancels; nil, true, numbers and every other result continue.
  return !(xResult.IsLogical() && !xResult.AsLogical());
}

}  // namespace zr
