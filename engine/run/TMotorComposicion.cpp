// TMotorComposicion.cpp - composing one report object.
#include "engine/run/TMotorComposicion.h"

#include <array>

namespace zr {

// lCreated stays false until Create is called.
std::shared_ptr<TMotorComposicion> TMotorComposicion::New(const Value& hOpciones_) {
  auto o = std::make_shared<TMotorComposicion>();
  o->Init(hOpciones_);
  return o;
}

TMotorComposicion::TMotorComposicion() = default;
TMotorComposicion::~TMotorComposicion() = default;

TMotorComposicion& TMotorComposicion::Init(const Value& hOpciones_) {
  SetOpciones(hOpciones_);
  lCreated = false;
  return *this;
}

TMotorComposicion* TMotorComposicion::Create() {
  lCreated = true;
  return this;
}

void TMotorComposicion::End() {
  hOpciones = Hash();
  lCreated = false;
}

TMotorComposicion& TMotorComposicion::SetOpciones(const Value& hOpciones_) {
  // Anything other than a hash leaves the options empty.
  hOpciones = hOpciones_.IsHash() ? hOpciones_.AsHash() : Hash();
  return *this;
}

Value TMotorComposicion::Componer(const Value& oObjeto, const Value& oContexto) {
  // The context is passed as the only argument, and the object's result is returned unchanged.
  if (oObjeto.IsObject() && oObjeto.AsObject()->RespondsTo("GenerarRenderizable")) {
    const Value args[] = {oContexto};
    return oObjeto.AsObject()->Send("GenerarRenderizable", args);
  }
  // The warning is sent only to a context that answers AddAviso; otherwise nil comes back without
  // any warning.
  if (oContexto.IsObject() && oContexto.AsObject()->RespondsTo("AddAviso")) {
    const Value args[] = {Value(kAvisoSinMetodo)};
    oContexto.AsObject()->Send("AddAviso", args);
  }
  return Value();
}

bool TMotorComposicion::RespondsTo(std::string_view op) const {
  static constexpr std::array<std::string_view, 5> kOps = {"Init", "Create", "End", "SetOpciones",
                                                           "Componer"};
  for (std::string_view o : kOps)
    if (o == op) return true;
  return false;
}

Value TMotorComposicion::Send(std::string_view op, std::span<const Value> args) {
  const Value a0 = args.size() > 0 ? args[0] : Value();
  const Value a1 = args.size() > 1 ? args[1] : Value();
  auto self = [this] { return Value(weak_from_this().lock()); };
  // The second argument is the context, so a call that omits it composes with a nil context.
  if (op == "Componer") return Componer(a0, a1);
  if (op == "Init") {
    Init(a0);
    return self();
  }
  if (op == "SetOpciones") {
    SetOpciones(a0);
    return self();
  }
  if (op == "Create") return Create() != nullptr ? self() : Value();
  // End falls through and, like an unknown operation, yields nil.
  if (op == "End") End();
  return Value();
}

}  // namespace zr
