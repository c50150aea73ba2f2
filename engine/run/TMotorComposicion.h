// TMotorComposicion.h - the composition engine: asks one report object for
// its render items.
//
// Componer hands back whatever the object's GenerarRenderizable returns (nil,
// one render item, or a list of items for tables); an object that does not
// answer GenerarRenderizable gives nil and a warning in the context. The
// engine keeps no state between calls; it owns nothing it is given.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TMotorComposicion : public Object {
 public:
  static constexpr std::string_view kAvisoSinMetodo = "Objeto sin metodo generarRenderizable.";

  static std::shared_ptr<TMotorComposicion> New(const Value& hOpciones = Value());
  TMotorComposicion();
  ~TMotorComposicion() override;

  std::string_view ClassName() const override { return "TMotorComposicion"; }
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TMotorComposicion& Init(const Value& hOpciones = Value());
  TMotorComposicion* Create();
  void End();
  TMotorComposicion& SetOpciones(const Value& hOpciones);
  Value Componer(const Value& oObjeto, const Value& oContexto);

  Hash hOpciones;
  bool lCreated = false;
};

}  // namespace zr
