// TConectorDatosReg.cpp - placeholder bodies; the behaviour follows.
#include "engine/templates/TConectorDatosReg.h"

namespace zr {

// A record-oriented connector with a line cursor. New creates a shared instance, and Init ignores
// its argument and sets the data to the empty hash from EmptyData, as End does again. ResetLine,
// NextLine and the two send operations return the object itself so calls can chain. EofLine
// reports true at once and GetTotalLine reports 0, so a loop that tests EofLine before reading
// never runs its body. Value lookups return the caller's default.
std::shared_ptr<TConectorDatosReg> TConectorDatosReg::New(const Value& x) {
  auto o = std::make_shared<TConectorDatosReg>();
  o->Init(x);
  return o;
}
TConectorDatosReg::TConectorDatosReg() = default;
TConectorDatosReg::~TConectorDatosReg() = default;
bool TConectorDatosReg::RespondsTo(std::string_view) const { return false; }
Value TConectorDatosReg::Send(std::string_view, std::span<const Value>) { return Value(); }
TConectorDatosReg& TConectorDatosReg::Init(const Value&) {
  // EmptyData is the single source of the reset state that both Init and End use.
  hDatos = EmptyData();
  return *this;
}
TConectorDatosReg* TConectorDatosReg::Create() { return this; }
void TConectorDatosReg::End() { hDatos = EmptyData(); }
TConectorDatosReg& TConectorDatosReg::SendDataVar(const Value&, const Value&) { return *this; }
TConectorDatosReg& TConectorDatosReg::SendDataLine(const Value&, const Value&) { return *this; }
Hash TConectorDatosReg::GetVariables() { return Hash(); }
Hash TConectorDatosReg::GetData() { return hDatos; }
Array TConectorDatosReg::GetRegistrosDetalle() { return Array(); }
TConectorDatosReg& TConectorDatosReg::ResetLine() { return *this; }
TConectorDatosReg& TConectorDatosReg::NextLine() { return *this; }
// Because this is true from the start, a "while not EofLine" loop ends before its first
// GetCurrentLine call.
bool TConectorDatosReg::EofLine() { return true; }
std::int64_t TConectorDatosReg::GetTotalLine() { return 0; }
Hash TConectorDatosReg::GetCurrentLine() { return Hash(); }
// The key is ignored and the supplied default is the result: GetLineValue("x", 5) yields 5, and
// GetVarValue behaves the same way.
Value TConectorDatosReg::GetLineValue(const Value&, const Value& d) { return d; }
Value TConectorDatosReg::GetVarValue(const Value&, const Value& d) { return d; }
Hash TConectorDatosReg::EmptyData() { return Hash(); }
Array TConectorDatosReg::NormalizarStruct(const Value&, const std::string&) { return Array(); }
Hash TConectorDatosReg::DefinicionCampo(const Hash&, const std::string&) { return Hash(); }
// Every input maps to "texto", whatever type it names.
std::string TConectorDatosReg::NormalizarTipo(const Value&) { return "texto"; }
Hash TConectorDatosReg::VariablesDataVar() { return Hash(); }
Hash TConectorDatosReg::PrimerRegistroDetalleVar() { return Hash(); }
// The definition comes back unchanged.
Value TConectorDatosReg::ValorDefinicion(const Value& x) { return x; }
Hash TConectorDatosReg::RegistroDesdeArray(const Array&, const Array&) { return Hash(); }
Array TConectorDatosReg::SplitCampo(const std::string&, const std::string&) { return Array(); }

}  // namespace zr
