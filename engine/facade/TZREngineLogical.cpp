// TZREngineLogical.cpp - logical documents: the break, its ranges and the
// child facades that compose one document each.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Set only when no range can be formed and no more specific error has already been set.
constexpr std::string_view kSinDocumentosLogicos = "No se han podido determinar los documentos logicos del detalle.";
// The merged document spools like a page-by-page run's document.
constexpr std::int64_t kRegistrosSpoolDesdeInicio = 20000;
// Passed to the merged document's automatic spooling; the record constant above turns spooling on
// from the first page once the detail reaches it.
constexpr std::int64_t kObjetosSpoolAutomatico = 50000;

// Accepts only non-empty names made of upper-case ASCII letters, digits and underscores; callers
// upper-case first, so lower-case input still passes.
bool EsNombreCampoBreak(std::string_view c) {
  for (const char ch : c) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  }
  return !c.empty();
}

}  // namespace

TZREngine& TZREngine::SetLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos) {
  // The host's group name arrives in the input encoding; a template's break
  // is template text and is never converted.
  hLogicalDocumentBreak = NormalizeLogicalDocumentBreak(Value(GrupoEntrada(cGrupo)), xCampos);
  // Setting a break turns breaking back on after an earlier DisableLogicalDocumentBreak.
  lLogicalDocumentBreakDisabled = false;
  return *this;
}

TZREngine& TZREngine::DisableLogicalDocumentBreak() {
  // Once set, LoadLogicalDocumentBreak ignores the template's break, so a child never splits its
  // slice again.
  lLogicalDocumentBreakDisabled = true;
  return *this;
}

Hash TZREngine::NormalizeLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  // An empty group or the value DOCUMENTO yields an empty hash, which means no break.
  if (cG.empty() || NormalizarNombre(xCampos) == "DOCUMENTO") return Hash();
  Array aEntrada;
  if (const Array* a = xCampos.ArrayIf()) {
    aEntrada = *a;
  } else if (const std::string* s = xCampos.TextIf()) {
    // Example: "q.cliente + Serie" splits into two entries; each is trimmed, cut after its last
    // dot and upper-cased, giving CLIENTE and SERIE.
    for (std::string& c : Split(*s, '+')) aEntrada.Add(Value(std::move(c)));
  } else {
    return Hash();
  }
  Array aCampos;
  for (const Value& x : aEntrada) {
    const std::string* s = x.TextIf();
    // Non-text array entries are skipped, but a single invalid name voids the whole break.
    if (s == nullptr) continue;
    std::string_view c = Trim(*s);
    if (const std::size_t p = c.rfind('.'); p != std::string_view::npos) c = c.substr(p + 1);
    const std::string cCampo = Upper(Trim(c));
    if (!EsNombreCampoBreak(cCampo)) return Hash();
    bool lRepetido = false;
    // Duplicates are dropped, and the fields keep the order of their first occurrence.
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
  // A template break replaces one set by the host; a template without one leaves the host's break
  // in place.
  const Value hBreak = HGet(DatosPlantilla(oPlantilla), "hLogicalDocumentBreak");
  if (!hBreak.IsHash()) return;
  Value xCampos = HGet(hBreak, "aFields");
  // An empty or missing field array falls back to the text expression, and the group defaults to
  // UXANQUERY.
  if (!xCampos.IsArray() || xCampos.AsArray().Empty()) xCampos = HGet(hBreak, "cSourceExpression", Value(""));
  hLogicalDocumentBreak = NormalizeLogicalDocumentBreak(HGet(hBreak, "cDetailGroup", Value("UXANQUERY")), xCampos);
}

// ---- ranges and keys

Array TZREngine::LogicalDocumentRanges() {
  // No rows, or a break whose fields cannot all be found (an empty break included), yields no
  // ranges.
  if (aRegLine.Empty()) return Array();
  const Array aPosiciones = LogicalDocumentFieldIndexes(hLogicalDocumentBreak);
  if (aPosiciones.Empty()) return Array();
  Array aRangos;
  std::string cAnterior;
  std::int64_t nInicio = 1;
  // Closes the open range at nFin under the key of its rows.
  const auto cerrar = [&](std::int64_t nFin) {
    Hash h;
    h.Set("nStart", Value(nInicio));
    h.Set("nEnd", Value(nFin));
    h.Set("cKey", cAnterior);
    aRangos.Add(Value(std::move(h)));
  };
  const std::int64_t n = static_cast<std::int64_t>(aRegLine.Len());
  for (std::int64_t i = 1; i <= n; ++i) {
    std::string cClave = LogicalDocumentRecordKey(aRegLine[static_cast<std::size_t>(i - 1)], aPosiciones);
    // A range ends wherever the key changes, so equal keys that are not adjacent form separate
    // ranges. Example: keys A, A, B, A give the ranges 1–2, 3–3 and 4–4.
    if (i > 1 && cClave != cAnterior) {
      cerrar(i - 1);
      nInicio = i;
    }
    cAnterior = std::move(cClave);
  }
  // The last range always closes at the final row, so a constant key gives the single range 1 to
  // n.
  cerrar(n);
  return aRangos;
}

Array TZREngine::LogicalDocumentFieldIndexes(const Hash& hBreak) {
  const Value* vCampos = hBreak.Find("aFields");
  if (vCampos == nullptr || !vCampos->IsArray()) return Array();
  const Array& aCampos = vCampos->AsArray();
  const std::string cGrupo = NormalizarNombre(hBreak.Get("cDetailGroup"));
  std::vector<std::int64_t> aPos(aCampos.Len(), 0);
  for (std::size_t i = 0; i < aStructLine.Len(); ++i) {
    const Value& hCampo = aStructLine[i];
    // Only definitions of the break's group count; names are compared after trimming and
    // upper-casing.
    if (!hCampo.IsHash() || NormalizarNombre(hCampo.AsHash().Get("grupo")) != cGrupo) continue;
    const std::string cNombre = NormalizarNombre(hCampo.AsHash().Get("nombre"));
    for (std::size_t k = 0; k < aCampos.Len(); ++k) {
      // If the group defines a name twice, the later position wins.
      if (aCampos[k].IsText() && aCampos[k].AsText() == cNombre) aPos[k] = static_cast<std::int64_t>(i) + 1;
    }
  }
  Array aPosiciones;
  for (const std::int64_t p : aPos) {
    if (p == 0) {
      // One missing field makes the whole break unusable; the error names the group and the
      // requested fields.
      cLastError = "La ruptura logica de documentos requiere campos que no existen en el detalle " + cGrupo + ": " +
                   ExpressionText(*vCampos);
      return Array();
    }
    aPosiciones.Add(Value(p));
  }
  return aPosiciones;
}

// Positions are 1-based into the row; one outside it stands for NIL.
std::string TZREngine::LogicalDocumentRecordKey(const Value& aFila, const Array& aPosiciones) {
  const Array* a = aFila.ArrayIf();
  std::string cClave;
  for (std::size_t k = 0; k < aPosiciones.Len(); ++k) {
    // Values are appended in the break's field order with a separator byte between them;
    // LogicalDocumentRanges compares the whole strings.
    if (k > 0) cClave += '\x1E';
    const double p = aPosiciones[k].IsNumber() ? aPosiciones[k].Num() : 0.0;
    // Rows that are not arrays, and positions past the row's end, contribute a NIL value.
    const bool lDentro = a != nullptr && p >= 1.0 && p <= static_cast<double>(a->Len());
    AppendExpressionText(cClave, lDentro ? (*a)[static_cast<std::size_t>(p) - 1] : Value());
  }
  return cClave;
}

// ---- the child's input

// Every change made at or before the range's first record reaches the child
// at its first record (index 0); changes inside the range move with it. The
// entries keep their log order, so where the log is not sorted by record the
// child still sees, record for record, the value the parent sees.
Array TZREngine::SliceLogicalDataVarChanges(std::int64_t nPrimero, std::int64_t nUltimo) const {
  // Worked for the range 5–8: f is 4 and l is 7, so an entry at 2 or 4 becomes 0, one at 6 becomes
  // 2, and one at 8 or later is left out.
  const std::int64_t f = nPrimero - 1;
  const std::int64_t l = nUltimo - 1;
  Array aCambios;
  for (const Value& e : aDataVarChanges) {
    const Hash* h = e.HashIf();
    if (h == nullptr) continue;
    const Value xIndice = h->Get("nIndiceDetalle");
    // A missing or non-numeric index counts as 0, so the change reaches every child; a NaN index
    // fails the test below and is dropped.
    const double nIndice = xIndice.IsNumber() ? std::trunc(xIndice.Num()) : 0.0;
    if (!(nIndice <= static_cast<double>(l))) continue;
    // Cloned before renumbering, so the parent's log entries keep their own indexes.
    Hash hEntrada = h->Clone();
    hEntrada.Set("nIndiceDetalle",
                 Value(nIndice <= static_cast<double>(f) ? std::int64_t{0} : static_cast<std::int64_t>(nIndice) - f));
    aCambios.Add(Value(std::move(hEntrada)));
  }
  return aCambios;
}

void TZREngine::CloneLogicalDocumentInput(TZREngine& oHijo, std::int64_t nPrimero, std::int64_t nUltimo) const {
  Array aFilas;
  const std::int64_t n = static_cast<std::int64_t>(aRegLine.Len());
  // Row numbers are clamped to the detail, so a range that starts before 1 or ends past the last
  // row takes only existing rows.
  for (std::int64_t i = std::max<std::int64_t>(1, nPrimero); i <= std::min(n, nUltimo); ++i) {
    aFilas.Add(aRegLine[static_cast<std::size_t>(i - 1)].Clone());
  }
  oHijo.aRegLine = std::move(aFilas);
  // Header fields, the header row and the detail structure are cloned whole, so every child knows
  // every field even when its rows never use some of them.
  oHijo.aStructVar = aStructVar.Clone();
  oHijo.aRegVar = aRegVar.Clone();
  oHijo.hStructVarIndex = hStructVarIndex.Clone();
  oHijo.aStructLine = aStructLine.Clone();
  oHijo.hStructLineIndex = hStructLineIndex.Clone();
  oHijo.aDataVarChanges = SliceLogicalDataVarChanges(nPrimero, nUltimo);
  // The parent's own change log is replaced, not copied.
  Hash hOpciones;
  for (std::size_t i = 0; i < hOpcionesRuntime.Len(); ++i) {
    const std::string_view k = hOpcionesRuntime.KeyAt(i);
    if (k != "aDataVarChangesRuntime") hOpciones.Set(k, hOpcionesRuntime.ValueAt(i).Clone());
  }
  // The child's runtime option points at its own sliced log.
  hOpciones.Set("aDataVarChangesRuntime", oHijo.aDataVarChanges);
  oHijo.hOpcionesRuntime = std::move(hOpciones);
}

// ---- generation

TZREngine::DocumentoRef TZREngine::GenerarDocumentosLogicos(PlantillaRef) {
  const Array aRangos = LogicalDocumentRanges();
  const std::int64_t nTotal = static_cast<std::int64_t>(aRegLine.Len());
  // Keeps a more specific error, such as the missing-field message from
  // LogicalDocumentFieldIndexes.
  if (aRangos.Empty()) {
    if (cLastError.empty()) cLastError = kSinDocumentosLogicos;
    return nullptr;
  }
  DocumentoRef oDoc;
  std::int64_t nHechos = 0;  // records the children placed
  std::int64_t nDocumentos = 0;
  std::string cRazonIncompleto;  // of the first child that stopped early
  bool lPartida = false;          // some child split its last page
  std::int64_t nPartidas = 0;
  for (std::size_t i = 0; i < aRangos.Len(); ++i) {
    const Hash& hRango = aRangos[i].AsHash();
    const auto nPrimero = static_cast<std::int64_t>(hRango.Get("nStart").Num());
    const auto nUltimo = static_cast<std::int64_t>(hRango.Get("nEnd").Num());

    // Each range gets a fresh engine with the same encodings and template source, and it runs over
    // its slice alone.
    auto oHijo = TZREngine::New();
    oHijo->Create();
    oHijo->SetEncoding(Value(cInputEncoding), Value(cOutputEncoding));
    if (cPlantillaMode == "PlantillaContent") {
      oHijo->SetPlantillaContent(Value(cPlantillaContent));
    } else {
      oHijo->SetPlantillaName(Value(cPlantilla));
    }
    oHijo->OpenJob();
    // With the break disabled, a template break loaded by the child is ignored, so the slice is
    // not split again.
    oHijo->DisableLogicalDocumentBreak();
    CloneLogicalDocumentInput(*oHijo, nPrimero, nUltimo);

    DocumentoRef oHijoDoc = oHijo->RunEngine();
    // A child with no document aborts the whole run: the partial merged document is ended, and the
    // error numbers the document from 1 and appends the child's error when there is one.
    if (!oHijoDoc) {
      cLastError = "No se ha podido generar el documento logico " + WholeNumberText(static_cast<double>(i + 1)) +
                   (oHijo->cLastError.empty() ? std::string(".") : ": " + oHijo->cLastError);
      oHijo->End();
      TerminarDocumento(oDoc);
      return nullptr;
    }

    if (!oDoc) {
      // The first child sets the initial page size, height mode and spooling.
      oDoc = TDocumentoRenderizable::New(Value(Number{oHijoDoc->nAncho, 2}), Value(Number{oHijoDoc->nAlto, 2}));
      oDoc->Create();
      oDoc->SetPaperHeightMode(Value(oHijoDoc->cPaperHeightMode));
      oDoc->SetAutoPageSpooling(Value(kObjetosSpoolAutomatico));
      if (nTotal >= kRegistrosSpoolDesdeInicio) oDoc->EnablePageSpooling();
    } else {
      // Later children can only widen or lengthen the page, and a "content" height mode from any
      // child stays.
      oDoc->SetTamano(Value(Number{std::max(oDoc->nAncho, oHijoDoc->nAncho), 2}),
                      Value(Number{std::max(oDoc->nAlto, oHijoDoc->nAlto), 2}));
      if (oHijoDoc->cPaperHeightMode == "content") oDoc->SetPaperHeightMode(Value("content"));
    }
    // Read through GetPagina: the child may have spooled its pages.
    for (std::int64_t k = 1; k <= oHijoDoc->TotalPaginas(); ++k) {
      const Hash hPagina = oHijoDoc->GetPagina(Value(k));
      const Value* aObjetos = hPagina.Find("objetos");
      oDoc->AddPagina(aObjetos && aObjetos->IsArray() ? *aObjetos : Value(Array()));
    }

    const Hash hRendimiento = oHijo->GetPerformanceDiagnostics();
    for (std::size_t k = 0; k < hRendimiento.Len(); ++k) {
      const std::string_view cClave = hRendimiento.KeyAt(k);
      const Value& x = hRendimiento.ValueAt(k);
      // Only numeric counters that the parent already holds are summed; cMode and nTotalMs are
      // skipped.
      if (cClave == "cMode" || cClave == "nTotalMs" || !x.IsNumber()) continue;
      const Value* p = hPerformanceDiagnostics.Find(cClave);
      if (p == nullptr || !p->IsNumber()) continue;
      hPerformanceDiagnostics.Set(cClave, Number::Add(p->AsNumber(), x.AsNumber()));
    }

    // A child that kept its pages but stopped early (a stall) tells the
    // parent: its message, its reason and the records it really placed.
    std::int64_t nColocados = nUltimo - nPrimero + 1;
    const Hash hPaginacion = oHijo->GetPaginationDiagnostics();
    const Value xPartida = hPaginacion.Get("lLastPageSplit");
    if (xPartida.IsLogical() && xPartida.AsLogical()) lPartida = true;
    if (hPaginacion.Get("nLastPageSplitPages").IsNumber()) {
      // Fractional counts are truncated and negative ones become 0.
      nPartidas += static_cast<std::int64_t>(std::max(0.0, std::trunc(hPaginacion.Get("nLastPageSplitPages").Num())));
    }
    if (!oHijo->cLastError.empty()) {
      const Value xHechos = hPaginacion.Get("nLastDataLine");
      const double nHechosHijo = xHechos.IsNumber() ? std::trunc(xHechos.Num()) : 0.0;
      nColocados = nHechosHijo > 0.0 ? std::min(nColocados, static_cast<std::int64_t>(nHechosHijo)) : 0;
      // Only the first incomplete child's reason is kept, while the messages of every incomplete
      // child are joined with CR LF.
      if (cRazonIncompleto.empty()) cRazonIncompleto = ValueString(hPaginacion.Get("cTerminationReason"));
      if (!cLastError.empty()) cLastError += "\r\n";
      cLastError += "El documento logico " + WholeNumberText(static_cast<double>(i + 1)) +
                    " no se ha completado: " + oHijo->cLastError;
    }
    nHechos += nColocados;
    ++nDocumentos;
    oHijo->End();
    // Progress is reported after each child in placed records; a false answer ends the merged
    // document and returns nullptr.
    if (!NotifyProgress(Value(nHechos), Value(nTotal), Value(oDoc->TotalPaginas()), false)) {
      TerminarDocumento(oDoc);
      return nullptr;
    }
  }

  Hash hDiag;
  hDiag.Set("nTotalDataLines", Value(nTotal));
  hDiag.Set("nLastDataLine", Value(nHechos));
  hDiag.Set("nPages", Value(oDoc ? oDoc->TotalPaginas() : std::int64_t{0}));
  hDiag.Set("nLogicalDocuments", Value(nDocumentos));
  if (!cRazonIncompleto.empty()) {
    hDiag.Set("cTerminationReason", cRazonIncompleto);
  } else {
    hDiag.Set("cTerminationReason",
              nHechos == nTotal ? "all-logical-documents-consumed" : "stopped-before-all-data");
  }
  // The splits of every document's last page, counted as one document's.
  hDiag.Set("lLastPageSplit", lPartida);
  hDiag.Set("nLastPageSplitPages", Value(nPartidas));
  hPaginationDiagnostics = std::move(hDiag);
  // The final progress call reports what was placed, not what was examined.
  if (nHechos < nTotal) nProgressFinal = nHechos;
  return oDoc;
}

}  // namespace zr
