// TExportCSV.h - writes the exportable data tables of a report as CSV files.
//
// The source is an object that answers "GetDataTables" (the output document)
// or an IR hash {"aDataTables": [...]} ("tablasDatos" as the older name). Of a
// table the exporter reads "cId", "cName", "cEncoding", "aColumns" (their
// "cTitle" and "cField") and "aRows" (arrays of values in column order); it
// never changes them. ExportTable writes one table to one file; ExportAllTables
// writes every table to "<prefix>_<safe name>.csv" in a directory.
//
// The caller configures an exporter by assigning its public members and may
// run any number of exports with it. Each export first clears cLastError,
// aAvisos, aOutputFiles and lCanceled, so they describe the last export only.
// Failures are a false result with the message in cLastError; nothing throws.
//
// Files are written row by row through a buffered writer into a temporary file
// beside the target, which replaces the target only when the table was written
// completely: a failed or cancelled export leaves no partial file and never
// destroys the file it would have replaced. Text bytes are Windows-1252 unless
// the table's "cEncoding" says "UTF-8"; every file is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class TCSVFileWriter;

class TExportCSV : public Object {
 public:
  static std::shared_ptr<TExportCSV> New();
  TExportCSV();
  ~TExportCSV() override;

  std::string_view ClassName() const override { return "TExportCSV"; }

  TExportCSV& Init();
  TExportCSV* Create();
  void End();

  // Stores the callback when it is nil or a callable value; anything else
  // leaves the previous callback in place.
  TExportCSV& SetProgressCallback(const Value& bCallback);
  // The tables of a source; an empty array when it has none.
  Array GetTables(const Value& xSource);
  // Writes the table cTableId (the only table when the id is blank and there
  // is exactly one) to cFile.
  bool ExportTable(const Value& xSource, const Value& cTableId, const Value& cFile);
  // Writes every table to its own file in cDirectory.
  bool ExportAllTables(const Value& xSource, const Value& cDirectory, const Value& cPrefix);
  const std::string& GetLastError() const { return cLastError; }
  const Array& GetAvisos() const { return aAvisos; }
  const Array& GetOutputFiles() const { return aOutputFiles; }
  bool WasCanceled() const { return lCanceled; }

  // ---- settings
  std::string cSeparator;
  std::string cDecimalSymbol;
  std::string cDateFormat;
  std::string cDateTimeFormat;
  std::string cTrueValue;
  std::string cFalseValue;
  bool lUtf8Bom = false;
  bool lIncludeHeaders = true;
  bool lAlwaysQuote = false;
  // Requests for group header, group footer and total rows. The tables carry
  // no reliable structure for them yet, so they only add a notice.
  bool lIncludeGroupHeaders = false;
  bool lIncludeGroupFooters = false;
  bool lIncludeTotals = false;
  bool lOverwrite = false;
  // Called after every data row with (row, rows, table, tables), 1-based; a
  // result of exactly false cancels the export.
  Value bProgressCallback;

  // ---- results of the last export
  std::string cLastError;
  Array aAvisos;
  Array aOutputFiles;
  bool lCanceled = false;
  // Encoding of the table being written, trimmed and upper-cased.
  std::string cCurrentInputEncoding;

 private:
  friend class TExportCSVTestAccess;

  Value FindTable(const Value& aTables, const Value& cId);
  bool WriteTable(const Value& hTable, const std::string& cFile, std::int64_t nTable,
                  std::int64_t nTables);
  bool WriteRow(TCSVFileWriter& oFile, std::span<const Value> aValues);
  std::string FormatValue(const Value& x) const;
  std::string FormatDate(Date d) const;
  std::string FormatDateTime(Timestamp t) const;
  static std::string ApplyDateFormat(std::string_view cDateDigits, std::string_view cTimeDigits,
                                     std::string_view cPattern);
  std::string EscapeField(std::string_view cField) const;
  std::string ToUtf8(std::string_view cRow) const;
  static Array TableColumns(const Value& hTable);
  static Array TableRows(const Value& hTable);
  static std::string SafeFileName(const Value& cName);
  static std::string AvailableFileName(const std::string& cPath);
  bool NotifyProgress(std::int64_t nRow, std::int64_t nRows, std::int64_t nTable,
                      std::int64_t nTables);
  static Value HGet(const Value& h, std::string_view key, const Value& def);

  // The first of cPath, then its "_2", "_3" ... variants, that is not taken in
  // the file system (when lCheckDisk) and not in aTaken.
  static std::string FreeFileName(const std::string& cPath, bool lCheckDisk,
                                  const std::vector<std::string>& aTaken);
  // FormatValue and EscapeField appending to a text; the row writer uses
  // these so that a row builds without temporary texts.
  void AppendFormatted(std::string& cOut, const Value& x) const;
  void AppendNumber(std::string& cOut, const Number& n) const;
  void AppendEscaped(std::string& cOut, std::string_view cField) const;
  void ResetResults();
  bool Fail(std::string cMessage);

  // Reused between rows so that a row allocates nothing once warmed up.
  std::string cRowBuffer;
  std::string cFieldBuffer;
};

// One-call exports. A default applies only when its argument is nil. Both
// create and end their own exporter, so the failure message is not available;
// an existing file is never replaced.
bool ZRBRISDELEXPORTCSV(const Value& xSource, const Value& cFile, const Value& cTableId = Value(),
                        const Value& cSeparator = Value(), const Value& cDecimalSymbol = Value(),
                        const Value& cDateFormat = Value(), const Value& lIncludeHeaders = Value(),
                        const Value& lUtf8Bom = Value());
bool ZRBRISDELEXPORTALLTABLESCSV(const Value& xSource, const Value& cDirectory,
                                 const Value& cPrefix = Value());

}  // namespace zr
