// TEvaluadorFormulas.cpp - life cycle and setters of the formula evaluator.
#include "engine/formulas/TEvaluadorFormulas.h"

#include "engine/formulas/NodoPlan.h"
#include "engine/values/TextForms.h"

namespace zr {

// Makes a shared evaluator and runs Init on it with the given options and function set. Create is
// not called, so lCreated stays false until the caller calls it.
std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::New(
    const Value& hOpciones, std::shared_ptr<TFuncFormulas> oFuncFormulas) {
  auto evaluator = std::make_shared<TEvaluadorFormulas>();
  evaluator->Init(hOpciones, std::move(oFuncFormulas));
  return evaluator;
}

TEvaluadorFormulas::TEvaluadorFormulas() = default;
TEvaluadorFormulas::~TEvaluadorFormulas() = default;

TEvaluadorFormulas& TEvaluadorFormulas::Init(const Value& hOpcionesIn,
                                             std::shared_ptr<TFuncFormulas> oFuncFormulasIn) {
  // An options value that is not a hash leaves an empty options hash rather than failing.
  hOpciones = hOpcionesIn.IsHash() ? hOpcionesIn.AsHash() : Hash();
  hConstantes = ZRCOLORCONSTANTS();
  // CRLF, NULL, TRUE and FALSE are set after the colour table, so they replace any colour key of
  // the same name.
  hConstantes.Set("CRLF", Value("\r\n"));
  hConstantes.Set("NULL", Value());
  hConstantes.Set("TRUE", Value(true));
  hConstantes.Set("FALSE", Value(false));
  hVariablesResolviendo = Hash();
  hFormulaPlanCache = Hash();
  hExecutablePlanCache = Hash();
  hResolvedVariableCache = Hash();
  hResolvedVariableErrors = Hash();
  OlvidarNodos();
  cLastError.clear();
  hEstadoEjecucion = EstadoEjecucionPorDefecto();
  // The passed pointer always replaces the current one, so passing null leaves no function set
  // until Create makes a default one.
  oFuncFormulas = std::move(oFuncFormulasIn);
  lCreated = false;
  return *this;
}

TEvaluadorFormulas* TEvaluadorFormulas::Create() {
  // Only a missing function set is made and created here. One given through Init or
  // SetFuncFormulas is used as it is, and its Create is not called.
  if (!oFuncFormulas) {
    oFuncFormulas = TFuncFormulas::New();
    oFuncFormulas->Create();
  }
  lCreated = true;
  return this;
}

void TEvaluadorFormulas::End() {
  hOpciones = Hash();
  hConstantes = Hash();
  hVariablesResolviendo = Hash();
  hEstadoEjecucion = Hash();
  hFormulaPlanCache = Hash();
  hExecutablePlanCache = Hash();
  hResolvedVariableCache = Hash();
  hResolvedVariableErrors = Hash();
  OlvidarNodos();
  // The function set is ended whether Create made it or it was passed in, and then this evaluator
  // drops its reference.
  if (oFuncFormulas) {
    oFuncFormulas->End();
    oFuncFormulas.reset();
  }
  lCreated = false;
}

TEvaluadorFormulas& TEvaluadorFormulas::SetOpciones(const Value& hOpcionesIn) {
  hOpciones = hOpcionesIn.IsHash() ? hOpcionesIn.AsHash() : Hash();
  // Values resolved under the old options are dropped, so the next lookup resolves them again.
  ClearResolvedVariableCache();
  return *this;
}

TEvaluadorFormulas& TEvaluadorFormulas::SetFuncFormulas(
    std::shared_ptr<TFuncFormulas> oFuncFormulasIn) {
  oFuncFormulas = std::move(oFuncFormulasIn);
  return *this;
}

TEvaluadorFormulas& TEvaluadorFormulas::SetEstadoEjecucion(const Value& hEstado) {
  // The same result as HashMerge(EstadoEjecucionPorDefecto(), hEstado), built
  // in one pass: the context sets the state for every record, and a default
  // that the given state replaces is never made.
  static const Hash kDefaults = EstadoEjecucionPorDefecto();
  const Hash* given = hEstado.HashIf();
  Hash state;
  // For example, defaults {a,b} and given {b,c} give a (a cloned default), then b and c from the
  // given state. Default keys come first, then the new keys in given order.
  state.Reserve(kDefaults.Len() + (given ? given->Len() : 0));
  for (const auto& [key, value] : kDefaults) {
    const Value* replacement = given ? given->Find(key) : nullptr;
    // Defaults that are containers are fresh per state, as a new defaults hash gives them.
    state.Set(key, replacement ? *replacement : value.Clone());
  }
  if (given)
    for (const auto& [key, value] : *given)
      if (!kDefaults.Has(key)) state.Set(key, value);
  hEstadoEjecucion = state;
  // Variables resolved under the previous state are dropped, so later formulas resolve them under
  // this one.
  ClearResolvedVariableCache();
  return *this;
}

TEvaluadorFormulas& TEvaluadorFormulas::ClearResolvedVariableCache() {
  // The context clears on every record; most records resolve no variable.
  if (!hResolvedVariableCache.Empty()) hResolvedVariableCache.Clear();
  if (!hResolvedVariableErrors.Empty()) hResolvedVariableErrors.Clear();
  return *this;
}

bool TEvaluadorFormulas::EsResultadoError(const Value&, const Value&) const {
  // Both arguments are ignored. A result counts as an error only when cLastError holds non-blank
  // text, so callers must reset it before evaluating.
  return !IsBlankText(cLastError);
}

const std::string& TEvaluadorFormulas::GetLastError() const { return cLastError; }

// Nothing in this file clears the error after it is reported. It lasts until this is called or
// Init runs.
void TEvaluadorFormulas::ResetLastError() { cLastError.clear(); }

}  // namespace zr
