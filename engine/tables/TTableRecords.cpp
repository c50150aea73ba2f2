// TTableRecords.cpp - the record loop of a run: record list, printable lines,
// page fitting, continuation of split details and accumulation.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

using Clock = std::chrono::steady_clock;

double ElapsedMs(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void AddMs(Hash& diagnostics, std::string_view key, double ms) {
  const Value* v = diagnostics.Find(key);
  diagnostics.Set(key, Value::Num((v && v->IsNumber() ? v->Num() : 0.0) + ms, 3));
}

bool TrueOnlyWhenTrue(const Value& v) { return v.IsLogical() && v.AsLogical(); }

// Whole part of a number option, `def` when absent or no number.
long WholeOption(const Hash& options, std::string_view key, long def) {
  const Value* v = options.Find(key);
  if (!v) return def;
  const double n = TTable::NumValue(*v).value;
  if (!std::isfinite(n)) return def;
  return static_cast<long>(std::trunc(n));
}

bool AnyLineFlag(const TTable::LineList& entries, std::string_view key) {
  for (const auto& e : entries) {
    if (TrueOnlyWhenTrue(e.line.Get(key))) return true;
  }
  return false;
}

std::string IndexText(long i) { return std::to_string(i); }

constexpr double kContentBodyLimit = 1000000000.0;

// Leaving a record clears the context's record cursor. The cursor found
// before the walk enters its first record is put back once the walk is over,
// however it ends, so that the table's footer and whatever is composed after
// the table (the rest of a label, say) see the record the table was composed
// under: its number, the count, its neighbours and the header-variable values
// of its index. A context that cannot put a cursor back is left as the walk
// leaves it.
class HeldCursor {
 public:
  explicit HeldCursor(const ContextoTabla& ctx) : ctx_(ctx) {}
  HeldCursor(const HeldCursor&) = delete;
  HeldCursor& operator=(const HeldCursor&) = delete;
  ~HeldCursor() { PutBack(); }

  // Called before every record is entered; only the first call counts.
  void Take() {
    if (taken_) return;
    taken_ = true;
    cursor_ = ctx_.GetCursorRegistro();
  }

  void PutBack() {
    if (!cursor_.IsHash()) return;
    ctx_.SetCursorRegistro(cursor_);
    cursor_ = Value();
  }

 private:
  const ContextoTabla& ctx_;
  bool taken_ = false;
  Value cursor_;  // nil until taken, when the context cannot put it back, and once it is back
};

}  // namespace

// The state of one run of the record loop.
struct TTable::RunState {
  double bodyStart = 0;
  double bodyLimit = 0;
  double y = 0;
  bool firstDetailNoted = false;
  double firstDetailY = 0;
  Array records;
  long count = 0;
  Hash sections;
  std::string breakExpression;
  Array expressions;
  bool grouping = false;
  bool skipEmpty = false;
  bool alsoOnEmpty = false;
  // Some group footer line is shown or hidden by what it evaluates (a
  // condition, a suppress condition or the empty test).
  bool footerJudged = false;
};

struct TTable::GroupState {
  bool valuesPresent = false;
  bool applies = false;
  bool starts = false;
  bool continues = false;
  bool ends = false;
  Value previous;
  Value next;
};

TTable::GroupState TTable::RecordGroupState(ContextoTabla& ctx, const RunState& run, long k, const Value& hRecord,
                                            bool lResumed) const {
  GroupState s;
  if (!run.grouping) return s;
  s.previous = AdjacentRuntimeRecord(ctx, run.records, k, -1);
  s.next = AdjacentRuntimeRecord(ctx, run.records, k, 1);
  const std::string signature = GroupSignature(run.expressions, hRecord, ctx);
  const auto present = [&](const Value& r) { return !run.skipEmpty || !GroupSignatureIsEmpty(run.expressions, r, ctx); };
  s.valuesPresent = present(hRecord);
  s.applies = s.valuesPresent || run.alsoOnEmpty;
  s.continues = lResumed ||
                (s.applies && !s.previous.IsNil() && GroupSignature(run.expressions, s.previous, ctx) == signature);
  s.starts = s.applies && !s.continues;
  const bool nextApplies = !s.next.IsNil() && (run.alsoOnEmpty || present(s.next));
  s.ends = s.applies && (!nextApplies || GroupSignature(run.expressions, s.next, ctx) != signature);
  return s;
}

double TTable::TableLayoutToleranceMm() { return 0.25; }

bool TTable::IsAtBodyStart(const RunState& run) const {
  return std::fabs(run.y - run.bodyStart) <= TableLayoutToleranceMm();
}

Hash TTable::NewPerformanceDiagnostics() const {
  Hash d;
  for (const char* key : {"nSetupMs", "nRecordLoopMs", "nFinishMs", "nPartitionMs", "nRenderLinesMs",
                          "nCellContentMs", "nAccumulateMs"}) {
    d.Set(key, Value::Num(0.0, 1));
  }
  d.Set("nRecordsExamined", 0);
  d.Set("nTotalMs", Value::Num(0.0, 1));
  return d;
}

// ---- records

Array TTable::SampleRecords() {
  struct Sample {
    const char* code;
    const char* description;
    int quantity;
    double price;
    double total;
  };
  static constexpr Sample kSamples[] = {{"1001", "Articulo prueba 1", 1, 10.50, 10.50},
                                        {"1002", "Articulo prueba 2", 2, 5.25, 10.50},
                                        {"1003", "Articulo prueba 3", 3, 7.00, 21.00},
                                        {"1004", "Articulo prueba 4", 4, 3.50, 14.00}};
  Array records;
  for (const Sample& s : kSamples) {
    Hash r;
    r.Set("LINEAS_FACTURA.CODIGO_ARTICULO", s.code);
    r.Set("LINEAS_FACTURA.DESCRIPCION", s.description);
    r.Set("LINEAS_FACTURA.CANTIDAD", s.quantity);
    r.Set("LINEAS_FACTURA.PRECIO", Value::Num(s.price, 2));
    r.Set("LINEAS_FACTURA.TOTAL_LINEA", Value::Num(s.total, 2));
    records.Add(Value(r));
  }
  return records;
}

Array TTable::TablePreviewRecords(ContextoTabla& ctx) {
  const Hash options = ctx.GetOpciones();
  const Value runtime = options.Get("aRegistrosDetalleRuntime");
  if (TrueOnlyWhenTrue(options.Get("lSemanticDataRuntime"))) return AsArray(runtime);

  const long base = std::max(0L, WholeOption(options, "nRegistroBase", 0));
  if (runtime.IsArray() && static_cast<long>(runtime.AsArray().Len()) > base) {
    if (TrueOnlyWhenTrue(options.Get("lRegistrosDetalleGlobalRuntime"))) return runtime.AsArray();
    Array from;
    const Array& all = runtime.AsArray();
    for (std::size_t i = static_cast<std::size_t>(base); i < all.Len(); ++i) {
      if (all[i].IsHash()) from.Add(all[i]);
    }
    if (!from.Empty()) return from;
  }

  const Hash data = ctx.Responde("GetData") ? ctx.GetData() : Hash();
  const Value detail = data.Get("DetalleVar");
  if (detail.IsHash()) {
    for (const auto& [group, rows] : detail.AsHash()) {
      Array records;
      for (const Value& row : AsArray(rows)) {
        if (!row.IsHash()) continue;
        Hash record;
        for (const auto& [field, value] : row.AsHash()) {
          const std::string name = NormalizeHashKeyName(Value(field));
          if (name.empty()) continue;
          record.Set(group.str() + "." + name, value.IsHash() && value.AsHash().Has("valor") ? value.AsHash().Get("valor") : value);
        }
        if (!record.Empty()) records.Add(Value(record));
      }
      if (!records.Empty()) return records;
    }
  }
  for (const char* key : {"lineasTabla", "LINEAS_TABLA", "detalleTabla", "DETALLE_TABLA", "detalle", "DETALLE",
                          "registros", "REGISTROS"}) {
    Array records;
    for (const Value& row : AsArray(data.Get(key))) {
      if (row.IsHash()) records.Add(row);
    }
    if (!records.Empty()) return records;
  }
  // Invented rows are a designer's preview only; a real run without detail
  // records prints none of them.
  const Value mode = options.Get("modoEjecucion");
  if (mode.IsText() && mode.AsText() == "disenador") return SampleRecords();
  return Array();
}

long TTable::GlobalRecordIndex(ContextoTabla& ctx, long k) const {
  const Hash options = ctx.GetOpciones();
  if (TrueOnlyWhenTrue(options.Get("lRegistrosDetalleGlobalRuntime"))) return k;
  return std::max(0L, WholeOption(options, "nRegistroBase", 0)) + k;
}

bool TTable::PushRecordVariables(ContextoTabla& ctx, const Value& hRecord, long k, long nTotal,
                                 const Array& aRecords) {
  const Hash options = ctx.GetOpciones();
  const long g = GlobalRecordIndex(ctx, k);
  const long total = std::max(nTotal, WholeOption(options, "nTotalRegistrosRuntime", nTotal));
  const Value runtime = options.Get("aRegistrosDetalleRuntime");
  const auto at = [](const Value& list, long i) -> Value {
    if (!list.IsArray() || i < 0 || i >= static_cast<long>(list.AsArray().Len())) return Value();
    return list.AsArray()[static_cast<std::size_t>(i)];
  };
  const Value records(aRecords);
  Value previous = at(runtime, g - 1);
  if (!previous.IsHash()) previous = k >= 1 && k - 1 < static_cast<long>(aRecords.Len()) ? at(records, k - 1) : Value(Hash());
  Value next = at(runtime, g + 1);
  if (!next.IsHash()) next = k + 1 < static_cast<long>(aRecords.Len()) ? at(records, k + 1) : Value(Hash());
  if (ctx.Responde("PushRegistroDetalle")) {
    ctx.PushRegistroDetalle(hRecord, g, total, previous, next);
    return true;
  }
  if (ctx.Responde("PushVariablesLocales")) {
    ctx.PushVariablesLocales(hRecord);
    return true;
  }
  return false;
}

void TTable::PopRecordVariables(ContextoTabla& ctx) {
  if (ctx.Responde("PopRegistroDetalle")) {
    ctx.PopRegistroDetalle();
  } else if (ctx.Responde("PopVariablesLocales")) {
    ctx.PopVariablesLocales();
  }
}

void TTable::ResetAcumuladores(ContextoTabla& ctx) {
  if (ctx.Responde("ResetAcumuladores")) ctx.ResetAcumuladores();
}

void TTable::AcumularDetalle(ContextoTabla& ctx) {
  if (!ctx.Responde("AcumularDetalle")) return;
  const auto t0 = Clock::now();
  ctx.AcumularDetalle();
  AddMs(hPerformanceDiagnostics, "nAccumulateMs", ElapsedMs(t0));
}

void TTable::MarkRecordConsumed(ContextoTabla& ctx, long k) {
  if (ctx.Responde("MarcarRegistroDetalleConsumido")) ctx.MarcarRegistroDetalleConsumido(GlobalRecordIndex(ctx, k));
}

// ---- lines of a section

bool TTable::RuntimeConditionIsTrue(const std::string& cCondition, ContextoTabla& ctx, const std::string& cPrefix) {
  const std::string condition(Trim(cCondition));
  if (condition.empty() || !ctx.Responde("EvaluarCondicion")) return false;
  const Value r = ctx.EvaluarCondicion(Value(condition));
  if (TrueOnlyWhenTrue(HGet(r, "lVisible"))) return true;
  if (StringValue(HGet(r, "cMotivo")) == "condicion no valida") ctx.AddAviso(Value(cPrefix + ": " + condition));
  return false;
}

bool TTable::TableLineVisible(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx) {
  const std::string condition(Trim(StringValue(line.Get("cConditionFormula"))));
  if (condition.empty()) return true;
  const Value r = ctx.EvaluarCondicion(Value(condition));
  if (TrueOnlyWhenTrue(HGet(r, "lVisible"))) return true;
  std::string reason = StringValue(HGet(r, "cMotivo"));
  if (reason.empty()) reason = "condicion falsa";
  const std::string where = StringValue(cId) + "[" + IndexText(nIndex) + "]";
  ctx.AddAviso(Value("Linea de tabla " + std::string(cSection) + " no visible en " + where + ": " + reason));
  if (reason == "condicion no valida") {
    ctx.AddAviso(Value("Condicion no valida en linea de tabla " + std::string(cSection) + " " + where + ": " + condition));
  }
  return false;
}

bool TTable::TableLineSuppressed(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx) {
  const Value suppress = line.Get("cSuppressCondition");
  if (!suppress.IsText() || IsBlankText(suppress.AsText())) return false;
  const std::string where = std::string(cSection) + " " + StringValue(cId) + "[" + IndexText(nIndex) + "]";
  if (!RuntimeConditionIsTrue(suppress.AsText(), ctx, "Condicion de supresion no valida en linea de tabla " + where)) {
    return false;
  }
  ctx.AddAviso(Value("Linea de tabla " + std::string(cSection) + " suprimida en " + StringValue(cId) + "[" +
                     IndexText(nIndex) + "]"));
  return true;
}

bool TTable::RenderizableHasContent(const Value& item) {
  if (!item.IsHash()) return false;
  const Value tipo = item.AsHash().Get("tipo");
  if (tipo.IsText() && (tipo.AsText() == "texto" || tipo.AsText() == "barcode")) {
    return !Trim(StringValue(item.AsHash().Get("texto"))).empty();
  }
  return true;
}

bool TTable::TableLineIsEmpty(const Hash& line, long nIndex, std::string_view cSection, ContextoTabla& ctx, long k) {
  const double height = std::max(0.1, NumValue(line.Get("nHeight", 8)).value);
  const Array cells = AsArray(line.Get("aCells"));
  for (std::size_t i = 0; i < cells.Len(); ++i) {
    const Hash cell = AsHash(cells[i]);
    const double width = std::max(0.1, NumValue(cell.Get("nWidth", 1)).value);
    const Value probe = CellContentRenderizable(cell, cSection, nIndex, static_cast<long>(i), k, 0, 0, width, height,
                                                0, ctx, true);
    if (RenderizableHasContent(probe)) return false;
  }
  return true;
}

void TTable::PartitionSectionLines(const Hash& hSecs, std::string_view cSection, ContextoTabla& ctx, long k,
                                   LineList& printable, LineList& hidden) {
  const auto t0 = Clock::now();
  printable.clear();
  hidden.clear();
  const Array lines = AsArray(HGet(hSecs.Get(cSection), "aLines"));
  for (std::size_t i = 0; i < lines.Len(); ++i) {
    if (!lines[i].IsHash()) continue;
    const Hash& line = lines[i].AsHash();
    const long index = static_cast<long>(i);
    if (!TableLineVisible(line, index, cSection, ctx)) continue;
    if (TableLineSuppressed(line, index, cSection, ctx) ||
        (TrueOnlyWhenTrue(line.Get("lIgnoreEmpty")) && TableLineIsEmpty(line, index, cSection, ctx, k))) {
      hidden.push_back({index, line});
      continue;
    }
    printable.push_back({index, line});
  }
  AddMs(hPerformanceDiagnostics, "nPartitionMs", ElapsedMs(t0));
}

TTable::LineList TTable::VisibleSectionLines(const Hash& hSecs, std::string_view cSection, ContextoTabla& ctx, long k) {
  LineList printable;
  LineList hidden;
  PartitionSectionLines(hSecs, cSection, ctx, k, printable, hidden);
  return printable;
}

TTable::LineList TTable::EndingFooterLines(ContextoTabla& ctx, const RunState& run, long k, const Value& hRecord,
                                           const Value& hNext, bool lCounts, LineList& boundary) {
  boundary = GroupBoundaryLines(SectionEntries(run.sections, "groupFooter"), hRecord, hNext, run.breakExpression, ctx);
  // The footer shows the totals with this record counted, so it is judged on
  // them: a record still to be counted in this pass is counted for the
  // judgement, and the totals are put back until its detail is placed.
  Value undo;
  if (lCounts && run.footerJudged && !boundary.empty()) {
    undo = ctx.CopiaAcumuladores();
    if (!undo.IsNil()) AcumularDetalle(ctx);
  }
  LineList printable = EntriesAmong(VisibleSectionLines(run.sections, "groupFooter", ctx, k), boundary);
  if (!undo.IsNil()) ctx.RestablecerAcumuladores(undo);
  return printable;
}

// ---- section measures

double TTable::SectionLinesHeight(const LineList& entries) {
  double h = 0;
  for (const auto& e : entries) {
    const Value reserved = e.line.Get("hReservedSpace");
    h += NumValue(HGet(reserved, "nTop")).value + NumValue(e.line.Get("nHeight", 8)).value +
         NumValue(HGet(reserved, "nBottom")).value;
  }
  return h;
}

bool TTable::SectionKeepsTogether(const LineList& entries) {
  for (const auto& e : entries) {
    const Value v = e.line.Get("lKeepTogether");
    if (v.IsLogical() && !v.AsLogical()) return false;
  }
  return true;
}

bool TTable::SectionRequestsPageBreakBefore(const LineList& entries) { return AnyLineFlag(entries, "lPageBreakBefore"); }
bool TTable::SectionRequestsPageBreakAfter(const LineList& entries) { return AnyLineFlag(entries, "lPageBreakAfter"); }
bool TTable::SectionForcesAccumulators(const LineList& entries) { return AnyLineFlag(entries, "lForceAccumulators"); }

TTable::LineList TTable::FittingSectionLines(const LineList& entries, double nAvailable, bool lAtBodyStart) {
  LineList fitting;
  double sum = 0;
  for (const auto& e : entries) {
    const Value reserved = e.line.Get("hReservedSpace");
    const double h = NumValue(HGet(reserved, "nTop")).value + std::max(0.0, NumValue(e.line.Get("nHeight", 8)).value) +
                     NumValue(HGet(reserved, "nBottom")).value;
    const bool fits = sum + h <= nAvailable + TableLayoutToleranceMm();
    if (!fits && !(fitting.empty() && lAtBodyStart)) break;
    fitting.push_back(e);
    sum += h;
  }
  return fitting;
}

bool TTable::HasNextLogicalBlockAfterDetail(long k, long nCount, bool lEnds, const LineList& footerLines) {
  if (lEnds && SectionLinesHeight(footerLines) > 0) return true;
  return k < nCount - 1;
}

bool TTable::IsKnownLastPage(const Hash& options) {
  if (!TrueOnlyWhenTrue(options.Get("lTotalPaginasConocido"))) return false;
  return WholeOption(options, "nPaginaActualRuntime", 1) >= WholeOption(options, "nTotalPaginasRuntime", 1);
}

double TTable::BodyLimitOffLastPage(ContextoTabla& ctx, const RunState& run, const Hash& options) {
  if (!ctx.Responde("EvaluarCondicionConEstado")) return run.bodyLimit;
  Hash notLast;
  notLast.Set("nTotalPaginas", Value(static_cast<std::int64_t>(WholeOption(options, "nPaginaActualRuntime", 1)) + 1));
  notLast.Set("lTotalPaginasConocido", true);
  const auto holds = [&](const Value& condition) {
    return TrueOnlyWhenTrue(HGet(ctx.EvaluarCondicionConEstado(Value(std::string(Trim(condition.AsText()))),
                                                                Value(notLast)),
                                 "lVisible"));
  };
  // Lines left out only by the empty test count: the measure may come out
  // short of the room, never beyond it.
  LineList shown;
  for (const LineEntry& e : SectionEntries(run.sections, "footer")) {
    const Value condition = e.line.Get("cConditionFormula");
    if (condition.IsText() && !IsBlankText(condition.AsText()) && !holds(condition)) continue;
    const Value suppress = e.line.Get("cSuppressCondition");
    if (suppress.IsText() && !IsBlankText(suppress.AsText()) && holds(suppress)) continue;
    shown.push_back(e);
  }
  const double top = NumValue(nTop).value;
  return std::max(run.bodyStart, top + std::max(0.0, NumValue(nHeight).value - SectionLinesHeight(shown)));
}

// ---- continuation

long TTable::DetailContinuationOffset(ContextoTabla& ctx, long k) {
  const Hash point = ctx.Responde("GetContinuacionTabla") ? ctx.GetContinuacionTabla(Value(StringValue(cId))) : Hash();
  if (!point.Has("nRegistro") || WholeOption(point, "nRegistro", -1) != GlobalRecordIndex(ctx, k)) return -1;
  return std::max(0L, WholeOption(point, "nLinea", 0));
}

void TTable::SetDetailContinuation(ContextoTabla& ctx, long k, long n) {
  if (ctx.Responde("SetContinuacionTabla")) ctx.SetContinuacionTabla(Value(StringValue(cId)), GlobalRecordIndex(ctx, k), n);
}

void TTable::ClearDetailContinuation(ContextoTabla& ctx) {
  if (ctx.Responde("ClearContinuacionTabla")) ctx.ClearContinuacionTabla(Value(StringValue(cId)));
}

// ---- page-break condition

bool TTable::TableRequestsPageBreakBefore(ContextoTabla& ctx) {
  const std::string condition(Trim(cPageBreakCondition));
  if (condition.empty()) return false;
  Hash extra;
  extra.Set("lLastPageDisponible", false);
  const std::string prefix = "Condicion de salto no valida en tabla " + StringValue(cId);
  if (ctx.Responde("EvaluarCondicionConEstado")) {
    const Value r = ctx.EvaluarCondicionConEstado(Value(condition), Value(extra));
    if (TrueOnlyWhenTrue(HGet(r, "lError"))) {
      std::string message = prefix + ": " + condition;
      const std::string error = StringValue(HGet(r, "cError"));
      if (!error.empty()) message += " -> " + error;
      if (ctx.Responde("SetErrorCriticoComposicion")) {
        ctx.SetErrorCriticoComposicion(Value(message));
      } else {
        ctx.AddAviso(Value(message));
      }
      return false;
    }
    return TrueOnlyWhenTrue(HGet(r, "lVisible"));
  }
  if (ctx.Responde("CumpleCondicionConEstado")) return ctx.CumpleCondicionConEstado(Value(condition), Value(extra));
  return RuntimeConditionIsTrue(condition, ctx, prefix);
}

// ---- the run

Value TTable::GenerarRenderizable(Object* oContext) {
  const auto tRun = Clock::now();
  ContextoTabla ctx(oContext);
  const Hash options = ctx.GetOpciones();
  const bool global = TrueOnlyWhenTrue(options.Get("lRegistrosDetalleGlobalRuntime"));
  long p0 = global ? std::max(0L, WholeOption(options, "nRegistroBase", 0)) : 0;
  const bool progress = ctx.Responde("TieneProgreso") && ctx.TieneProgreso();
  hCellRenderCache.Clear();
  hPerformanceDiagnostics = NewPerformanceDiagnostics();

  // The last page of a report whose records all went on earlier pages, as
  // none could share a page with what only the last page shows: a table
  // with such lines (some text of its sections calls LASTPAGE, a line's
  // condition or a cell empty elsewhere) prints them here, with its header,
  // its final totals and no record; any other table has nothing left.
  const bool closing = global && TrueOnlyWhenTrue(options.Get("lUltimaPaginaSinRegistrosRuntime"));
  if (closing && !ImprimeUltimaPaginaSinRegistros()) return Value();
  if (!EsVisibleEnEjecucion(oContext)) return Value();
  RunState run;
  run.records = TablePreviewRecords(ctx);
  run.count = static_cast<long>(run.records.Len());
  // In page runs every table keeps its own place: two tables on the same
  // records fill their pages at their own pace, so each resumes at its own
  // first unconsumed record, and one that has printed every record prints
  // nothing more.
  const Value tableId(StringValue(cId));
  const bool ownPlace = global && ctx.Responde("GetEstadoTabla") && ctx.Responde("SetEstadoTabla");
  if (ownPlace) {
    const Hash place = ctx.GetEstadoTabla(tableId);
    if (place.Has("nSiguiente")) {
      p0 = std::max(0L, WholeOption(place, "nSiguiente", 0));
      if (p0 >= run.count && !closing) return Value();
    }
  }
  if (closing) p0 = run.count;

  Array result;
  const Value box = TRectangle::GenerarRenderizable(oContext);
  if (!box.IsNil()) result.Add(box);
  const double zBase = NumValue(nZIndex).value + 0.01;
  const double top = NumValue(nTop).value;
  const double height = NumValue(nHeight).value;
  const bool contentMode = cHeightMode == "content";
  const double tol = TableLayoutToleranceMm();

  run.sections = RunSections();
  if (!(ownPlace && ctx.Responde("RestaurarAcumuladoresTabla") && ctx.RestaurarAcumuladoresTabla(tableId))) {
    ResetAcumuladores(ctx);
  }
  LineList headerLines;
  LineList footerLines;
  LineList scratch;
  PartitionSectionLines(run.sections, "header", ctx, kNoRecord, headerLines, scratch);
  PartitionSectionLines(run.sections, "footer", ctx, kNoRecord, footerLines, scratch);
  double footerTop = top + std::max(0.0, height - SectionLinesHeight(footerLines));
  run.y = RenderSectionLines(result, "header", headerLines, top, zBase, box, ctx, kNoRecord);
  run.bodyStart = run.y;
  run.bodyLimit = contentMode ? kContentBodyLimit : std::max(run.bodyStart, footerTop);

  // Where this run ends: the table's own end when a redone page must stop
  // where its earlier version stopped, else the run's.
  long stopAt = WholeOption(options, "nRegistroFinRuntime", run.count);
  if (ownPlace) {
    const Value ends = options.Get("hEstadosTablaFin");
    const Value* own = ends.IsHash() ? ends.AsHash().Find(tableId.AsText()) : nullptr;
    if (own && own->IsHash() && own->AsHash().Has("nSiguiente")) {
      stopAt = WholeOption(own->AsHash(), "nSiguiente", stopAt);
    }
  }
  const long end = std::min(run.count, std::max(p0, stopAt));

  run.breakExpression = std::string(Trim(StringValue(hGroup.Get("cBreakExpression"))));
  run.expressions = GroupExpressions(run.sections, run.breakExpression);
  run.grouping = !run.expressions.Empty();
  run.skipEmpty = TrueOnlyWhenTrue(hGroup.Get("lSkipEmptyValues"));
  run.alsoOnEmpty = TrueOnlyWhenTrue(HGet(run.sections.Get("groupFooter"), "lAlsoOnEmptyGroup"));
  run.footerJudged = run.grouping && SectionIsJudged(run.sections, "groupFooter");
  const bool concatNext = TrueOnlyWhenTrue(HGet(run.sections.Get("groupHeader"), "lConcatNextDataLine"));
  bool detailMayBreakBefore = false;
  for (const Value& line : AsArray(HGet(run.sections.Get("detail"), "aLines"))) {
    if (TrueOnlyWhenTrue(HGet(line, "lPageBreakBefore"))) detailMayBreakBefore = true;
  }
  hPerformanceDiagnostics.Set("nSetupMs", Value::Num(ElapsedMs(tRun), 3));

  const auto tLoop = Clock::now();
  bool groupOpen = false;
  bool headerRepeated = false;
  long next = p0;  // the first record this table has not consumed
  LineList detailLines;
  LineList hiddenDetail;
  LineList pendingFooter;
  LineList footerBoundary;  // every group footer line due at the record's group end, shown or not
  // Warns once when a block can never fit, because the run stops at its
  // record at the body start and the next page run would do the same.
  const auto neverFits = [&](long k) {
    ctx.AddAviso(Value("Bloque de tabla " + StringValue(cId) + " demasiado alto para el cuerpo en el registro " +
                       std::to_string(GlobalRecordIndex(ctx, k))));
  };
  const auto noteFirstDetail = [&]() {
    if (!run.firstDetailNoted) {
      run.firstDetailNoted = true;
      run.firstDetailY = run.y;
    }
  };
  // Without any record (a real run whose data hold no detail rows) no
  // record pass is made: header and footer print over untouched totals;
  // nor with no record left.
  const long last = run.count == 0 || closing ? p0 - 1 : std::max(p0 + 1, end) - 1;
  HeldCursor cursor(ctx);
  for (long k = p0; k <= last; ++k) {
    Value* examined = hPerformanceDiagnostics.Find("nRecordsExamined");
    *examined = Value(static_cast<std::int64_t>(examined->Num()) + 1);
    if (progress && !ctx.InformarRegistroExaminado(k + 1)) break;
    const Value record = k < run.count ? run.records[static_cast<std::size_t>(k)]
                                       : (run.count > 0 ? run.records[0] : Value(Hash()));
    cursor.Take();
    if (!PushRecordVariables(ctx, record, k, run.count, run.records)) break;
    bool stop = false;
    bool consumed = false;
    bool headerConcatenated = false;
    bool accumulatePending = false;
    bool headerPlaced = false;
    bool detailCompleted = false;
    bool breakAfterFooter = false;
    bool footerBreakBefore = false;

    const long held = DetailContinuationOffset(ctx, k);
    const long c = std::max(0L, held);
    // A record resumed from an earlier page: part of its detail, or only its
    // group header, is printed already.
    const bool resumed = held >= 0;
    const GroupState group = RecordGroupState(ctx, run, k, record, resumed);
    bool footerChosen = false;
    // The record ends its group: the footer lines due, judged on the totals
    // they will show (lCounts: the record is still to be counted here).
    const auto chooseFooter = [&](bool lCounts) {
      if (footerChosen) return;
      footerChosen = true;
      pendingFooter = EndingFooterLines(ctx, run, k, record, group.next, lCounts, footerBoundary);
    };
    bool atStart = IsAtBodyStart(run);

    if (TableRequestsPageBreakBefore(ctx) && !atStart) stop = true;
    // Nothing precedes the record in this page's body: a later page offers
    // it no more room, so here it must make progress.
    const bool opensPage = atStart;

    if (!stop && group.starts) {
      // Every group header line the boundary selects resets what it names,
      // whether it shows or not. The reset comes first, so that the lines
      // are judged (conditions, empty tests) and shown on the totals they
      // print; when the header does not go on this page after all, the
      // totals are put back.
      LineList headerBoundary;
      LineList headerLinesGroup;
      Value resetUndo;
      if (group.valuesPresent) {
        headerBoundary = GroupBoundaryLines(SectionEntries(run.sections, "groupHeader"), record, group.previous,
                                            run.breakExpression, ctx);
        if (LinesResetAcumuladores(headerBoundary)) {
          resetUndo = ctx.CopiaAcumuladores();
          if (!resetUndo.IsNil()) ResetLineAcumuladores(headerBoundary, ctx);
        }
        headerLinesGroup = EntriesAmong(VisibleSectionLines(run.sections, "groupHeader", ctx, k), headerBoundary);
      }
      const double h = SectionLinesHeight(headerLinesGroup);
      double concatHeight = 0;
      if (concatNext && !headerLinesGroup.empty()) {
        const LineList firstDetail = VisibleSectionLines(run.sections, "detail", ctx, k);
        if (!firstDetail.empty()) {
          const bool together = SectionKeepsTogether(firstDetail);
          concatHeight = together ? SectionLinesHeight(firstDetail)
                                  : std::max(0.0, NumValue(firstDetail.front().line.Get("nHeight", 8)).value);
          // A record that ends its group brings along the footer that stays
          // with its detail: the detail is fitted with the footer's room
          // kept free below it, whether it goes whole or splits.
          if (group.ends) {
            chooseFooter(true);
            if (SectionKeepWithPrevious(pendingFooter, "groupFooter") && !SectionRequestsPageBreakBefore(pendingFooter)) {
              concatHeight += SectionLinesHeight(pendingFooter);
            }
          }
          if (SectionRequestsPageBreakBefore(firstDetail) && !atStart) stop = true;
          headerConcatenated = true;
        }
      }
      if (!stop && SectionRequestsPageBreakBefore(headerLinesGroup) && !atStart) stop = true;
      // A detail that asks for a new page takes its group header along: the
      // break comes before the header, not between it and the detail.
      if (!stop && !headerConcatenated && !headerLinesGroup.empty() && !atStart && detailMayBreakBefore &&
          SectionRequestsPageBreakBefore(VisibleSectionLines(run.sections, "detail", ctx, k))) {
        stop = true;
      }
      if (!stop && run.y + h > run.bodyLimit + tol) {
        if (atStart) neverFits(k);
        stop = true;
      }
      if (!stop && concatHeight > 0 && run.y + h + concatHeight > run.bodyLimit + tol && !atStart) stop = true;
      if (stop && !resetUndo.IsNil()) ctx.RestablecerAcumuladores(resetUndo);
      if (!stop) {
        if (resetUndo.IsNil() && LinesResetAcumuladores(headerBoundary)) {
          // A context that cannot put totals back resets here; no item made
          // before the reset may be shown.
          ResetLineAcumuladores(headerBoundary, ctx);
          hCellRenderCache.Clear();
        }
        run.y = RenderSectionLines(result, "groupHeader", headerLinesGroup, run.y, zBase, box, ctx, k);
        headerPlaced = !headerLinesGroup.empty();
        groupOpen = true;
      }
    } else if (!stop && group.applies && !groupOpen) {
      groupOpen = true;
    }
    atStart = IsAtBodyStart(run);

    LineList repeat;
    if (!stop && group.valuesPresent && group.continues && !headerRepeated && atStart) {
      LineList candidate = VisibleSectionLines(run.sections, "groupHeader", ctx, k);
      if (SectionRepeatAsHeader(candidate)) repeat = std::move(candidate);
    }

    if (!stop) {
      PartitionSectionLines(run.sections, "detail", ctx, k, detailLines, hiddenDetail);
      // A detail printed in full on an earlier page still owes the page
      // break after it, now due after its footer.
      const bool printedBefore = c > 0 && c >= static_cast<long>(detailLines.size());
      const bool detailBreakAfter = SectionRequestsPageBreakAfter(detailLines);
      // Whether the detail may split is a property of the whole detail, so
      // the lines left of a split record keep the answer of the first page.
      const bool keepTogether = SectionKeepsTogether(detailLines);
      if (c > 0) detailLines.erase(detailLines.begin(), detailLines.begin() + std::min<long>(c, detailLines.size()));
      const double detailHeight = SectionLinesHeight(detailLines);
      if (group.ends) {
        chooseFooter(detailHeight > 0 || (!resumed && SectionForcesAccumulators(hiddenDetail)));
      } else {
        pendingFooter.clear();
      }
      const bool footerKeeps = SectionKeepWithPrevious(pendingFooter, "groupFooter");
      // A footer that asks for a new page before itself cannot also stay on
      // the page of its detail: the break wins, and the footer follows.
      footerBreakBefore = group.ends && SectionRequestsPageBreakBefore(pendingFooter);
      const bool footerStays = group.ends && groupOpen && footerKeeps && !footerBreakBefore;
      double reservedFooter = footerStays ? SectionLinesHeight(pendingFooter) : 0;
      if (printedBefore && detailBreakAfter) breakAfterFooter = true;

      // The room the record's first block takes below what precedes it.
      // The lines left of a split record count as one block when they all
      // keep together: a repeated header goes above them only where all of
      // them follow it.
      const auto firstBlock = [&]() {
        if (detailHeight <= 0) return group.ends ? SectionLinesHeight(pendingFooter) : 0.0;
        const bool whole = SectionKeepsTogether(detailLines);
        const LineList first(detailLines.begin(), detailLines.begin() + (whole ? detailLines.size() : 1));
        return SectionLinesHeight(first) + reservedFooter;
      };
      if (!repeat.empty()) {
        // The group header is repeated only where the record's first block
        // follows it on this page; otherwise the record goes first, so that
        // no page holds a repeated header alone.
        if (run.y + SectionLinesHeight(repeat) + firstBlock() <= run.bodyLimit + tol) {
          run.y = RenderSectionLines(result, "groupHeaderRepeat", repeat, run.y, zBase, box, ctx, k);
          headerRepeated = true;
        }
      }
      atStart = IsAtBodyStart(run);

      if (!stop && detailHeight > 0) {
        // Group header lines that this record placed on this page came with
        // it; only what precedes them can be broken away from.
        if (SectionRequestsPageBreakBefore(detailLines) && !headerConcatenated && !opensPage) stop = true;
        // How much of the detail goes on this page: every line, the first n
        // (n < all, a split), or none (0).
        const auto linesPlaced = [&](double reserve) -> std::size_t {
          if (keepTogether) return run.y + detailHeight + reserve > run.bodyLimit + tol ? 0 : detailLines.size();
          const LineList fitting =
              FittingSectionLines(detailLines, std::max(0.0, run.bodyLimit - run.y - reserve), atStart);
          if (fitting.size() == detailLines.size() && run.y + detailHeight + reserve > run.bodyLimit + tol) return 0;
          return fitting.size();
        };
        std::size_t placed = stop ? 0 : linesPlaced(reservedFooter);
        if (!stop && placed == 0 && opensPage && reservedFooter > 0) {
          // The footer cannot stay with the record even on a page of its
          // own: it yields and follows on the next page.
          placed = linesPlaced(0);
          if (placed > 0) {
            reservedFooter = 0;
            neverFits(k);
          }
        }
        // A split detail's line taller than the room left is placed at the
        // body start all the same, overflowing: the first line by the
        // fitting rule, a later one here. Not on the last page, though,
        // when a page that is not the last has room for it: the record
        // waits for such a page, and what the last page alone shows follows
        // on a later page rather than over it.
        const bool overflowLater = !stop && placed == 0 && atStart && !keepTogether && c > 0;
        const auto waitsOffLastPage = [&]() {
          if (stop || !atStart || keepTogether || contentMode || detailLines.empty()) return false;
          const double firstHeight = SectionLinesHeight(LineList(detailLines.begin(), detailLines.begin() + 1));
          const double room = std::max(0.0, run.bodyLimit - run.y - reservedFooter);
          const bool overflows = overflowLater || (placed > 0 && firstHeight > room + tol);
          return overflows && IsKnownLastPage(options) &&
                 firstHeight <= BodyLimitOffLastPage(ctx, run, options) - run.y - reservedFooter + tol;
        };
        if (waitsOffLastPage()) {
          placed = 0;
          stop = true;
        } else if (overflowLater) {
          placed = detailLines.size();
          neverFits(k);
        }
        if (!stop && placed == 0) {
          if (atStart) {
            neverFits(k);
          } else if (opensPage && headerPlaced && c == 0) {
            // The group header and the detail never fit together: the
            // header stays on this page and the record resumes on the next.
            SetDetailContinuation(ctx, k, 0);
          }
          stop = true;
        }
        if (!stop && placed < detailLines.size()) {
          noteFirstDetail();
          const LineList fitting(detailLines.begin(), detailLines.begin() + static_cast<long>(placed));
          run.y = RenderSectionLines(result, "detail", fitting, run.y, zBase, box, ctx, k);
          SetDetailContinuation(ctx, k, c + static_cast<long>(placed));
          stop = true;
        }
        if (!stop) {
          noteFirstDetail();
          run.y = RenderSectionLines(result, "detail", detailLines, run.y, zBase, box, ctx, k);
          ClearDetailContinuation(ctx);
          AcumularDetalle(ctx);
          detailCompleted = true;
          if (detailBreakAfter) {
            if (HasNextLogicalBlockAfterDetail(k, run.count, group.ends, pendingFooter) &&
                !(group.ends && !pendingFooter.empty() && footerKeeps)) {
              // The group ends here with no footer line to show: its hidden
              // lines still reset what they name.
              if (group.ends) ResetLineAcumuladores(footerBoundary, ctx);
              consumed = true;
              stop = true;
            } else {
              // Deferred so that the footer stays with the detail; the page
              // still breaks, after the footer.
              breakAfterFooter = true;
            }
          }
        }
      } else if (!stop && !resumed && SectionForcesAccumulators(hiddenDetail)) {
        // Accumulated once the record is sure to complete on this page, so
        // that a group footer that does not fit cannot count it twice (a
        // resumed record without detail lines was counted before).
        accumulatePending = true;
      }
    }

    if (!stop && group.ends) {
      atStart = IsAtBodyStart(run);
      const double h = SectionLinesHeight(pendingFooter);
      // A footer below nothing but its record's own group header lines is
      // where a new page would put it: its break before has nothing to do.
      const bool breakHere = footerBreakBefore && !(opensPage && !detailCompleted);
      const bool tooTall = h > 0 && run.y + h > run.bodyLimit + tol;
      if (breakHere || tooTall) {
        if (!breakHere && atStart) {
          neverFits(k);
        } else if (detailCompleted) {
          // A detail printed and counted here is not printed again: the
          // record resumes on the next page with its footer alone.
          SetDetailContinuation(ctx, k, c + static_cast<long>(detailLines.size()));
        } else if (breakHere ? headerPlaced : opensPage && detailLines.empty()) {
          // A record without detail lines whose footer cannot follow its
          // group header here: the header stays, and the footer follows on
          // the next page.
          if (!breakHere) neverFits(k);
          if (accumulatePending) AcumularDetalle(ctx);
          accumulatePending = false;
          SetDetailContinuation(ctx, k, c);
        }
        stop = true;
      }
      if (!stop) {
        if (accumulatePending) {
          AcumularDetalle(ctx);
          accumulatePending = false;
        }
        hCellRenderCache.Clear();
        run.y = RenderSectionLines(result, "groupFooter", pendingFooter, run.y, zBase, box, ctx, k);
        ResetLineAcumuladores(footerBoundary, ctx);
        groupOpen = false;
        if ((SectionRequestsPageBreakAfter(pendingFooter) || breakAfterFooter) && k < run.count - 1) {
          consumed = true;
          stop = true;
        }
        pendingFooter.clear();
      }
    }
    if (!stop && accumulatePending) AcumularDetalle(ctx);
    if (!stop) consumed = true;
    if (consumed) {
      if (resumed) ClearDetailContinuation(ctx);
      MarkRecordConsumed(ctx, k);
      next = k + 1;
    }
    PopRecordVariables(ctx);
    if (stop) break;
  }
  cursor.PutBack();
  if (ownPlace) ctx.SetEstadoTabla(tableId, next);
  hPerformanceDiagnostics.Set("nRecordLoopMs", Value::Num(ElapsedMs(tLoop), 3));

  const auto tFinish = Clock::now();
  hCellRenderCache.Clear();
  PartitionSectionLines(run.sections, "footer", ctx, kNoRecord, footerLines, scratch);
  footerTop = top + std::max(0.0, height - SectionLinesHeight(footerLines));
  const double footerY = contentMode ? run.y : (lFooterOnBottom ? footerTop : std::min(run.y, footerTop));
  RenderFixedSeparators(result, run.sections, run.firstDetailNoted ? run.firstDetailY : run.bodyStart, footerY, zBase,
                        box, ctx);
  const double yEnd = RenderSectionLines(result, "footer", footerLines, footerY, zBase, box, ctx, kNoRecord);
  if (contentMode && box.IsHash() && !result.Empty()) {
    Hash boxItem = box.AsHash();
    boxItem.Set("alto", Value::Num(std::max(0.1, yEnd - top), 2));
    boxItem.Set("modoAlto", "content");
  }
  hPerformanceDiagnostics.Set("nFinishMs", Value::Num(ElapsedMs(tFinish), 3));
  hPerformanceDiagnostics.Set("nTotalMs", Value::Num(ElapsedMs(tRun), 3));
  return Value(result);
}

}  // namespace zr
