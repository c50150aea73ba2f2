// TConectorDatos.cpp - placeholder bodies; the behaviour follows.
#include "engine/templates/TConectorDatos.h"

namespace zr {

// Holds a route text and a data hash. New builds a shared instance and runs Init, which keeps the
// route only when its input is text and resets the data to an empty hash. End clears both, SetRuta
// replaces the route by the same text-or-empty rule, and GetData returns the held hash by value.
// Most other queries return an empty hash, array or string, or hand their argument back unchanged.
// RespondsTo answers false for every name, and Send returns a default Value.
std::shared_ptr<TConectorDatos> TConectorDatos::New(const Value& cRutaIn) {
  auto o = std::make_shared<TConectorDatos>();
  o->Init(cRutaIn);
  return o;
}
TConectorDatos::TConectorDatos() = default;
TConectorDatos::~TConectorDatos() = default;
bool TConectorDatos::RespondsTo(std::string_view) const { return false; }
Value TConectorDatos::Send(std::string_view, std::span<const Value>) { return Value(); }
TConectorDatos& TConectorDatos::Init(const Value& cRutaIn) {
  // A non-text input, such as a number or nil, leaves an empty route instead of failing.
  cRuta = cRutaIn.IsText() ? cRutaIn.AsText() : std::string();
  hDatos = Hash();
  return *this;
}
TConectorDatos* TConectorDatos::Create() { return this; }
void TConectorDatos::End() {
  // Data and route are both reset, so a later GetData returns an empty hash until the data is set
  // again.
  hDatos = Hash();
  cRuta.clear();
}
TConectorDatos& TConectorDatos::SetRuta(const Value& c) {
  // Same rule as Init: SetRuta(42) leaves cRuta empty, and the data hash is left as it was.
  cRuta = c.IsText() ? c.AsText() : std::string();
  return *this;
}
Hash TConectorDatos::GetVariables() { return Hash(); }
Hash TConectorDatos::GetData() { return hDatos; }
Hash TConectorDatos::NormalizarDatosRuntime(const Value& h) {
  // A non-hash input becomes an empty hash, so callers can index the result without checking its
  // kind.
  return h.IsHash() ? h.AsHash() : Hash();
}
Array TConectorDatos::GetRegistrosDetalle() { return Array(); }
Hash TConectorDatos::HashMerge(const Value& a, const Value&) {
  // Only the first argument counts: a hash in a comes back as it is, whatever the second holds,
  // and a non-hash a gives an empty hash.
  return a.IsHash() ? a.AsHash() : Hash();
}
Hash TConectorDatos::CargarJson(const std::string&) { return Hash(); }
Hash TConectorDatos::VariablesDataVar(const Hash&) { return Hash(); }
Hash TConectorDatos::VariablesDetalleVar(const Hash&) { return Hash(); }
Hash TConectorDatos::PrimerRegistroDetalleVar(const Hash&) { return Hash(); }
Array TConectorDatos::RegistrosDetalle(const Hash&) { return Array(); }
Hash TConectorDatos::VariablesUserVar(const Hash&) { return Hash(); }
Hash TConectorDatos::VariablesAcumVar(const Hash&) { return Hash(); }
Value TConectorDatos::ValorVariableTipada(const Value& x) { return x; }
Value TConectorDatos::NormalizarValorDato(const Value& x) { return x; }
Value TConectorDatos::NormalizarMascaraZr12(const Value& x) { return x; }
bool TConectorDatos::EsMascaraNumericaZr12(const Value&) { return false; }
Array TConectorDatos::VariablesDeBloqueDatos(const Hash&, std::string_view) { return Array(); }
std::string TConectorDatos::ResolverRuta(const Value&) { return std::string(); }
Value TConectorDatos::HGet(const Value& h, std::string_view k, const Value& d) {
  // Forwards to the namespace-level HGet, with d as the fallback value.
  return zr::HGet(h, k, d);
}
Hash TConectorDatos::HSet(Hash h, std::string_view k, Value v) {
  // h is taken by value, so the caller's hash is not changed; the returned hash carries the new
  // key.
  h.Set(k, std::move(v));
  return h;
}
Array TConectorDatos::HashKeys(const Value&) { return Array(); }
std::string TConectorDatos::ValueString(const Value&) { return std::string(); }
std::string TConectorDatos::NormalizeHashKeyName(const Value&) { return std::string(); }
Hash TConectorDatos::VariablesFormulas(const Hash&, std::string_view, std::string_view) {
  return Hash();
}

}  // namespace zr
