// ObjetosPrueba.h - stand-ins for what report objects talk to during a run:
// a template document that answers the two layer operations, a plain owner
// that only has an owner of its own, and a context that records every call
// and answers from tables the test fills.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/TextForms.h"
#include "engine/values/Value.h"

namespace zr::prueba {

// Answers GetLayerCondition and IsLayerVisibleInDesign from its maps; layers
// it does not list have no condition and are visible.
class DocumentoPrueba : public Object {
 public:
  std::string_view ClassName() const override { return "DocumentoPrueba"; }
  bool RespondsTo(std::string_view op) const override {
    return op == "GetLayerCondition" || op == "IsLayerVisibleInDesign";
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    const double n = !args.empty() && args[0].IsNumber() ? args[0].Num() : -1;
    aCapasPedidas.push_back(n);
    if (op == "GetLayerCondition") {
      auto it = hCondiciones.find(n);
      return it == hCondiciones.end() ? Value("") : it->second;
    }
    if (op == "IsLayerVisibleInDesign") {
      auto it = hVisiblesDiseno.find(n);
      return it == hVisiblesDiseno.end() ? Value(true) : it->second;
    }
    return Value();
  }
  std::map<double, Value> hCondiciones;
  std::map<double, Value> hVisiblesDiseno;
  std::vector<double> aCapasPedidas;
};

// An owner that is no document: it only answers "oParent".
class DuenoIntermedio : public Object {
 public:
  std::string_view ClassName() const override { return "DuenoIntermedio"; }
  bool RespondsTo(std::string_view op) const override { return op == "oParent" || op == "cType"; }
  Value Send(std::string_view op, std::span<const Value>) override {
    if (op == "cType") return cType;
    return oDueno ? Value(oDueno->weak_from_this().lock()) : Value();
  }
  Object* oDueno = nullptr;
  Value cType = Value("TIntermedio");
};

// Records every call ("Operacion(arg, ...)" in expression form) and answers:
// EvaluarFormula from hFormulas (else nil), EvaluarCondicion from
// hCondiciones (else visible), CapaActiva with lCapaActiva, EsModoDisenador
// with lDisenador (only when lAnswersDisenador).
class ContextoGrabador : public Object {
 public:
  std::string_view ClassName() const override { return "ContextoGrabador"; }
  bool RespondsTo(std::string_view op) const override {
    if (op == "EsModoDisenador") return lAnswersDisenador;
    return op == "EvaluarFormula" || op == "EvaluarCondicion" || op == "DescartarObjeto" ||
           op == "AddAviso" || op == "CapaActiva";
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    const Value a0 = args.empty() ? Value() : args[0];
    if (op == "DescartarObjeto") {
      aDescartes.push_back(args.size() > 1 && args[1].IsText() ? args[1].AsText() : "?");
      return Value();
    }
    if (op == "AddAviso") {
      aAvisos.push_back(a0.IsText() ? a0.AsText() : "?");
      return Value();
    }
    aLlamadas.push_back(std::string(op) + "(" + ExpressionText(a0) + ")");
    if (op == "EvaluarFormula") return a0.IsText() ? hFormulas.Get(a0.AsText()) : Value();
    if (op == "EvaluarCondicion") {
      if (a0.IsText() && hCondiciones.Has(a0.AsText())) return hCondiciones.Get(a0.AsText());
      Hash r;
      r.Set("lVisible", Value(true));
      r.Set("cMotivo", Value(""));
      return Value(r);
    }
    if (op == "CapaActiva") return Value(lCapaActiva);
    if (op == "EsModoDisenador") return Value(lDisenador);
    return Value();
  }
  Hash hFormulas;
  Hash hCondiciones;
  bool lCapaActiva = true;
  bool lDisenador = false;
  bool lAnswersDisenador = true;
  std::vector<std::string> aLlamadas;
  std::vector<std::string> aDescartes;
  std::vector<std::string> aAvisos;
};

// Stands in front of another context (the engine's, usually) and counts the
// operations that reach it by name; `aOcultas` are operations it claims not
// to answer.
class ContextoEspia : public Object {
 public:
  explicit ContextoEspia(Object* oInterno) : oInterno_(oInterno) {}
  std::string_view ClassName() const override { return "ContextoEspia"; }
  bool RespondsTo(std::string_view op) const override {
    for (const auto& o : aOcultas) {
      if (o == op) return false;
    }
    return oInterno_->RespondsTo(op);
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    ++hCuentas[std::string(op)];
    return oInterno_->Send(op, args);
  }
  int Cuenta(const std::string& op) const {
    auto it = hCuentas.find(op);
    return it == hCuentas.end() ? 0 : it->second;
  }
  std::map<std::string, int> hCuentas;
  std::vector<std::string> aOcultas;

 private:
  Object* oInterno_;
};

// A condition result that hides with the given reason.
inline Value Oculta(const char* cMotivo) {
  Hash r;
  r.Set("lVisible", Value(false));
  r.Set("cMotivo", Value(cMotivo));
  return Value(r);
}

}  // namespace zr::prueba
