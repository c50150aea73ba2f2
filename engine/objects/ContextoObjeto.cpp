// ContextoObjeto.cpp - typed calls into the engine's context, Send for others.
#include "engine/objects/ContextoObjeto.h"

#include "engine/formulas/LecturasFormula.h"
#include "engine/formulas/TContextoEjecucion.h"

namespace zr {

// oTipado_ is set only when the context is a TContextoEjecucion. Otherwise it is null, and every
// call below goes through Enviar and the object's Send.
ContextoObjeto::ContextoObjeto(Object* oContexto)
    : oContexto_(oContexto), oTipado_(dynamic_cast<TContextoEjecucion*>(oContexto)) {}

// A typed context is taken to answer every operation. Any other context is asked by name, and a
// null one answers none.
bool ContextoObjeto::Responde(std::string_view cOperacion) const {
  if (oTipado_) return true;
  return oContexto_ && oContexto_->RespondsTo(cOperacion);
}

// A missing context, or one that does not answer the operation, gives an empty Value instead of an
// error.
Value ContextoObjeto::Enviar(std::string_view cOperacion, std::initializer_list<Value> aArgs) const {
  if (!oContexto_ || !oContexto_->RespondsTo(cOperacion)) return Value();
  return oContexto_->Send(cOperacion, std::span<const Value>(aArgs.begin(), aArgs.size()));
}

// The Value shares ownership through weak_from_this, so it holds the object only while some
// shared_ptr still owns it. The constness is cast away so that Value can take it.
Value ContextoObjeto::ComoValor(const Object* oObjeto) {
  if (!oObjeto) return Value();
  return Value(std::const_pointer_cast<Object>(oObjeto->weak_from_this().lock()));
}

Value ContextoObjeto::EvaluarFormula(const Value& cFormula) const {
  if (oTipado_) return oTipado_->EvaluarFormula(cFormula);
  return Enviar("EvaluarFormula", {cFormula});
}

Value ContextoObjeto::EvaluarCondicion(const Value& cCondicion) const {
  if (oTipado_) return Value(oTipado_->EvaluarCondicion(cCondicion));
  return Enviar("EvaluarCondicion", {cCondicion});
}

void ContextoObjeto::DescartarObjeto(const Object* oObjeto, const Value& cMotivo) const {
  if (oTipado_) {
    oTipado_->DescartarObjeto(oObjeto, cMotivo);
    return;
  }
  Enviar("DescartarObjeto", {ComoValor(oObjeto), cMotivo});
}

void ContextoObjeto::AddAviso(const Value& cAviso) const {
  if (oTipado_) {
    oTipado_->AddAviso(cAviso);
    return;
  }
  Enviar("AddAviso", {cAviso});
}

// An untyped context that cannot answer counts every layer as active. One that answers with
// anything but a logical counts it as inactive.
bool ContextoObjeto::CapaActiva(const Object* oObjeto) const {
  if (oTipado_) return oTipado_->CapaActiva(oObjeto);
  if (!oContexto_ || !oContexto_->RespondsTo("CapaActiva")) return true;
  const Value r = Enviar("CapaActiva", {ComoValor(oObjeto)});
  return r.IsLogical() ? r.AsLogical() : false;
}

// Only a logical true gives true. No answer or any other value means false.
bool ContextoObjeto::EsModoDisenador() const {
  if (oTipado_) return oTipado_->EsModoDisenador();
  const Value r = Enviar("EsModoDisenador", {});
  return r.IsLogical() && r.AsLogical();
}

Value ContextoObjeto::CompilarPlanFormula(const Value& cFormula) const {
  if (oTipado_) return oTipado_->CompilarPlanFormula(cFormula);
  return Enviar("CompilarPlanFormula", {cFormula});
}

Value ContextoObjeto::EvaluarPlanFormulaConEstado(const Value& xPlan, const Value& cFormula) const {
  if (oTipado_) return Value(oTipado_->EvaluarPlanFormulaConEstado(xPlan, cFormula));
  return Enviar("EvaluarPlanFormulaConEstado", {xPlan, cFormula});
}

Value ContextoObjeto::EvaluarFormulaConEstado(const Value& cFormula) const {
  if (oTipado_) return Value(oTipado_->EvaluarFormulaConEstado(cFormula));
  return Enviar("EvaluarFormulaConEstado", {cFormula});
}

Value ContextoObjeto::EvaluarPlanFormula(const Value& xPlan, const Value& cFormula) const {
  if (oTipado_) return oTipado_->EvaluarPlanFormula(xPlan, cFormula);
  return Enviar("EvaluarPlanFormula", {xPlan, cFormula});
}

// The typed path reads only oLecturas and ignores cFormula. The Send path passes only cFormula, so
// the readings never reach an untyped context.
Value ContextoObjeto::EstadoComposicion(const Value& cFormula, const LecturasFormula& oLecturas) const {
  if (oTipado_) return oTipado_->EstadoComposicion(oLecturas);
  return Enviar("EstadoComposicion", {cFormula});
}

}  // namespace zr
