// TEvaluadorFormulasPending.cpp - stand-ins for the executable plans and the
// report-runtime functions until their implementation lands: no formula is
// compilable and no name is an engine function, so every formula takes the
// interpretive path.
#include "engine/formulas/TEvaluadorFormulas.h"

namespace zr {

// Returns an empty Value whatever the formula is, so no formula gets a compiled plan from here.
Value TEvaluadorFormulas::CompileFormulaPlan(const Value&) { return Value(); }
Value TEvaluadorFormulas::EvaluateFormulaPlan(const Value&, const Value&) { return Value(); }
Value TEvaluadorFormulas::CompileSimpleAccumulatorPlan(const Value&) { return Value(); }
bool TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(const Value&) { return false; }
bool TEvaluadorFormulas::EvaluateSimpleAccumulatorCondition(const Value&, const Value&) {
  return false;
}
Value TEvaluadorFormulas::EvaluateSimpleAccumulatorValue(const Value&, bool, const Value&) {
  return Value();
}

Value TEvaluadorFormulas::BuildExecutablePlan(const std::string&) { return Value(); }
Value TEvaluadorFormulas::EvaluateFormulaPlanInternal(const Hash&, const Hash&) { return Value(); }
Value TEvaluadorFormulas::BuildSimpleAccumulatorConditions(const Value&) { return Value(); }
Value TEvaluadorFormulas::BuildSimpleAccumulatorOperand(const Value&) { return Value(); }
Value TEvaluadorFormulas::EvaluateSimpleAccumulatorOperand(const Value&, const Hash&) {
  return Value();
}
// Every value counts as false. So in EvaluarNodo a "not" node yields true, "and" and "or" nodes
// yield false, and an "if" node always evaluates its third child.
bool TEvaluadorFormulas::FormulaPlanTruthy(const Value&) { return false; }

// Returns false for any name, so no name is recognised as an engine function.
bool TEvaluadorFormulas::EsFuncionInternaMotor(std::string_view) { return false; }
Value TEvaluadorFormulas::ResolverFuncionInternaMotor(const std::string&, const Array&,
                                                      const Hash&) {
  return Value();
}
Value TEvaluadorFormulas::AskString(const Array&, const Hash&) { return Value(); }
Value TEvaluadorFormulas::ProjectPath(const Array&, const Hash&) { return Value(); }
Value TEvaluadorFormulas::Sum(const std::string&, const Hash&) { return Value(); }
Value TEvaluadorFormulas::PageBy(const std::string&, const Hash&) { return Value(); }
Value TEvaluadorFormulas::TotalPagesBy(const std::string&, const Hash&) { return Value(); }
// Gives an empty pagination key for any expression and any record.
std::string TEvaluadorFormulas::ResolverClavePaginacion(const std::string&, const Hash&) {
  return std::string();
}
Array TEvaluadorFormulas::PaginasPorClave(const std::string&) { return Array(); }
Value TEvaluadorFormulas::EvaluarExpresionRegistroRelativo(const std::string&, const Hash&,
                                                           const Value&) {
  return Value();
}
// Reports no group change, whatever the expression, record or position.
bool TEvaluadorFormulas::GroupChanged(const std::string&, const Hash&, long) { return false; }

// Builds the run state that holds before any record is read. The page is 1 of a total of 1, that
// total counts as known, and the last page counts as available.
Hash TEvaluadorFormulas::EstadoEjecucionPorDefecto() {
  Hash h;
  h.Set("nPaginaActual", Value(1));
  h.Set("nTotalPaginas", Value(1));
  h.Set("lTotalPaginasConocido", Value(true));
  h.Set("lLastPageDisponible", Value(true));
  // An index of -1 with a total of 0 places the run before a first record. The previous record,
  // the next record and the per-key pagination below all start as empty hashes.
  h.Set("nIndiceRegistro", Value(-1));
  h.Set("nTotalRegistros", Value(0));
  h.Set("hRegistroAnterior", Value(Hash()));
  h.Set("hRegistroSiguiente", Value(Hash()));
  h.Set("hPaginacionPorClave", Value(Hash()));
  return h;
}

}  // namespace zr
