// TZREngineProgress.cpp - progress callback, cancellation and the three
// diagnostics hashes.
#include "engine/facade/TZREngine.h"

#include <algorithm>
#include <cmath>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Platform.h"

namespace zr {

// Only nil or a callable is stored; any other value leaves the previous callback in place. Passing
// nil clears it, because NotifyProgress and ApplyProgressOptions both test IsCallable before using
// it.
TZREngine& TZREngine::SetProgressCallback(const Value& bCallback) {
  if (bCallback.IsNil() || bCallback.IsCallable()) bProgressCallback = bCallback;
  return *this;
}

// lCanceled is set when the callback answers logical false, and ResetProgress clears it at the
// start of each run.
bool TZREngine::WasCanceled() const { return lCanceled; }

// Only a logical true enables input diagnostics; numbers, text and nil switch them off. Each call
// also resets the input hash to zeros, which drops the counts from an earlier run.
TZREngine& TZREngine::SetInputDiagnostics(const Value& lActivo) {
  lInputDiagnostics = lActivo.IsLogical() && lActivo.AsLogical();
  hInputDiagnostics = DiagnosticoEntradaInicial();
  return *this;
}

// Each getter returns a clone, so the host cannot change the engine's own diagnostics through the
// hash it receives.
Hash TZREngine::GetInputDiagnostics() const { return hInputDiagnostics.Clone(); }
Hash TZREngine::GetPaginationDiagnostics() const { return hPaginationDiagnostics.Clone(); }
Hash TZREngine::GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

Hash TZREngine::DiagnosticoEntradaInicial() {
  Hash h;
  h.Set("nNormalizeMs", Value::Num(0.0, 1));
  h.Set("nAccumulateMs", Value::Num(0.0, 1));
  h.Set("nRecords", 0);
  h.Set("nValues", 0);
  return h;
}

Hash TZREngine::DiagnosticoPaginacionInicial() {
  Hash h;
  h.Set("nTotalDataLines", 0);
  h.Set("nLastDataLine", 0);
  h.Set("nPages", 0);
  // The reason stays "not-started" until a pagination run writes its own reason.
  h.Set("cTerminationReason", "not-started");
  h.Set("lLastPageSplit", false);
  h.Set("nLastPageSplitPages", 0);
  return h;
}

Hash TZREngine::DiagnosticoRendimientoInicial(std::string_view cModo) {
  Hash h;
  h.Set("cMode", cModo);
  for (const std::string_view k : {"nValidateMs", "nTemplateMs", "nMeasurementMs", "nDefinitiveMs", "nPageEngineMs",
                                   "nPageCompositionMs", "nPageReflowMs", "nPagePaginationMs", "nPageOverheadMs",
                                   "nSelectiveFinalizeMs"}) {
    h.Set(k, Value::Num(0.0, 1));
  }
  h.Set("nPageExecutions", 0);
  for (const std::string_view k : {"nTableSetupMs", "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs",
                                   "nTableRenderLinesMs", "nTableCellContentMs", "nTableAccumulateMs"}) {
    h.Set(k, Value::Num(0.0, 1));
  }
  h.Set("nTableRecordsExamined", 0);
  h.Set("nTotalMs", Value::Num(0.0, 1));
  return h;
}

// The total is taken from the detail records in aRegLine. A zero last time and lProgressNotified
// false let the first call through regardless of the interval.
void TZREngine::ResetProgress() {
  lCanceled = false;
  lProgressDefinitive = true;
  lProgressNotified = false;
  nProgressLine = 0;
  nProgressTotal = static_cast<std::int64_t>(aRegLine.Len());
  nProgressPages = 0;
  nProgressLastTime = 0.0;
}

// ---- progress calls

bool TZREngine::NotifyProgress(const Value& nRegistros, const Value& nTotal, const Value& nPaginas, bool lForzado) {
  // After a cancel, each later call returns false without calling the host, so a loop that checks
  // the result stops at once.
  if (lCanceled) return false;
  // Without a callback, progress always answers continue.
  if (!bProgressCallback.IsCallable()) return true;
  // Non-numbers and non-finite numbers count as 0, and fractions are truncated toward zero: 12.9
  // gives 12, and -3.5 gives -3, which the clamps below turn into 0.
  const auto entero = [](const Value& x) -> std::int64_t {
    return x.IsNumber() && std::isfinite(x.Num()) ? static_cast<std::int64_t>(std::trunc(x.Num())) : 0;
  };
  const std::int64_t nT = std::max<std::int64_t>(0, entero(nTotal));
  // Records are clamped to the range from 0 to the total and never go below the last reported
  // line. With a last line of 40 and a total of 100, a call with 25 reports 40 and a call with 150
  // reports 100.
  const std::int64_t nR = std::max(nProgressLine, std::min(nT, std::max<std::int64_t>(0, entero(nRegistros))));
  const std::int64_t nP = std::max(nProgressPages, std::max<std::int64_t>(0, entero(nPaginas)));
  const double nAhora = static_cast<double>(MonotonicMillis());
  // The counters are updated before the throttle, so a dropped call still advances what the next
  // delivered call reports.
  nProgressLine = nR;
  nProgressTotal = nT;
  nProgressPages = nP;
  // Unforced calls that arrive within kProgressIntervalMs of the last delivered one are dropped.
  // The first call and forced calls always reach the host.
  if (!lForzado && lProgressNotified && nAhora - nProgressLastTime < kProgressIntervalMs) return true;
  nProgressLastTime = nAhora;
  lProgressNotified = true;
  const Value aArgs[] = {Value(nR), Value(nT), Value(nP)};
  const Value xRespuesta = bProgressCallback.Call(aArgs);
  // Only a logical false cancels; any other answer, nil included, means continue.
  if (xRespuesta.IsLogical() && !xRespuesta.AsLogical()) lCanceled = true;
  return !lCanceled;
}

Value TZREngine::ApplyProgressOptions(const Value& hOpciones) {
  // Without a callable callback or an options hash, no progress entries are added.
  if (!bProgressCallback.IsCallable() || !hOpciones.IsHash()) return hOpciones;
  Hash h = hOpciones.AsHash();
  h.Set("lProgressActive", true);
  // The run's callables live in options that die with the run, well before
  // the facade.
  h.Set("bProgressRecord", Value::Fn([this](std::span<const Value> args) -> Value {
          // In a measuring pass lProgressDefinitive is false, so the engine's record argument is
          // ignored and the last reported line is repeated; the host's count does not move while
          // pages are only being measured.
          const Value n = lProgressDefinitive && !args.empty() ? args[0] : Value(nProgressLine);
          return Value(NotifyProgress(n, Value(nProgressTotal), Value(nProgressPages), false));
        }));
  h.Set("bProgressPage", Value::Fn([this](std::span<const Value> args) -> Value {
          // Pages follow the same rule as records: a measuring pass repeats the last reported page
          // count.
          const Value n = lProgressDefinitive && !args.empty() ? args[0] : Value(nProgressPages);
          return Value(NotifyProgress(Value(nProgressLine), Value(nProgressTotal), n, false));
        }));
  return hOpciones;
}

TZREngine::DocumentoRef TZREngine::FinishProgress(DocumentoRef oDoc) {
  if (lCanceled) {
    TerminarDocumento(oDoc);
    return nullptr;
  }
  if (!oDoc) return nullptr;
  // A generation that stopped early reports the records it really placed,
  // as its message does: the last call may go below the records examined.
  const std::int64_t nHechos = nProgressFinal >= 0 ? nProgressFinal : nProgressTotal;
  // NotifyProgress never reports below nProgressLine, so the line is lowered first. For example, a
  // line of 80 with 60 records placed reports 60.
  nProgressLine = std::min(nProgressLine, nHechos);
  // The call is forced so the throttle cannot drop it. A false answer at this last call still
  // discards the finished document.
  if (!NotifyProgress(Value(nHechos), Value(nProgressTotal), Value(oDoc->TotalPaginas()), true)) {
    TerminarDocumento(oDoc);
    return nullptr;
  }
  return oDoc;
}

}  // namespace zr
