// ContextoPrueba.h - a small world for execution-context tests: a fake data
// connector that counts its variable-map requests, a function library with
// two probe functions, the real evaluator, and a peer that reads the
// context's private counters.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "engine/connectors/TConectorDatos.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Value.h"

namespace zr {

class TContextoEjecucionTestPeer {
 public:
  static long PasosDataVar(const TContextoEjecucion& c) { return c.nDataVarPasos; }
  static long MapasConstruidos(const TContextoEjecucion& c) { return c.nConstruccionesMapa; }
  static Hash MezclaConReemplazo(const Value& a, const Value& b) {
    return TContextoEjecucion::HashMergeVariables(a, b);
  }
  static bool VerdadCondicion(const Value& v) {
    return TContextoEjecucion::VerdadCondicionAcumulador(v);
  }
};

namespace prueba {

inline Hash H(std::initializer_list<std::pair<const char*, Value>> pares) {
  Hash h;
  for (const auto& [k, v] : pares) h.Set(k, v);
  return h;
}

inline Array A(std::initializer_list<Value> valores) {
  Array a;
  for (const auto& v : valores) a.Add(v);
  return a;
}

// {"tipo": "N", "formula": f}, the shape of a template variable definition.
inline Value Def(const char* cFormula) {
  return Value(H({{"tipo", Value("N")}, {"formula", Value(cFormula)}}));
}

class ConectorFalso : public TConectorDatos {
 public:
  Hash GetVariables() override {
    ++nPeticiones;
    return hVariables;
  }
  Hash GetData() override { return hDatos; }
  Hash hVariables;
  int nPeticiones = 0;
};

// CUENTA() counts its calls and gives 1; ESTADO(key) gives the evaluator's
// current execution-state value under key.
class LibreriaPrueba : public TFuncFormulas {
 public:
  Value Ejecutar(const std::string& cNombre, const Array& aArgumentos) override {
    if (cNombre == "CUENTA") {
      ++nCuenta;
      return Value(1);
    }
    if (cNombre == "ESTADO" && oEvaluador && !aArgumentos.Empty() && aArgumentos[0].IsText()) {
      return oEvaluador->hEstadoEjecucion.Get(aArgumentos[0].AsText());
    }
    return TFuncFormulas::Ejecutar(cNombre, aArgumentos);
  }
  int nCuenta = 0;
  TEvaluadorFormulas* oEvaluador = nullptr;
};

struct Entorno {
  explicit Entorno(Hash hOpc = Hash()) : hOpciones(std::move(hOpc)) {
    oConector = std::make_shared<ConectorFalso>();
    oLibreria = std::make_shared<LibreriaPrueba>();
    oEvaluador = TEvaluadorFormulas::New(Value(), oLibreria);
    oEvaluador->Create();
    oLibreria->oEvaluador = oEvaluador.get();
    oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(hOpciones));
  }
  ~Entorno() {
    oContexto->End();
    oEvaluador->End();
  }
  TContextoEjecucion& Ctx() { return *oContexto; }
  TContextoEjecucion& Creado() {
    oContexto->Create();
    return *oContexto;
  }

  Hash hOpciones;
  std::shared_ptr<ConectorFalso> oConector;
  std::shared_ptr<LibreriaPrueba> oLibreria;
  std::shared_ptr<TEvaluadorFormulas> oEvaluador;
  std::shared_ptr<TContextoEjecucion> oContexto;
};

}  // namespace prueba
}  // namespace zr
