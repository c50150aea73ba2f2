// TTable.h - the table report object: detail records printed as rows of cells.
//
// A table's template entry holds five sections ("header", "detail", "footer",
// "groupHeader", "groupFooter"), each a list of lines, each line a row of
// cells, and each cell may embed a text, barcode or image object. Load turns
// whatever the template holds into one complete, clamped form with every key
// present (the normalised sections); every run reads that cached form and
// never normalises again. Normalising a normalised form reproduces it, so a
// table saved and loaded again is the same table.
//
// A run (GenerarRenderizable) walks the run's detail records, places the
// printable lines of each record inside the table's box from top to bottom,
// stops at the first record that does not fit and returns an array of render
// items whose first element is the table's own box (the rectangle's item).
// The record that stopped the run stays unconsumed; accumulators, the consumed
// mark, the table's continuation point and, in page runs, the table's own
// place (its first unconsumed record and its accumulators, so that tables
// on the same records each resume where they stopped) are left in the
// execution context for the next page run. The record cursor is put back as
// the run found it, for the footer and for what is composed after the table.
// GenerarDatosExportables walks every record once more and yields the
// table's data as an exportable grid.
//
// Ownership: the table owns the objects of its cells (built once per
// section, line, cell and kind, reused for every record and run, ended by
// Load and End) and its two caches; it does not own its parent. The context
// it is handed (an Object*, usually the run's TContextoEjecucion) is used
// only during the call.
//
// Nothing here throws: a key of the wrong kind takes its default, a failing
// condition counts as false and adds a warning to the context.
//
// Process-wide state: the prototypes of the line, background and rule items
// (built on first use, thread-safe) are read-only and shared by every table;
// an item is always a clone of one, never the prototype itself.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/TRectangle.h"
#include "engine/values/Value.h"

namespace zr {

class ContextoTabla;

class TTable : public TRectangle {
 public:
  static std::shared_ptr<TTable> New(Object* oParent = nullptr);
  TTable() = default;
  ~TTable() override;

  std::string_view ClassName() const override { return "TTable"; }
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  // ---- data members
  Hash hHeader;                  // the header section (normalised after Load)
  Hash hSections;                // the five sections (normalised after Load)
  Hash hGroup;                   // group settings (normalised at Load)
  std::string cPageBreakCondition;
  bool lFixedSeparators = false;
  bool lFooterOnBottom = true;
  std::string cHeightMode = "fixed";  // "fixed" or "content"
  Hash hCellObjectCache;         // object key -> cell object
  Hash hCellRenderCache;         // render key -> copy of a probe's item, or false
  Value hNormalizedSectionsCache;  // the sections Load normalised, nil before
  Hash hPerformanceDiagnostics;

  // ---- operations (TTable.cpp)
  TTable& Init(Object* oParent) override;
  TTable* Create() override;
  void End() override;
  Hash Save() override;
  TTable& Load(const Value& hEntry) override;
  // Runs (TTableRecords.cpp): nil when the table is not visible, else the
  // box item followed by the line, cell and rule items in order.
  Value GenerarRenderizable(Object* oContext) override;
  // The exportable table (TTableExport.cpp).
  Hash GenerarDatosExportables(Object* oContext);
  // A copy of the diagnostics of the last run.
  Hash GetPerformanceDiagnostics() const;
  // Whether the table prints on a last page that no record of it reaches
  // (a page run with "lUltimaPaginaSinRegistrosRuntime"): some text of its
  // sections calls LASTPAGE, in a line's condition or in a cell, or the
  // condition of a line of its header or footer compares the page with the
  // page count (a grand total on PAGE() == TOTALPAGES(), a 'Continued' on
  // PAGE() < TOTALPAGES()). There it prints its header and its footer over
  // its final totals.
  bool ImprimeUltimaPaginaSinRegistros();
  // Whether a line of its record sections (detail, group header, group
  // footer) is shown or hidden by the page count: its condition or its
  // suppress condition calls a page-total function. Such a line belongs
  // with the records of the page it reads, so a last page without records
  // cannot stand in for it.
  bool LineasRegistroSegunPaginas();

  // Shared value routines of the table.
  static Value HGet(const Value& h, std::string_view key, const Value& def = Value());
  static bool HHas(const Value& h, std::string_view key);
  static Array AsArray(const Value& x);
  static Hash AsHash(const Value& x);
  static Array HashKeys(const Value& x);
  static bool BoolValue(const Value& x);
  // The base's number coercion, keeping a number's display decimals.
  static Number NumValue(const Value& x);
  static std::string StringValue(const Value& x);
  static bool ObjHas(const Value& x, const Value& name);
  static bool IsHexColor6(const Value& x);
  static double SumColumnWidth(const Array& aCells);
  // The table merge: a copy of a, then b's keys, then c's when it is a hash.
  static Hash TableMerge(const Hash& a, const Hash& b, const Value& c);
  // The text form of a record key.
  static std::string NormalizeHashKeyName(const Value& xKey);

  // A line chosen for printing: its 0-based position in its section's
  // "aLines" (part of the render ids) and the normalised line.
  struct LineEntry {
    long index = 0;
    Hash line;
  };
  using LineList = std::vector<LineEntry>;
  // The four border flags of a line as drawn.
  struct BorderSides {
    bool top = true;
    bool right = true;
    bool bottom = true;
    bool left = true;
    bool Any() const { return top || right || bottom || left; }
  };
  // No record: header and footer lines.
  static constexpr long kNoRecord = -1;

 private:
  // Whether a line of the named sections has a condition or a suppress
  // condition that passes the test.
  static bool AlgunaCondicion(const Hash& sections, std::initializer_list<std::string_view> names,
                              bool (*test)(std::string_view));
  // Whether a formula tells the last page from the others: it calls
  // LASTPAGE, or PAGE together with PAGES or TOTALPAGES.
  static bool DistingueUltimaPagina(std::string_view formula);
  friend class TTableTestPeer;
  struct RunState;
  struct GroupState;

  // ---- rendering (TTableRender.cpp)
  LineList VisibleSectionLines(const Hash& hSecs, std::string_view cSection, ContextoTabla& ctx, long k);
  void PartitionSectionLines(const Hash& hSecs, std::string_view cSection, ContextoTabla& ctx, long k,
                             LineList& printable, LineList& hidden);
  double RenderSectionLines(Array& aItems, std::string_view cSection, const LineList& entries, double nY,
                            double nZBase, const Value& hBox, ContextoTabla& ctx, long k);
  double LineRenderWidth(const Hash& line) const;
  double LineRenderLeft(const Hash& line, std::string_view cSection, double w) const;
  bool LineUsesFixedVerticalSeparators(const Hash& line, std::string_view cSection) const;
  void RenderFixedSeparators(Array& aItems, const Hash& hSecs, double nYStart, double nYEnd, double nZBase,
                             const Value& hBox, ContextoTabla& ctx);
  Hash FixedSeparatorEdgesRenderizable(double x, double y, double w, double h, double nBorderWidth,
                                       const std::string& cColor, bool lLeft, bool lRight, double z) const;
  bool FixedSeparatorInternalEnabled(const Array& aCells, std::size_t i, bool lVerticalSeparators) const;
  static bool PreviousAdjacentBottomBorderExists(const Array& aItems, double x, double y, double w);
  // The rule between cells i and i + 1 (0-based); lVerticalSeparators is
  // the line border's flag.
  static bool InternalSeparatorEnabled(const Array& aCells, std::size_t i, bool lVerticalSeparators);
  static bool CellBorderDefined(const Array& aCells, std::size_t i);
  static bool FixedSeparatorCellSideEnabled(const Array& aCells, std::size_t i, std::string_view side);
  Value FixedSeparatorDetailLine(const Hash& hSecs) const;
  Value CellBackgroundRenderizable(const Hash& hCell, std::string_view cSection, long nLine, long nCell, long k,
                                   double nX, double nY, double nWidth, double nHeight, double nZBase,
                                   ContextoTabla& ctx);
  Value CellContentRenderizable(const Hash& hCell, std::string_view cSection, long nLine, long nCell, long k,
                                double nX, double nY, double nWidth, double nHeight, double nZBase,
                                ContextoTabla& ctx, bool lCache);
  void ClearCellObjectCache();
  std::string LineRenderId(std::string_view cSection, long k, long nLine) const;
  std::string CellContentRenderId(std::string_view cSection, long k, long nLine, long nCell,
                                  std::string_view cKind) const;
  std::string CellBackgroundRenderId(std::string_view cSection, long k, long nLine, long nCell) const;
  std::string VerticalSeparatorRenderId(std::string_view cSection, long k, long nLine, long i) const;
  // Colours and the zebra pattern.
  double LineBorderWidth(const Hash& border) const;
  std::string LineBorderColor(const Hash& border, const Value& hBox, ContextoTabla& ctx);
  std::string LineBackgroundColor(const Hash& background, ContextoTabla& ctx);
  static std::string ZebraLineBackgroundColor(const Hash& zebra, long g, const std::string& cColor);
  static double ZebraLineFillOpacity(const Hash& zebra, long g, double nOpacity);
  Hash LineaCabeceraRenderizable(const std::string& cId, double x, double y, double w, double h,
                                 double nBorderWidth, const std::string& cBorderColor, const BorderSides& sides,
                                 const std::string& cFill, double nFillOpacity, double nRadius, double z) const;
  double LineBorderRadiusMm(double h, const Hash& border) const;
  static Hash TrazoRenderizable(const std::string& cId, double x0, double y, double nThickness, double nHeight,
                                double z, const std::string& cColor);

  // ---- record loop, fitting and continuation (TTableRecords.cpp)
  Array TablePreviewRecords(ContextoTabla& ctx);
  bool PushRecordVariables(ContextoTabla& ctx, const Value& hRecord, long k, long nTotal, const Array& aRecords);
  void PopRecordVariables(ContextoTabla& ctx);
  void ResetAcumuladores(ContextoTabla& ctx);
  void AcumularDetalle(ContextoTabla& ctx);
  void MarkRecordConsumed(ContextoTabla& ctx, long k);
  static double TableLayoutToleranceMm();
  bool IsAtBodyStart(const RunState& run) const;
  static bool SectionKeepsTogether(const LineList& entries);
  static LineList FittingSectionLines(const LineList& entries, double nAvailable, bool lAtBodyStart);
  // The detail lines of record k printed on earlier pages, or -1 when no
  // continuation point is held for k (a point of 0 lines is held for a
  // record whose group header alone went on an earlier page).
  long DetailContinuationOffset(ContextoTabla& ctx, long k);
  void SetDetailContinuation(ContextoTabla& ctx, long k, long n);
  void ClearDetailContinuation(ContextoTabla& ctx);
  static bool SectionRequestsPageBreakBefore(const LineList& entries);
  static bool SectionRequestsPageBreakAfter(const LineList& entries);
  static bool SectionForcesAccumulators(const LineList& entries);
  static bool HasNextLogicalBlockAfterDetail(long k, long nCount, bool lEnds, const LineList& footerLines);
  // Whether the run lays out a page known to be the last (the total is
  // known and the page is not before it).
  static bool IsKnownLastPage(const Hash& options);
  // The body limit the run's page would have if it were not the last: the
  // footer judged as such a page shows it (a page total past this page).
  // The run's own limit where the context cannot judge under another state.
  double BodyLimitOffLastPage(ContextoTabla& ctx, const RunState& run, const Hash& options);
  bool TableRequestsPageBreakBefore(ContextoTabla& ctx);
  static double SectionLinesHeight(const LineList& entries);
  long GlobalRecordIndex(ContextoTabla& ctx, long k) const;
  bool TableLineVisible(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx);
  bool TableLineSuppressed(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx);
  bool TableLineIsEmpty(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx, long k);
  static bool RenderizableHasContent(const Value& item);
  static bool RuntimeConditionIsTrue(const std::string& cCondition, ContextoTabla& ctx, const std::string& cPrefix);
  static Array SampleRecords();
  // The printable group footer lines after record k ends its group, and in
  // `boundary` every footer line due there, shown or not. lCounts: the
  // record is still to be counted in this pass.
  LineList EndingFooterLines(ContextoTabla& ctx, const RunState& run, long k, const Value& hRecord,
                             const Value& hNext, bool lCounts, LineList& boundary);
  Hash NewPerformanceDiagnostics() const;

  // ---- grouping (TTableGroups.cpp)
  Array GroupExpressions(const Hash& hSecs, const std::string& cBreakExpression) const;
  static Value GroupValue(const Value& cExpression, const Value& hRecord, ContextoTabla& ctx);
  static std::string GroupSignature(const Array& aExpressions, const Value& hRecord, ContextoTabla& ctx);
  static bool GroupSignatureIsEmpty(const Array& aExpressions, const Value& hRecord, ContextoTabla& ctx);
  LineList GroupBoundaryLines(const LineList& entries, const Value& hRecord, const Value& hOther,
                              const std::string& cBreakExpression, ContextoTabla& ctx) const;
  Value AdjacentRuntimeRecord(ContextoTabla& ctx, const Array& aRecords, long k, long nOffset) const;
  // Adds a group expression unless it is blank or one equal to it after
  // trimming was collected already. An expression that merely begins like
  // another (LINEAS.P and LINEAS.PX) is a group level of its own.
  static void CollectGroupExpression(Array& aExpressions, const Value& cExpression);
  static bool GroupExpressionCollected(const Array& aExpressions, std::string_view cExpression);
  static bool GroupValueIsEmpty(const Value& x);
  static bool GroupValuesEqual(const Value& a, const Value& b);
  static bool SectionKeepWithPrevious(const LineList& entries, std::string_view cSection);
  static bool SectionRepeatAsHeader(const LineList& entries);
  static void ResetLineAcumuladores(const LineList& entries, ContextoTabla& ctx);
  // Some line names an accumulator to reset.
  static bool LinesResetAcumuladores(const LineList& entries);
  // Every line of a section, in order.
  static LineList SectionEntries(const Hash& hSecs, std::string_view cSection);
  // The entries whose index is among the chosen ones (both in section order).
  static LineList EntriesAmong(const LineList& entries, const LineList& chosen);
  // Some line of the section is shown or hidden by what it evaluates.
  static bool SectionIsJudged(const Hash& hSecs, std::string_view cSection);
  // lResumed: the record resumes from an earlier page (it continues its group).
  GroupState RecordGroupState(ContextoTabla& ctx, const RunState& run, long k, const Value& hRecord,
                              bool lResumed) const;

  // ---- normalisation (TTableNormalize.cpp)
  void MigrateSectionPageBreakCondition();
  Hash NormalizeSections();
  Hash NormalizeGroupSettings(const Value& hRaw);
  // cOptionsKey chooses the line options (the header's "cSectionKey").
  Hash NormalizeSection(const Value& hRaw, std::string_view cSection, std::string_view cOptionsKey);
  void NormalizeHeader();
  Hash NormalizeLine(const Value& line, std::size_t nPosition, std::string_view cOptionsKey, bool lShowGrid);
  Array FitLineCells(const Value& line, const Hash& padding, const Hash& reserved);
  Hash NormalizeLineAdvancedOptions(const Value& line, std::string_view cSection);
  Hash NormalizeZebraPattern(const Value& hRaw);
  Hash DefaultHeaderLineBackground();
  Hash NormalizeHeaderLineBackground(const Value& hRaw);
  Hash DefaultHeaderLineBorder();
  Hash NormalizeHeaderLineBorder(const Value& hRaw, bool lShowGrid);
  Hash DefaultHeaderLinePadding();
  Hash NormalizeHeaderLinePadding(const Value& hRaw);
  Hash DefaultLineReservedSpace();
  Hash NormalizeLineReservedSpace(const Value& hRaw);
  Hash DefaultHeaderCell(Number nCellWidth);
  Hash NormalizeHeaderCell(const Value& cell, Number nCellWidth);
  Hash DefaultHeaderCellBackground();
  Hash NormalizeHeaderCellBackground(const Value& hRaw);
  Value NormalizeHeaderCellContent(const Value& hRaw);
  static double MinColumnWidth();
  // The number of a key (default `def`) limited to [lo, hi]; a number inside
  // the range keeps its display decimals.
  static Value ClampedNumber(const Value& h, std::string_view key, Number def, Number lo, Number hi);

  // ---- exportable tables (TTableExport.cpp)
  static std::string ExportCellFormula(const Value& hCell);
  static std::string ExportFieldName(const Value& cFormula);
  std::string ExportHeaderTitle(const Value& hHeaderCell, const std::string& cField, ContextoTabla& ctx);

  // The sections a run reads: the cache, or normalised afresh and cached.
  Hash RunSections();
  // The render-id stem T + "_" + S + R, kept for the last section and
  // record asked (every item of a line shares it).
  const std::string& IdStem(std::string_view cSection, long k) const;
  mutable std::string cStem_;
  mutable std::string cStemSection_;
  mutable std::string cStemId_;
  mutable long nStemRecord_ = -2;
  std::string cKeyScratch_;  // cache keys are built here
};

}  // namespace zr
