// TTableGroups.cpp - group expressions, group values and signatures, the
// per-record group flags and the group lines between neighbouring records.
#include <string>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/tables/ContextoTabla.h"
#include "engine/tables/TTable.h"
#include "engine/values/GroupValue.h"
#include "engine/values/TextForms.h"

namespace zr {

// Both sides are trimmed before comparing, so " TOTAL " counts as collected when "TOTAL" is
// already present; entries that are not text never match.
bool TTable::GroupExpressionCollected(const Array& aExpressions, std::string_view cExpression) {
  const std::string_view wanted = Trim(cExpression);
  for (const Value& x : aExpressions) {
    if (x.IsText() && Trim(x.AsText()) == wanted) return true;
  }
  return false;
}

// Non-text or blank expressions are skipped, and a duplicate by trimmed text is dropped, so the
// list keeps each expression once, at the place it first appeared, with its text as given.
void TTable::CollectGroupExpression(Array& aExpressions, const Value& cExpression) {
  if (!cExpression.IsText() || Trim(cExpression.AsText()).empty()) return;
  if (!GroupExpressionCollected(aExpressions, cExpression.AsText())) aExpressions.Add(cExpression);
}

Array TTable::GroupExpressions(const Hash& hSecs, const std::string& cBreakExpression) const {
  Array expressions;
  // Order: saved break expressions, then group header lines, then group footer lines; e.g. saved
  // ["A"], header line "B", footer line "A" and break "C" give ["C", "A", "B"] once the break
  // expression is put first below.
  for (const Value& e : AsArray(hGroup.Get("aBreakExpressions"))) CollectGroupExpression(expressions, e);
  for (const char* section : {"groupHeader", "groupFooter"}) {
    for (const Value& line : AsArray(HGet(hSecs.Get(section), "aLines"))) {
      CollectGroupExpression(expressions, Value(std::string(Trim(StringValue(HGet(line, "cGroupExpression"))))));
    }
  }
  if (!cBreakExpression.empty() && !GroupExpressionCollected(expressions, cBreakExpression)) {
    expressions.Insert(0, Value(cBreakExpression));
  }
  return expressions;
}

// A non-text or empty expression yields nil; a record field whose key equals the expression text
// exactly is returned as is, without any evaluation.
Value TTable::GroupValue(const Value& cExpression, const Value& hRecord, ContextoTabla& ctx) {
  if (!cExpression.IsText() || cExpression.AsText().empty()) return Value();
  if (hRecord.IsHash()) {
    if (const Value* field = hRecord.AsHash().Find(cExpression.AsText())) return *field;
  }
  // The record is pushed as local variables only when it has fields and the context answers both
  // push and pop, so every push below is matched by the pop after evaluation.
  const bool frame = hRecord.IsHash() && !hRecord.AsHash().Empty() && ctx.Responde("PushVariablesLocales") &&
                     ctx.Responde("PopVariablesLocales");
  if (frame) ctx.PushVariablesLocales(hRecord);
  Value v = ctx.EvaluarFormula(cExpression);
  // An evaluation that the typed evaluator reports as an error becomes nil, which
  // GroupValueIsEmpty then treats as an empty value.
  if (TContextoEjecucion* typed = ctx.Tipado(); typed && typed->oEvaluador &&
                                               typed->oEvaluador->EsResultadoError(cExpression, v)) {
    v = Value();
  }
  if (frame) ctx.PopVariablesLocales();
  return v;
}

// One value per expression, in list order, rendered as text; two records belong to the same group
// exactly when these strings are equal.
std::string TTable::GroupSignature(const Array& aExpressions, const Value& hRecord, ContextoTabla& ctx) {
  Array values;
  for (const Value& e : aExpressions) values.Add(GroupValue(e, hRecord, ctx));
  return ExpressionText(Value(values));
}

// Numbers, zero included, and logical values are never empty; only nil and whitespace-only text
// are.
bool TTable::GroupValueIsEmpty(const Value& x) { return x.IsNil() || (x.IsText() && Trim(x.AsText()).empty()); }

// Returns true for an empty expression list, and stops evaluating at the first value that is not
// empty.
bool TTable::GroupSignatureIsEmpty(const Array& aExpressions, const Value& hRecord, ContextoTabla& ctx) {
  for (const Value& e : aExpressions) {
    if (!GroupValueIsEmpty(GroupValue(e, hRecord, ctx))) return false;
  }
  return true;
}

bool TTable::GroupValuesEqual(const Value& a, const Value& b) { return SameGroupValue(a, b); }

// The runtime list is indexed by the global position, so a neighbour on an earlier page can still
// be found; e.g. with nRegistroBase 10 and no global flag, k 0 and offset -1 read runtime entry 9.
// Otherwise the local list at k + offset is used, and anything out of range or not a hash gives
// nil.
Value TTable::AdjacentRuntimeRecord(ContextoTabla& ctx, const Array& aRecords, long k, long nOffset) const {
  const long g = GlobalRecordIndex(ctx, k) + nOffset;
  const Value runtime = ctx.GetOpciones().Get("aRegistrosDetalleRuntime");
  if (runtime.IsArray() && g >= 0 && g < static_cast<long>(runtime.AsArray().Len())) {
    const Value& r = runtime.AsArray()[static_cast<std::size_t>(g)];
    if (r.IsHash()) return r;
  }
  const long i = k + nOffset;
  if (i >= 0 && i < static_cast<long>(aRecords.Len()) && aRecords[static_cast<std::size_t>(i)].IsHash()) {
    return aRecords[static_cast<std::size_t>(i)];
  }
  return Value();
}

// A line without its own group expression uses the table's break expression. A line is selected
// when no expression applies, when there is no neighbour (first or last record), or when the two
// records' values differ.
TTable::LineList TTable::GroupBoundaryLines(const LineList& entries, const Value& hRecord, const Value& hOther,
                                            const std::string& cBreakExpression, ContextoTabla& ctx) const {
  LineList selected;
  for (const auto& e : entries) {
    std::string expression(Trim(StringValue(e.line.Get("cGroupExpression"))));
    if (expression.empty()) expression = cBreakExpression;
    const Value x(expression);
    if (expression.empty() || hOther.IsNil() ||
        !GroupValuesEqual(GroupValue(x, hRecord, ctx), GroupValue(x, hOther, ctx))) {
      selected.push_back(e);
    }
  }
  return selected;
}

// The index kept is the line's position in aLines, counting skipped non-hash lines, so that
// entries from other listings of the same section can be matched by index.
TTable::LineList TTable::SectionEntries(const Hash& hSecs, std::string_view cSection) {
  LineList entries;
  const Array lines = AsArray(HGet(hSecs.Get(cSection), "aLines"));
  for (std::size_t i = 0; i < lines.Len(); ++i) {
    if (lines[i].IsHash()) entries.push_back({static_cast<long>(i), lines[i].AsHash()});
  }
  return entries;
}

// A single forward merge by index, so both lists must be in ascending index order, as
// SectionEntries and PartitionSectionLines build them; the entries kept come from the first list.
TTable::LineList TTable::EntriesAmong(const LineList& entries, const LineList& chosen) {
  LineList out;
  auto at = chosen.begin();
  for (const auto& e : entries) {
    while (at != chosen.end() && at->index < e.index) ++at;
    if (at != chosen.end() && at->index == e.index) out.push_back(e);
  }
  return out;
}

// True when some line's display depends on evaluation: a condition formula, a non-blank suppress
// condition, or lIgnoreEmpty set to true.
bool TTable::SectionIsJudged(const Hash& hSecs, std::string_view cSection) {
  for (const auto& e : SectionEntries(hSecs, cSection)) {
    const Value suppress = e.line.Get("cSuppressCondition");
    const Value ignoreEmpty = e.line.Get("lIgnoreEmpty");
    if (!Trim(StringValue(e.line.Get("cConditionFormula"))).empty() ||
        (suppress.IsText() && !IsBlankText(suppress.AsText())) || (ignoreEmpty.IsLogical() && ignoreEmpty.AsLogical())) {
      return true;
    }
  }
  return false;
}

bool TTable::SectionRepeatAsHeader(const LineList& entries) {
  for (const auto& e : entries) {
    const Value v = e.line.Get("lRepeatAsHeader");
    if (v.IsLogical() && v.AsLogical()) return true;
  }
  return false;
}

// A non-empty group footer answers true even when none of its lines sets the flag; other sections
// need a line with it set to true.
bool TTable::SectionKeepWithPrevious(const LineList& entries, std::string_view cSection) {
  for (const auto& e : entries) {
    const Value v = e.line.Get("lKeepWithPrevious");
    if (v.IsLogical() && v.AsLogical()) return true;
  }
  return cSection == "groupFooter" && !entries.empty();
}

// A line counts only when its list holds at least one text name.
bool TTable::LinesResetAcumuladores(const LineList& entries) {
  for (const auto& e : entries) {
    for (const Value& n : AsArray(e.line.Get("aResetAcumuladores"))) {
      if (n.IsText()) return true;
    }
  }
  return false;
}

// One reset call per line that names any text entry, passing that line's whole list as given; a
// context without the method resets nothing.
void TTable::ResetLineAcumuladores(const LineList& entries, ContextoTabla& ctx) {
  if (!ctx.Responde("ResetAcumuladoresSeleccionados")) return;
  for (const auto& e : entries) {
    const Array names = AsArray(e.line.Get("aResetAcumuladores"));
    bool anyText = false;
    for (const Value& n : names) anyText = anyText || n.IsText();
    if (anyText) ctx.ResetAcumuladoresSeleccionados(Value(names));
  }
}

}  // namespace zr
