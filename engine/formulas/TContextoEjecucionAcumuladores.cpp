// TContextoEjecucionAcumuladores.cpp - accumulator runtime plans, the
// accumulation of one detail record, resets, consumed records and table
// continuation points.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Positions in an accumulator runtime plan.
enum PosicionPlan : std::size_t {
  // Each accumulator's runtime plan is an Array indexed by these positions; a plan shorter than
  // kTamanoPlan is skipped by every reader.
  kClave = 0,          // "SUM." + name
  kFormula = 1,        // formula text
  kPlan = 2,           // executable plan hash, or false / nil
  kClaveCondicion = 3, // expression text of an "if" plan's condition, else ""
  // kEsIf, kPlanUsable, kSimpleUsable and kFalsoEsCero hold logicals, read with Verdadero, so
  // anything but logical true counts as false.
  kEsIf = 4,
  kPlanUsable = 5,
  kPlanSimple = 6,     // simple accumulator plan array, or nil
  kSimpleUsable = 7,
  kFalsoEsCero = 8,
  kTamanoPlan = 9
};

// Only a logical true passes; the number 1, the text ".T." and nil are all false here.
bool Verdadero(const Value& v) { return v.IsLogical() && v.AsLogical(); }

// The truth words of the accumulator condition path; a value is judged by
// prefix, so "T", "VER" and "." are true and "F", "N" and ".F" false.
constexpr std::array<std::string_view, 6> kPalabrasVerdad = {".T.", "TRUE", "VERDADERO",
                                                             "SI",  "YES",  "1"};
// The true words are tried before these, so "." (a prefix of both ".T." and ".F.") is judged true.
constexpr std::array<std::string_view, 5> kPalabrasFalso = {".F.", "FALSE", "FALSO", "NO", "0"};

}  // namespace

bool TContextoEjecucion::EsNumerico(const Value& xValor) {
  if (xValor.IsNumber()) return true;
  if (!xValor.IsText()) return false;
  const std::string_view t = Trim(xValor.AsText());
  // A text that is blank or reads as zero is not numeric; skipping it loses nothing, since it
  // would add zero.
  return !t.empty() && TextToNumber(t).value != 0.0;
}

Number TContextoEjecucion::SumandoAcumulador(const Value& xValor) {
  // The value counts as its text form shows it: 10/3 adds 3.33. A whole
  // number's text is its digits, which read back as the same value with no
  // decimals, so it skips the round trip.
  if (xValor.IsText()) return TextToNumber(xValor.AsText());
  if (xValor.IsNumber()) {
    const double d = xValor.Num();
    // Whole numbers of at most 15 digits pass straight through, with zero decimals; fractions and
    // larger values take the text round trip below.
    if (std::trunc(d) == d && std::fabs(d) < 1e15) return Number{d, 0};
  }
  return TextToNumber(ValorAString(xValor));
}

bool TContextoEjecucion::VerdadCondicionAcumulador(const Value& xValor) {
  // Example: " si " becomes "SI" and is true; "0" is false; "X" matches no word and is judged by
  // IsEmptyValue, so it counts as true.
  const std::string t = Upper(Trim(ValorAString(xValor)));
  if (t.empty()) return false;
  for (std::string_view w : kPalabrasVerdad) {
    if (TextEqualNonExact(w, t)) return true;
  }
  for (std::string_view w : kPalabrasFalso) {
    if (TextEqualNonExact(w, t)) return false;
  }
  return !IsEmptyValue(xValor);
}

void TContextoEjecucion::PrepareAccumulatorRuntimePlans() {
  // Plans and condition slots are rebuilt from scratch; without an evaluator or a hash under
  // "hAcumVars" the run has no accumulator plans.
  aAccumulatorRuntimePlans = Array();
  aRanurasCondicion.clear();
  if (!oEvaluador) return;
  const Value* hAcum = hOpciones.Find("hAcumVars");
  if (!hAcum || !hAcum->IsHash()) return;
  for (const auto& [cNombre, hDef] : hAcum->AsHash()) {
    if (!hDef.IsHash()) continue;
    std::string cClave = "SUM." + cNombre.str();
    Value xAuxiliar;
    std::string cFormula = FormulaDe(hDef, xAuxiliar).AsText();
    // Compiled once per job: the cache by formula text survives page runs.
    Value xPlan;
    // A stored false means the evaluator gave no plan for this formula before, so it is not
    // compiled again.
    if (const Value* p = hAccumulatorFormulaPlans.Find(cFormula)) {
      xPlan = *p;
    } else {
      xPlan = oEvaluador->CompileFormulaPlan(Value(cFormula));
      if (const Hash* hPlan = xPlan.HashIf()) {
        const Value* cTipo = hPlan->Find("tipo");
        if (cTipo && cTipo->IsText() && cTipo->AsText() == "if") {
          Hash hCompartido = *hPlan;
          // Hash copies share storage (GetAcumuladores hands out the live hash the same way), so
          // the condition's expression text lands in the cached plan and is read back as its
          // condition key.
          hCompartido.Set("_conditionKey", Value(ExpressionText(hPlan->Get("condition"))));
        }
      }
      hAccumulatorFormulaPlans.Set(cFormula, xPlan.IsHash() ? xPlan : Value(false));
    }
    const bool lPlanUsable = xPlan.IsHash();
    bool lEsIf = false;
    Value cClaveCondicion("");
    if (lPlanUsable) {
      const Value* cTipo = xPlan.AsHash().Find("tipo");
      lEsIf = cTipo && cTipo->IsText() && cTipo->AsText() == "if";
      if (lEsIf) cClaveCondicion = Value(ValorAString(HashGet(xPlan, "_conditionKey", Value(""))));
    }
    // Only "if" plans are offered a simple plan; any other plan leaves kPlanSimple nil and
    // kSimpleUsable false.
    Value aSimple = lEsIf ? oEvaluador->CompileSimpleAccumulatorPlan(xPlan) : Value();
    const bool lSimpleUsable = aSimple.IsArray();
    const bool lFalsoEsCero = lSimpleUsable && oEvaluador->SimpleAccumulatorFalseIsZero(aSimple);

    Array aPlan;
    aPlan.Reserve(kTamanoPlan);
    aPlan.Add(Value(std::move(cClave)));
    aPlan.Add(Value(std::move(cFormula)));
    aPlan.Add(xPlan);
    aPlan.Add(cClaveCondicion);
    aPlan.Add(Value(lEsIf));
    aPlan.Add(Value(lPlanUsable));
    aPlan.Add(aSimple);
    aPlan.Add(Value(lSimpleUsable));
    aPlan.Add(Value(lFalsoEsCero));
    aAccumulatorRuntimePlans.Add(Value(aPlan));
  }
  PrepararRanurasCondicion();
}

void TContextoEjecucion::PrepararRanurasCondicion() {
  const std::size_t n = aAccumulatorRuntimePlans.Len();
  // Example: condition keys "nImporte>0", "", "nImporte>0" give slots 0, -1, 0 and one per-record
  // outcome cell.
  aRanurasCondicion.assign(n, -1);
  std::vector<std::string_view> aClaves;
  for (std::size_t i = 0; i < n; ++i) {
    const Array* p = aAccumulatorRuntimePlans[i].ArrayIf();
    if (!p || p->Len() < kTamanoPlan) continue;
    const std::string* cClave = (*p)[kClaveCondicion].TextIf();
    if (!cClave || cClave->empty()) continue;
    auto it = std::find(aClaves.begin(), aClaves.end(), std::string_view(*cClave));
    if (it == aClaves.end()) {
      aRanurasCondicion[i] = static_cast<int>(aClaves.size());
      aClaves.push_back(*cClave);
    } else {
      aRanurasCondicion[i] = static_cast<int>(it - aClaves.begin());
    }
  }
  // The views in aClaves point into strings held by the plans, which outlive this loop.
  aCondicionesRegistro.assign(aClaves.size(), -1);
}

TContextoEjecucion& TContextoEjecucion::AcumularDetalle() {
  if (!oEvaluador) return *this;
  SincronizarEstadoEvaluador();
  // Without a cached map, the map of sources 1 to 5 is built with the "SUM." entries from
  // hAcumuladores; user variables are not evaluated on this path.
  const Value vVars = hVariablesCache.IsHash() ? hVariablesCache : Value(VariablesBase(true));
  // Plans replaced without new slots (sizes out of step) would index aRanurasCondicion out of
  // range.
  if (aRanurasCondicion.size() != aAccumulatorRuntimePlans.Len()) PrepararRanurasCondicion();
  // Conditions shared by several accumulators are evaluated once per record.
  std::fill(aCondicionesRegistro.begin(), aCondicionesRegistro.end(), std::int8_t{-1});
  // Memoises a condition per slot for this record only; a slot of -1 evaluates every time.
  auto condicion = [this](int nRanura, auto evaluar) {
    if (nRanura >= 0 && aCondicionesRegistro[nRanura] >= 0) return aCondicionesRegistro[nRanura] == 1;
    const bool c = evaluar();
    if (nRanura >= 0) aCondicionesRegistro[nRanura] = c ? 1 : 0;
    return c;
  };

  for (std::size_t i = 0; i < aAccumulatorRuntimePlans.Len(); ++i) {
    const Array* p = aAccumulatorRuntimePlans[i].ArrayIf();
    if (!p || p->Len() < kTamanoPlan) continue;
    const Array& aPlan = *p;
    const int nRanura = aRanurasCondicion[i];
    Value v;
    if (Verdadero(aPlan[kSimpleUsable])) {
      const Value& aSimple = aPlan[kPlanSimple];
      const bool c = condicion(nRanura, [&] {
        return oEvaluador->EvaluateSimpleAccumulatorCondition(aSimple, vVars);
      });
      // When the simple plan's false branch counts as zero, a false condition adds nothing, so the
      // value is not evaluated.
      if (!c && Verdadero(aPlan[kFalsoEsCero])) continue;
      v = oEvaluador->EvaluateSimpleAccumulatorValue(aSimple, c, vVars);
    } else if (Verdadero(aPlan[kPlanUsable])) {
      const Hash& hPlan = aPlan[kPlan].AsHash();
      const std::string* cClaveCondicion = aPlan[kClaveCondicion].TextIf();
      if (Verdadero(aPlan[kEsIf]) && cClaveCondicion && !cClaveCondicion->empty()) {
        const bool c = condicion(nRanura, [&] {
          const Value r = oEvaluador->EvaluateFormulaPlan(hPlan.Get("condition"), vVars);
          // A non-logical result is judged by the accumulator truth words, for instance "SI" is
          // true.
          return r.IsLogical() ? r.AsLogical() : VerdadCondicionAcumulador(r);
        });
        v = oEvaluador->EvaluateFormulaPlan(hPlan.Get(c ? "true" : "false"), vVars);
      } else {
        v = oEvaluador->EvaluateFormulaPlan(aPlan[kPlan], vVars);
      }
    } else {
      // With no usable plan the formula text is evaluated directly.
      v = oEvaluador->EvaluarFormula(aPlan[kFormula], vVars);
    }
    // Values that are not numeric, and texts reading as zero, leave the accumulator untouched and
    // do not create its key.
    if (!EsNumerico(v)) continue;
    const std::string& cClave = aPlan[kClave].AsText();
    Value* x = hAcumuladores.Find(cClave);
    Number nActual;
    // A stored text is read as a number; any other stored value, or a missing key, starts from a
    // default Number.
    if (x && x->IsNumber()) {
      nActual = x->AsNumber();
    } else if (x && x->IsText()) {
      nActual = TextToNumber(x->AsText());
    }
    Value nSuma(Number::Add(nActual, SumandoAcumulador(v)));
    if (x) {
      *x = std::move(nSuma);
    } else {
      hAcumuladores.Set(cClave, std::move(nSuma));
    }
  }
  // The totals changed, so the cached variable map must be rebuilt before the next evaluation sees
  // "SUM." values.
  InvalidarVariables();
  return *this;
}

TContextoEjecucion& TContextoEjecucion::ResetAcumuladores() {
  // A run that carries accumulators over skips its first reset, once.
  if (Verdadero(hOpciones.Get("lOmitirResetInicialAcumuladores"))) {
    // The flag is cleared in the options hash, so only the first reset of the run is skipped.
    hOpciones.Set("lOmitirResetInicialAcumuladores", Value(false));
    return *this;
  }
  // A new hash replaces the live one, detaching it from any caller hash installed from
  // "hAcumuladoresIniciales".
  hAcumuladores = Hash();
  InvalidarVariables();
  return *this;
}

Hash TContextoEjecucion::GetAcumuladores() { return hAcumuladores; }

TContextoEjecucion& TContextoEjecucion::ResetAcumuladoresSeleccionados(const Value& aNombres) {
  const Array* a = aNombres.ArrayIf();
  if (!a) return *this;
  for (const Value& e : *a) {
    const std::string* cNombre = e.TextIf();
    if (!cNombre || cNombre->empty()) continue;
    // Example: "Total" and "SUM.Total" both set the key "SUM.Total" to 0; blank or non-text names
    // are skipped.
    if (StartsWith(*cNombre, "SUM.")) {
      hAcumuladores.Set(*cNombre, Value(0));
    } else {
      hAcumuladores.Set("SUM." + *cNombre, Value(0));
    }
  }
  InvalidarVariables();
  return *this;
}

TContextoEjecucion& TContextoEjecucion::RestablecerAcumuladores(const Value& hValores) {
  const Hash* hCopia = hValores.HashIf();
  if (!hCopia) return *this;
  std::vector<std::string> aNuevas;
  // Keys to delete are collected first, so the hash is not changed while it is being iterated.
  for (const auto& [cClave, xValor] : hAcumuladores) {
    if (!hCopia->Has(cClave.str())) aNuevas.push_back(cClave.str());
  }
  for (const std::string& cClave : aNuevas) hAcumuladores.Del(cClave);
  // Example: live {SUM.A: 5, SUM.B: 2} and copy {SUM.A: 3} leave {SUM.A: 3}.
  for (const auto& [cClave, xValor] : *hCopia) hAcumuladores.Set(cClave.str(), xValor);
  InvalidarVariables();
  return *this;
}

TContextoEjecucion& TContextoEjecucion::MarcarRegistroDetalleConsumido(const Value& nIndice) {
  // The maximum keeps the mark from moving back when records are marked out of order; a non-number
  // counts as 0.
  nUltimoRegistroConsumido = std::max(nUltimoRegistroConsumido, EnteroDe(nIndice));
  InvalidarVariables();
  return *this;
}

long TContextoEjecucion::GetRegistrosDetalleConsumidosRuntime() const {
  // Example: base 10 and last consumed record 14 give 5 consumed; with no record at or past the
  // base, 0.
  const long nBase = std::max(0L, OpcionEntera("nRegistroBase", 0));
  if (!hEstadosTabla.Empty()) {
    // Records up to the slowest table's place are done by every table.
    long nMenor = -1;
    for (const auto& [cId, hEstado] : hEstadosTabla) {
      // A table state that is no hash counts as place 0, which makes the count 0 whatever the
      // other tables reached.
      const long nSiguiente = std::max(0L, EnteroDe(hEstado.IsHash() ? hEstado.AsHash().Get("nSiguiente") : Value()));
      if (nMenor < 0 || nSiguiente < nMenor) nMenor = nSiguiente;
    }
    // Example: base 10 and tables at nSiguiente 17 and 13 give 3 consumed.
    return std::max(0L, nMenor - nBase);
  }
  return nUltimoRegistroConsumido >= nBase ? nUltimoRegistroConsumido - nBase + 1 : 0;
}

Hash TContextoEjecucion::GetContinuacionTabla(std::string_view cIdTabla) const {
  const Value* v = hContinuacionesTabla.Find(cIdTabla);
  return (v && v->IsHash()) ? v->AsHash() : Hash();
}

TContextoEjecucion& TContextoEjecucion::SetContinuacionTabla(std::string_view cIdTabla,
                                                             const Value& nRegistro,
                                                             const Value& nLinea) {
  Hash h;
  // Both parts are clamped to at least 0; non-numbers count as 0.
  h.Set("nRegistro", Value(static_cast<std::int64_t>(std::max(0L, EnteroDe(nRegistro)))));
  h.Set("nLinea", Value(static_cast<std::int64_t>(std::max(0L, EnteroDe(nLinea)))));
  hContinuacionesTabla.Set(cIdTabla, Value(h));
  return *this;
}

TContextoEjecucion& TContextoEjecucion::ClearContinuacionTabla(std::string_view cIdTabla) {
  hContinuacionesTabla.Del(cIdTabla);
  return *this;
}

Hash TContextoEjecucion::GetContinuacionesTabla() const { return hContinuacionesTabla.Clone(); }

Hash TContextoEjecucion::GetEstadoTabla(std::string_view cIdTabla) const {
  const Value* v = hEstadosTabla.Find(cIdTabla);
  return (v && v->IsHash()) ? v->AsHash() : Hash();
}

TContextoEjecucion& TContextoEjecucion::SetEstadoTabla(std::string_view cIdTabla, const Value& nSiguiente) {
  Hash h;
  h.Set("nSiguiente", Value(static_cast<std::int64_t>(std::max(0L, EnteroDe(nSiguiente)))));
  // A clone, so accumulation after this point does not change the stored totals.
  h.Set("hAcumuladores", Value(hAcumuladores.Clone()));
  hEstadosTabla.Set(cIdTabla, Value(h));
  return *this;
}

bool TContextoEjecucion::RestaurarAcumuladoresTabla(std::string_view cIdTabla) {
  const Value hPropios = GetEstadoTabla(cIdTabla).Get("hAcumuladores");
  if (!hPropios.IsHash()) return false;
  // The restored totals take the place of the carried-over ones, so the one-shot reset skip is
  // used up here.
  if (Verdadero(hOpciones.Get("lOmitirResetInicialAcumuladores"))) {
    hOpciones.Set("lOmitirResetInicialAcumuladores", Value(false));
  }
  // A clone, so the stored state stays intact while the restored totals keep growing.
  hAcumuladores = hPropios.AsHash().Clone();
  InvalidarVariables();
  return true;
}

Hash TContextoEjecucion::GetEstadosTabla() const { return hEstadosTabla.Clone(); }

}  // namespace zr
