// MotorFalsos.h - stand-ins for what the execution engine talks to by name:
// report objects with a scripted composition, a template, a data connector
// and an execution context that records the calls it gets.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorEjecucion.h"
#include "engine/run/TMotorPaginacion.h"
#include "engine/values/Value.h"

namespace zr::prueba {

// Answers GenerarRenderizable with what `fComponer` gives for the context
// (nil without it) and, when `hDiagnosticos` is a hash, GetPerformanceDiagnostics.
class ObjetoFalso : public Object {
 public:
  explicit ObjetoFalso(std::function<Value(const Value&)> f = {}, Value diag = Value())
      : fComponer(std::move(f)), hDiagnosticos(std::move(diag)) {}
  std::string_view ClassName() const override { return "ObjetoFalso"; }
  bool RespondsTo(std::string_view op) const override {
    return op == "GenerarRenderizable" || (op == "GetPerformanceDiagnostics" && !hDiagnosticos.IsNil());
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    if (op == "GenerarRenderizable") {
      ++nLlamadas;
      return fComponer ? fComponer(args.empty() ? Value() : args[0]) : Value();
    }
    if (op == "GetPerformanceDiagnostics") return hDiagnosticos;
    return Value();
  }
  std::function<Value(const Value&)> fComponer;
  Value hDiagnosticos;
  int nLlamadas = 0;
};

// An object that answers nothing.
class ObjetoMudo : public Object {
 public:
  std::string_view ClassName() const override { return "ObjetoMudo"; }
  bool RespondsTo(std::string_view) const override { return false; }
};

// A template that answers what it was given: nil members are not answered.
class PlantillaFalsa : public Object {
 public:
  std::string_view ClassName() const override { return "PlantillaFalsa"; }
  bool RespondsTo(std::string_view op) const override { return !Respuesta(op).IsNil(); }
  Value Send(std::string_view op, std::span<const Value>) override { return Respuesta(op); }
  Value Respuesta(std::string_view op) const {
    if (op == "IsLabelDocument") return lEtiquetas;
    if (op == "GetPagina") return hPagina;
    if (op == "GetObjetos") return aObjetos;
    if (op == "GetLabelLayout") return hLayout;
    return Value();
  }
  Value lEtiquetas;
  Value hPagina;
  Value aObjetos;
  Value hLayout;
};

class ConectorFalsoRegistros : public Object {
 public:
  std::string_view ClassName() const override { return "ConectorFalsoRegistros"; }
  bool RespondsTo(std::string_view op) const override { return op == "GetRegistrosDetalle"; }
  Value Send(std::string_view, std::span<const Value>) override { return aRegistros; }
  Value aRegistros;
};

// Records warnings, page states and record pushes; answers progress calls
// with true until the n-th call of each kind (0: never stops).
class ContextoMotorFalso : public Object {
 public:
  std::string_view ClassName() const override { return "ContextoMotorFalso"; }
  bool RespondsTo(std::string_view op) const override {
    return op == "AddAviso" || op == "GetOpciones" || op == "TieneProgreso" ||
           op == "InformarRegistroExaminado" || op == "InformarPaginaGenerada" ||
           op == "SetEstadoPagina" || op == "PushRegistroDetalle" || op == "PopRegistroDetalle";
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : Value(); };
    if (op == "AddAviso") aAvisos.push_back(arg(0).IsText() ? arg(0).AsText() : std::string("?"));
    if (op == "GetOpciones") return Value(hOpciones);
    if (op == "TieneProgreso") return Value(lProgreso);
    if (op == "InformarRegistroExaminado") return Value(++nRegistrosInformados != nPararEnRegistro);
    if (op == "InformarPaginaGenerada") {
      aPaginasInformadas.push_back(arg(0).IsNumber() ? static_cast<long>(arg(0).Num()) : -1);
      return Value(static_cast<long>(aPaginasInformadas.size()) != nPararEnPagina);
    }
    if (op == "SetEstadoPagina") aEstados.emplace_back(arg(0).Num(), arg(1).Num());
    if (op == "PushRegistroDetalle") {
      hRegistroActual = arg(0);
      aPush.push_back({arg(0), arg(1), arg(2), arg(3), arg(4)});
      ++nProfundidad;
    }
    if (op == "PopRegistroDetalle") --nProfundidad;
    return Value();
  }
  Hash hOpciones;
  bool lProgreso = false;
  long nPararEnRegistro = 0;
  long nPararEnPagina = 0;
  long nRegistrosInformados = 0;
  std::vector<long> aPaginasInformadas;
  std::vector<std::string> aAvisos;
  std::vector<std::pair<double, double>> aEstados;
  std::vector<std::vector<Value>> aPush;
  Value hRegistroActual;
  int nProfundidad = 0;
};

// An execution engine wired to a fake template, connector and context and to
// a real composition and pagination engine; tests fill the fakes.
struct MundoMotor {
  std::shared_ptr<PlantillaFalsa> oPlantilla = std::make_shared<PlantillaFalsa>();
  std::shared_ptr<ContextoMotorFalso> oContexto = std::make_shared<ContextoMotorFalso>();
  std::shared_ptr<ConectorFalsoRegistros> oConector = std::make_shared<ConectorFalsoRegistros>();
  std::shared_ptr<TMotorComposicion> oComposicion = TMotorComposicion::New();
  std::shared_ptr<TMotorPaginacion> oPaginacion = TMotorPaginacion::New();
  std::shared_ptr<TMotorEjecucion> oMotor;

  MundoMotor() {
    oComposicion->Create();
    oPaginacion->Create();
    oPlantilla->hPagina = Value(Hash());
    oPlantilla->aObjetos = Value(Array());
    oMotor = TMotorEjecucion::New(Value(oPlantilla), Value(oConector), Value(oComposicion), Value(oPaginacion),
                                  Value(oContexto));
    oMotor->Create();
  }
  // The run's document, or nullptr when the run gave none.
  std::shared_ptr<TDocumentoRenderizable> Ejecutar() {
    const Value d = oMotor->Ejecutar();
    return d.IsObject() ? std::dynamic_pointer_cast<TDocumentoRenderizable>(d.AsObject()) : nullptr;
  }
};

}  // namespace zr::prueba
