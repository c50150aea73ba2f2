// ContextoObjeto.h - how a report object reaches the execution context it is
// handed while it composes its render items.
//
// Objects receive the context as a plain Object*: the run's
// TContextoEjecucion, or any object that answers the same operations by name
// (a test double, a designer's context). A ContextoObjeto is made once per
// composition; for the engine's own context it calls the typed operations
// directly, for any other object it asks RespondsTo and calls Send. It owns
// nothing and lives on the caller's stack.
//
// What a caller may assume:
// - No context (nullptr) answers nothing: formulas give nil, conditions give
//   nil, warnings and discards go nowhere.
// - An operation the context does not answer gives nil, except `CapaActiva`,
//   which then counts every layer as active (as the engine's context does),
//   and `EsModoDisenador`, which then counts as false.
#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class LecturasFormula;
class TContextoEjecucion;

class ContextoObjeto {
 public:
  explicit ContextoObjeto(Object* oContexto);

  Object* Objeto() const { return oContexto_; }
  // Whether the context answers the named operation.
  bool Responde(std::string_view cOperacion) const;

  Value EvaluarFormula(const Value& cFormula) const;
  // A condition result hash, or nil.
  Value EvaluarCondicion(const Value& cCondicion) const;
  void DescartarObjeto(const Object* oObjeto, const Value& cMotivo) const;
  void AddAviso(const Value& cAviso) const;
  bool CapaActiva(const Object* oObjeto) const;
  bool EsModoDisenador() const;

  Value CompilarPlanFormula(const Value& cFormula) const;
  // {"valor", "lError", "cError"} from the context, or nil.
  Value EvaluarPlanFormulaConEstado(const Value& xPlan, const Value& cFormula) const;
  Value EvaluarFormulaConEstado(const Value& cFormula) const;
  Value EvaluarPlanFormula(const Value& xPlan, const Value& cFormula) const;
  // What the context keeps of this moment for evaluating cFormula again once
  // the page count is known: a hash with what the formula can read
  // (oLecturas, made from cFormula), or nil when the run does not ask or the
  // formula reads nothing worth keeping. Another context gets the text.
  Value EstadoComposicion(const Value& cFormula, const LecturasFormula& oLecturas) const;

 private:
  Value Enviar(std::string_view cOperacion, std::initializer_list<Value> aArgs) const;
  static Value ComoValor(const Object* oObjeto);

  Object* oContexto_ = nullptr;
  TContextoEjecucion* oTipado_ = nullptr;
};

}  // namespace zr
