// TZREngineLogical.cpp - logical documents: the break, its ranges and the
// child facades that compose one document each.
#include "engine/facade/TZREngine.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

bool EsNombreCampoBreak(std::string_view c) {
  for (const char ch : c) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  }
  return !c.empty();
}

}  // namespace

TZREngine& TZREngine::SetLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos) {
  hLogicalDocumentBreak = NormalizeLogicalDocumentBreak(cGrupo, xCampos);
  lLogicalDocumentBreakDisabled = false;
  return *this;
}

TZREngine& TZREngine::DisableLogicalDocumentBreak() {
  lLogicalDocumentBreakDisabled = true;
  return *this;
}

Hash TZREngine::NormalizeLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  if (cG.empty() || NormalizarNombre(xCampos) == "DOCUMENTO") return Hash();
  Array aEntrada;
  if (const Array* a = xCampos.ArrayIf()) {
    aEntrada = *a;
  } else if (const std::string* s = xCampos.TextIf()) {
    for (std::string& c : Split(*s, '+')) aEntrada.Add(Value(std::move(c)));
  } else {
    return Hash();
  }
  Array aCampos;
  for (const Value& x : aEntrada) {
    const std::string* s = x.TextIf();
    if (s == nullptr) continue;
    std::string_view c = Trim(*s);
    if (const std::size_t p = c.rfind('.'); p != std::string_view::npos) c = c.substr(p + 1);
    const std::string cCampo = Upper(Trim(c));
    if (!EsNombreCampoBreak(cCampo)) return Hash();
    bool lRepetido = false;
    for (const Value& y : aCampos) lRepetido = lRepetido || y.AsText() == cCampo;
    if (!lRepetido) aCampos.Add(Value(cCampo));
  }
  if (aCampos.Empty()) return Hash();
  Hash h;
  h.Set("cDetailGroup", cG);
  h.Set("aFields", aCampos);
  return h;
}

void TZREngine::LoadLogicalDocumentBreak(PlantillaRef oPlantilla) {
  if (lLogicalDocumentBreakDisabled || !oPlantilla) return;
  const Value hBreak = HGet(DatosPlantilla(oPlantilla), "hLogicalDocumentBreak");
  if (!hBreak.IsHash()) return;
  Value xCampos = HGet(hBreak, "aFields");
  if (!xCampos.IsArray() || xCampos.AsArray().Empty()) xCampos = HGet(hBreak, "cSourceExpression", Value(""));
  hLogicalDocumentBreak = NormalizeLogicalDocumentBreak(HGet(hBreak, "cDetailGroup", Value("UXANQUERY")), xCampos);
}

// Not built yet: the run orchestration completes the operations below.
Array TZREngine::LogicalDocumentRanges() { return Array(); }

Array TZREngine::LogicalDocumentFieldIndexes(const Hash&) { return Array(); }

std::string TZREngine::LogicalDocumentRecordKey(const Value&, const Array&) { return {}; }

Array TZREngine::SliceLogicalDataVarChanges(std::int64_t, std::int64_t) const { return Array(); }

void TZREngine::CloneLogicalDocumentInput(TZREngine&, std::int64_t, std::int64_t) const {}

TZREngine::DocumentoRef TZREngine::GenerarDocumentosLogicos(PlantillaRef) {
  cLastError = kMotorNoDisponible;
  return nullptr;
}

}  // namespace zr
