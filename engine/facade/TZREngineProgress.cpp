// TZREngineProgress.cpp - progress callback, cancellation and the three
// diagnostics hashes.
#include "engine/facade/TZREngine.h"

namespace zr {

TZREngine& TZREngine::SetProgressCallback(const Value& bCallback) {
  if (bCallback.IsNil() || bCallback.IsCallable()) bProgressCallback = bCallback;
  return *this;
}

bool TZREngine::WasCanceled() const { return lCanceled; }

TZREngine& TZREngine::SetInputDiagnostics(const Value& lActivo) {
  lInputDiagnostics = lActivo.IsLogical() && lActivo.AsLogical();
  hInputDiagnostics = DiagnosticoEntradaInicial();
  return *this;
}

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

void TZREngine::ResetProgress() {
  lCanceled = false;
  lProgressDefinitive = true;
  lProgressNotified = false;
  nProgressLine = 0;
  nProgressTotal = static_cast<std::int64_t>(aRegLine.Len());
  nProgressPages = 0;
  nProgressLastTime = 0.0;
}

// Not built yet: the run orchestration completes these three.
Value TZREngine::ApplyProgressOptions(const Value& hOpciones) { return hOpciones; }

bool TZREngine::NotifyProgress(const Value&, const Value&, const Value&, bool) { return !lCanceled; }

TZREngine::DocumentoRef TZREngine::FinishProgress(DocumentoRef oDoc) { return oDoc; }

}  // namespace zr
