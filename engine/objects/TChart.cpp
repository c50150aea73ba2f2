// TChart.cpp - chart points and crosstab matrices from the detail records.
#include "engine/objects/TChart.h"

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/objects/ContextoObjeto.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The empty-text formula: two double quotes.
constexpr std::string_view kFormulaTextoVacio = "\"\"";

// Enters and leaves the context's current detail record, typed when the
// context is the engine's own, by name otherwise. Leaving a record clears the
// context's cursor, so the cursor found before the first record is entered
// is put back once the walk is over: objects composed after the chart (the
// rest of a label, say) still see their own record, its number, the count
// and its neighbours.
class RegistroActual {
 public:
  // The dynamic_cast picks the typed path when the context is the engine's own. A null context
  // leaves both pointers null, and then entering, leaving, reading and restoring all do nothing.
  explicit RegistroActual(Object* oContexto)
      : oContexto_(oContexto), oTipado_(dynamic_cast<TContextoEjecucion*>(oContexto)) {}
  // Copying is deleted so that only one destructor puts the saved cursor back.
  RegistroActual(const RegistroActual&) = delete;
  RegistroActual& operator=(const RegistroActual&) = delete;
  // Because this runs in the destructor, the cursor is put back even when a formula evaluation
  // leaves by an exception.
  ~RegistroActual() { RestaurarCursor(); }

  // Requires k < aRegistros.Len(). Only the first call saves the cursor. Records are numbered from
  // zero. With 3 records, k = 0 gives previous {}, next aRegistros[1], index 0 and total 3; k = 2
  // gives next {}.
  void Entrar(const Array& aRegistros, std::size_t k) {
    if (!lCursorGuardado_) GuardarCursor();
    const std::size_t n = aRegistros.Len();
    const Value hAnterior = k > 0 ? aRegistros[k - 1] : Value(Hash());
    const Value hSiguiente = k + 1 < n ? aRegistros[k + 1] : Value(Hash());
    const Value nIndice(static_cast<std::int64_t>(k));
    const Value nTotal(static_cast<std::int64_t>(n));
    if (oTipado_) {
      oTipado_->PushRegistroDetalle(aRegistros[k], nIndice, nTotal, hAnterior, hSiguiente);
    } else if (oContexto_ && oContexto_->RespondsTo("PushRegistroDetalle")) {
      const Value args[] = {aRegistros[k], nIndice, nTotal, hAnterior, hSiguiente};
      oContexto_->Send("PushRegistroDetalle", args);
    }
  }

  void Salir() {
    if (oTipado_) {
      oTipado_->PopRegistroDetalle();
    } else if (oContexto_ && oContexto_->RespondsTo("PopRegistroDetalle")) {
      oContexto_->Send("PopRegistroDetalle", {});
    }
  }

  // The run's data hash, or nil when the context cannot give it.
  Value Datos() const {
    if (oTipado_) return Value(oTipado_->GetData());
    if (oContexto_ && oContexto_->RespondsTo("GetData")) return oContexto_->Send("GetData", {});
    return Value();
  }

 private:
  // The flag is set even when no cursor could be read, so later Entrar calls do not try again. On
  // the by-name path a cursor is taken only when SetCursorRegistro is also answered, so
  // RestaurarCursor can send it unchecked.
  void GuardarCursor() {
    lCursorGuardado_ = true;
    if (oTipado_) {
      hCursor_ = Value(oTipado_->GetCursorRegistro());
    } else if (oContexto_ && oContexto_->RespondsTo("GetCursorRegistro") &&
               oContexto_->RespondsTo("SetCursorRegistro")) {
      hCursor_ = oContexto_->Send("GetCursorRegistro", {});
    }
  }

  void RestaurarCursor() {
    // Only a hash cursor is put back; when none was taken, or it was not a hash, the cursor Salir
    // cleared stays cleared.
    if (!hCursor_.IsHash()) return;
    if (oTipado_) {
      oTipado_->SetCursorRegistro(hCursor_);
    } else {
      const Value args[] = {hCursor_};
      oContexto_->Send("SetCursorRegistro", args);
    }
  }

  Object* oContexto_;
  TContextoEjecucion* oTipado_;
  bool lCursorGuardado_ = false;
  Value hCursor_;  // the cursor before the first record; nil when none was taken
};

// The value under cKey, or nil when the key is missing.
Value Clave(const Hash& h, std::string_view cKey) {
  const Value* v = h.Find(cKey);
  return v ? *v : Value();
}

// The hash under cKey, or an empty hash when the key is missing or holds something else.
Hash HashOVacio(const Hash& h, std::string_view cKey) {
  const Value* v = h.Find(cKey);
  return v && v->IsHash() ? v->AsHash() : Hash();
}

// The hash stored under a key of `h` (hashes are shared: changes reach `h`),
// created empty when missing.
Hash SubHash(Hash& h, std::string_view cKey) {
  // A non-hash value under the key is replaced by the new empty hash.
  if (const Value* v = h.Find(cKey); v && v->IsHash()) return v->AsHash();
  Hash hNuevo;
  h.Set(cKey, Value(hNuevo));
  return hNuevo;
}

// Only a present, non-nil value that converts to false counts as false, so a missing or nil switch
// leaves the summary shown.
bool EsFalso(const Hash& h, std::string_view cKey, bool (*fLogico)(const Value&)) {
  const Value* v = h.Find(cKey);
  return v && !v->IsNil() && !fLogico(*v);
}

}  // namespace

std::shared_ptr<TChart> TChart::New(Object* oParent) {
  auto o = std::make_shared<TChart>();
  o->Init(oParent);
  return o;
}

// Sets the defaults that Load falls back to: kind "chart", an empty spec and an empty source text.
TChart& TChart::Init(Object* oOwner) {
  TObjectBase::Init(oOwner);
  cName = Value("Grafico");
  cType = Value("TChart");
  cChartKind = Value("chart");
  hChartSpec = Value(Hash());
  cZr12SourceJson = Value("");
  return *this;
}

void TChart::End() {
  hChartSpec = Value(Hash());
  TObjectBase::End();
}

// Name lookup for the three own members; every other name goes to the base.
Value* TChart::Miembro(std::string_view cNombre) {
  if (cNombre == "cChartKind") return &cChartKind;
  if (cNombre == "hChartSpec") return &hChartSpec;
  if (cNombre == "cZr12SourceJson") return &cZr12SourceJson;
  return TObjectBase::Miembro(cNombre);
}

Hash TChart::Save() {
  Hash h = TObjectBase::Save();
  h.Set("cChartKind", cChartKind);
  h.Set("hChartSpec", hChartSpec);
  h.Set("cZr12SourceJson", cZr12SourceJson);
  return h;
}

// An entry that is not a hash leaves these members as they were; a spec that is not a hash becomes
// an empty hash.
TChart& TChart::Load(const Value& hEntry) {
  TObjectBase::Load(hEntry);
  const Hash* h = hEntry.HashIf();
  if (!h) return *this;
  const Value* v = h->Find("cChartKind");
  cChartKind = v ? Value(StringValue(*v)) : Value("chart");
  v = h->Find("hChartSpec");
  hChartSpec = v && v->IsHash() ? *v : Value(Hash());
  v = h->Find("cZr12SourceJson");
  cZr12SourceJson = v ? Value(StringValue(*v)) : Value("");
  return *this;
}

// Takes only the first group in "DetalleVar". Each field is unwrapped from {"valor": x} and keyed
// "group.field": group "ventas" with row {"importe": {"valor": 10}} gives {"ventas.importe": 10}.
// A row that is not a hash still adds an empty record, keeping positions and counts.
Array TChart::DetailRecords(const Value& hData) {
  Array aRegistros;
  const Hash* hDatos = hData.HashIf();
  const Value* xDetalle = hDatos ? hDatos->Find("DetalleVar") : nullptr;
  if (!xDetalle || !xDetalle->IsHash() || xDetalle->AsHash().Empty()) return aRegistros;
  const Hash& hDetalle = xDetalle->AsHash();
  const std::string cGrupo(hDetalle.KeyAt(0));
  const Array* aFilas = hDetalle.ValueAt(0).ArrayIf();
  if (!aFilas) return aRegistros;
  aRegistros.Reserve(aFilas->Len());
  for (const Value& xFila : *aFilas) {
    Hash hRegistro;
    if (const Hash* hFila = xFila.HashIf()) {
      hRegistro.Reserve(hFila->Len());
      for (const auto& [cCampo, xTipado] : *hFila) {
        const Hash* hTipado = xTipado.HashIf();
        const Value* xValor = hTipado ? hTipado->Find("valor") : nullptr;
        hRegistro.Set(cGrupo + "." + cCampo.str(), xValor ? *xValor : xTipado);
      }
    }
    aRegistros.Add(Value(std::move(hRegistro)));
  }
  return aRegistros;
}

// Missing formulas default to the empty text and to 0. Each point is built after its record is
// left, in record order.
Hash TChart::BuildChart(Object* oContext, const Array& aRecords) {
  const ContextoObjeto ctx(oContext);
  RegistroActual oRegistro(oContext);
  const Hash& hSpec = hChartSpec.IsHash() ? hChartSpec.AsHash() : Hash();
  const Value* xCategoria = hSpec.Find("cCategoryFormula");
  const Value* xValor = hSpec.Find("cValueFormula");
  const Value cCategoria(xCategoria ? StringValue(*xCategoria) : std::string(kFormulaTextoVacio));
  const Value cValor(xValor ? StringValue(*xValor) : std::string("0"));

  Array aPuntos;
  aPuntos.Reserve(aRecords.Len());
  for (std::size_t k = 0; k < aRecords.Len(); ++k) {
    oRegistro.Entrar(aRecords, k);
    const Value xEtiqueta = ctx.EvaluarFormula(cCategoria);
    const Value xNumero = ctx.EvaluarFormula(cValor);
    oRegistro.Salir();
    Hash hPunto;
    hPunto.Reserve(2);
    hPunto.Set("label", StringValue(xEtiqueta));
    hPunto.Set("value", NumberValue(xNumero));
    aPuntos.Add(Value(std::move(hPunto)));
  }
  Hash h;
  h.Set("puntos", Value(std::move(aPuntos)));
  return h;
}

// A spec without "aDefinitions" is itself the single definition. All definitions add into the same
// matrix, so two definitions that hit one row and column sum together.
Hash TChart::BuildCrosstab(Object* oContext, const Array& aRecords) {
  const ContextoObjeto ctx(oContext);
  RegistroActual oRegistro(oContext);
  Hash hFilas, hColumnas, hCeldas, hEstilosFilas, hEstilosColumnas, hEstilosCeldas;

  const Hash hSpec = hChartSpec.IsHash() ? hChartSpec.AsHash() : Hash();
  Array aDefiniciones;
  if (const Value* x = hSpec.Find("aDefinitions"); x && x->IsArray()) {
    aDefiniciones = x->AsArray();
  } else {
    aDefiniciones.Add(Value(hSpec));
  }

  const auto formula = [](const Hash& hDef, std::string_view cKey, std::string_view cDefecto) {
    const Value* v = hDef.Find(cKey);
    return v ? StringValue(*v) : std::string(cDefecto);
  };
  for (const Value& xDef : aDefiniciones) {
    const Hash* pDef = xDef.HashIf();
    if (!pDef) continue;
    const Hash& hDef = *pDef;
    const Number nNivelFila = NumberValue(Clave(hDef, "nRowLevel"));
    const Number nNivelColumna = NumberValue(Clave(hDef, "nColumnLevel"));
    // A level above zero makes that side a summary: every record goes to the single fixed key, so
    // nRowLevel 1 sums all records into row "__summary_row_1".
    const bool lResumenFila = nNivelFila.value > 0;
    const bool lResumenColumna = nNivelColumna.value > 0;
    if (lResumenFila && EsFalso(hDef, "lShowRowSummary", &TChart::ValorALogico)) continue;
    if (lResumenColumna && EsFalso(hDef, "lShowColumnSummary", &TChart::ValorALogico)) continue;

    const Value cFila(formula(hDef, "cRowFormula", kFormulaTextoVacio));
    const Value cColumna(formula(hDef, "cColumnFormula", kFormulaTextoVacio));
    const Value cCelda(formula(hDef, "cCellFormula", ""));
    const Value cEtiquetaFila(formula(hDef, "cRowLabelFormula", ""));
    const Value cEtiquetaColumna(formula(hDef, "cColumnLabelFormula", ""));
    // A definition with a blank cell formula adds nothing and evaluates nothing.
    if (IsBlankText(cCelda.AsText())) continue;
    const bool lEtiquetaFila = !IsBlankText(cEtiquetaFila.AsText());
    const bool lEtiquetaColumna = !IsBlankText(cEtiquetaColumna.AsText());
    const std::string cClaveResumenFila = "__summary_row_" + NumberTextTrim(nNivelFila);
    const std::string cClaveResumenColumna = "__summary_col_" + NumberTextTrim(nNivelColumna);
    const Hash hEstiloFila = HashOVacio(hDef, "hRowStyle");
    const Hash hEstiloColumna = HashOVacio(hDef, "hColumnStyle");
    const Hash hEstiloCelda = HashOVacio(hDef, "hCellStyle");

    // Every formula of a definition is evaluated while its record is current.
    for (std::size_t k = 0; k < aRecords.Len(); ++k) {
      oRegistro.Entrar(aRecords, k);
      const std::string cClaveFila =
          lResumenFila ? cClaveResumenFila : StringValue(ctx.EvaluarFormula(cFila));
      const std::string cClaveColumna =
          lResumenColumna ? cClaveResumenColumna : StringValue(ctx.EvaluarFormula(cColumna));
      const Number nValor = NumberValue(ctx.EvaluarFormula(cCelda));
      const std::string cTextoFila = lEtiquetaFila ? StringValue(ctx.EvaluarFormula(cEtiquetaFila)) : "";
      const std::string cTextoColumna =
          lEtiquetaColumna ? StringValue(ctx.EvaluarFormula(cEtiquetaColumna)) : "";
      oRegistro.Salir();

      // A non-blank label wins; otherwise a summary is labelled "Total" and any other key labels
      // itself. Each record sets the label again, so the last record's label stands.
      const auto etiqueta = [](const std::string& cTexto, bool lResumen, const std::string& cClave) {
        if (!IsBlankText(cTexto)) return cTexto;
        return lResumen ? std::string("Total") : cClave;
      };
      hFilas.Set(cClaveFila, etiqueta(cTextoFila, lResumenFila, cClaveFila));
      hColumnas.Set(cClaveColumna, etiqueta(cTextoColumna, lResumenColumna, cClaveColumna));
      hEstilosFilas.Set(cClaveFila, Value(hEstiloFila));
      hEstilosColumnas.Set(cClaveColumna, Value(hEstiloColumna));
      // SubHash returns the stored hash, so writes through hFilaCeldas land in hCeldas.
      Hash hFilaCeldas = SubHash(hCeldas, cClaveFila);
      Hash hFilaEstilos = SubHash(hEstilosCeldas, cClaveFila);
      const Value* xSuma = hFilaCeldas.Find(cClaveColumna);
      // A cell not yet set, or not a number, starts at zero: values 5 and 7 in the same row and
      // column give 12.
      const Number nSuma = xSuma && xSuma->IsNumber() ? xSuma->AsNumber() : Number{};
      hFilaCeldas.Set(cClaveColumna, Number::Add(nSuma, nValor));
      // Styles are overwritten, so the last definition that reaches a cell, row or column sets its
      // style.
      hFilaEstilos.Set(cClaveColumna, Value(hEstiloCelda));
    }
  }

  Hash hEstilos;
  hEstilos.Set("filas", Value(std::move(hEstilosFilas)));
  hEstilos.Set("columnas", Value(std::move(hEstilosColumnas)));
  hEstilos.Set("celdas", Value(std::move(hEstilosCeldas)));
  Hash h;
  // Reserves 14 slots: the 4 keys set here plus the 10 that GenerarRenderizable adds.
  h.Reserve(14);
  h.Set("filas", Value(std::move(hFilas)));
  h.Set("columnas", Value(std::move(hColumnas)));
  h.Set("celdas", Value(std::move(hCeldas)));
  h.Set("estilos", Value(std::move(hEstilos)));
  return h;
}

// An object that is not visible in the run gives nil. Any kind other than exactly "crosstab" draws
// a chart.
Value TChart::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();
  // This temporary reads the data and nothing else; it takes no cursor, so its destructor restores
  // nothing.
  const Array aRegistros = DetailRecords(RegistroActual(oContext).Datos());
  const bool lCrosstab = cChartKind.IsText() && cChartKind.AsText() == "crosstab";
  Hash h = lCrosstab ? BuildCrosstab(oContext, aRegistros) : BuildChart(oContext, aRegistros);
  h.Set("id", cId);
  h.Set("tipo", cChartKind);
  h.Set("x", nLeft);
  h.Set("y", nTop);
  h.Set("ancho", nWidth);
  h.Set("alto", nHeight);
  h.Set("zIndex", nZIndex);
  h.Set("opacidad", nOpacity);
  h.Set("rotacion", nRotation);
  // The member's own hash goes into the item, not a copy.
  h.Set("spec", hChartSpec);
  return Value(std::move(h));
}

}  // namespace zr
