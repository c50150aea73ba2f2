// TZREngineDatos.cpp - input data: conversion and folding of what the host
// sends, header and detail structures, detail rows and the change log.
#include <chrono>
#include <cmath>

#include "engine/facade/TZREngine.h"
#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

double RelojMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Accented vowels of field names folded to plain ones (UTF-8: 0xC3 and a
// second byte); every other character stays.
char VocalSinAcento(unsigned char c2) {
  switch (c2) {
    case 0xA1: return 'a';  // á
    case 0xA9: return 'e';  // é
    case 0xAD: return 'i';  // í
    case 0xB3: return 'o';  // ó
    case 0xBA: return 'u';  // ú
    case 0x81: return 'A';  // Á
    case 0x89: return 'E';  // É
    case 0x8D: return 'I';  // Í
    case 0x93: return 'O';  // Ó
    case 0x9A: return 'U';  // Ú
    case 0xBC: return 'u';  // ü
    case 0x9C: return 'U';  // Ü
    default: return 0;
  }
}

void PlegarAcentos(std::string& s) {
  if (s.find('\xC3') == std::string::npos) return;
  std::size_t o = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xC3' && i + 1 < s.size()) {
      if (const char c = VocalSinAcento(static_cast<unsigned char>(s[i + 1])); c != 0) {
        s[o++] = c;
        ++i;
        continue;
      }
    }
    s[o++] = s[i];
  }
  s.resize(o);
}

bool SoloAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// ---- sends

TZREngine& TZREngine::SendDataVar(const Value& cGrupo, const Value& hCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  const Hash h = NormalizarCamposEntrada(hCampos);
  // AcumularDataVar skips fields without a name.
  for (std::size_t i = 0; i < h.Len(); ++i) AcumularDataVar(cG, h.KeyAt(i), NormalizarValorEntrada(h.ValueAt(i)));
  return *this;
}

TZREngine& TZREngine::SendDataVarAt(const Value& nIndiceDetalle, const Value& cGrupo, const Value& hCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  const Hash h = NormalizarCamposEntrada(hCampos);
  Hash hVariables;
  for (std::size_t i = 0; i < h.Len(); ++i) {
    const std::string& cCampo = h.KeyAt(i);
    const std::string cClave = NormalizarVariableGrupoCampo(Value(cG), Value(cCampo));
    if (cClave.empty()) continue;
    const Value xValor = NormalizarValorEntrada(h.ValueAt(i));
    // A new field takes this value as its header value; a known one keeps
    // its value and changes only from the given record on.
    if (!hStructVarIndex.Has(cClave)) AcumularDataVar(cG, cCampo, xValor);
    hVariables.Set(cG + "." + cCampo, xValor);
  }
  if (hVariables.Empty()) return *this;
  std::int64_t nIndice = 0;
  if (nIndiceDetalle.IsNumber() && std::isfinite(nIndiceDetalle.Num()) && nIndiceDetalle.Num() >= 1) {
    nIndice = nIndiceDetalle.Num() >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(nIndiceDetalle.Num());
  }
  Hash hEntrada;
  hEntrada.Set("nIndiceDetalle", Value(nIndice));
  hEntrada.Set("hVariables", hVariables);
  aDataVarChanges.Add(Value(hEntrada));
  hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
  return *this;
}

TZREngine& TZREngine::SendDetalleSchema(const Value& cGrupo, const Value& hCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  Hash h = NormalizarCamposEntrada(hCampos);
  for (std::size_t i = 0; i < h.Len(); ++i) h.ValueAt(i) = NormalizarValorEntrada(h.ValueAt(i));
  AcumularEstructuraDetalle(cG, h);
  return *this;
}

TZREngine& TZREngine::SendDetalle(const Value& cGrupo, const Value& hCampos) {
  const std::string cG = NormalizarNombre(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  const double t0 = lInputDiagnostics ? RelojMs() : 0.0;
  Hash h = NormalizarCamposEntrada(hCampos);
  for (std::size_t i = 0; i < h.Len(); ++i) h.ValueAt(i) = NormalizarValorEntrada(h.ValueAt(i));
  const double t1 = lInputDiagnostics ? RelojMs() : 0.0;
  AcumularDetalle(cG, h);
  if (lInputDiagnostics) {
    const double t2 = RelojMs();
    const auto sumar = [this](std::string_view k, double d) {
      hInputDiagnostics.Set(k, Value::Num(HGet(Value(hInputDiagnostics), k, Value(0)).Num() + d, 3));
    };
    sumar("nNormalizeMs", t1 - t0);
    sumar("nAccumulateMs", t2 - t1);
    const auto contar = [this](std::string_view k, std::size_t n) {
      const Value x = HGet(Value(hInputDiagnostics), k, Value(0));
      hInputDiagnostics.Set(k, Value(static_cast<std::int64_t>(x.Num()) + static_cast<std::int64_t>(n)));
    };
    contar("nRecords", 1);
    contar("nValues", h.Len());
  }
  return *this;
}

TZREngine& TZREngine::ReleaseInputData() {
  ResetBuffersDatos();
  return *this;
}

// ---- conversion and normalisation

Value TZREngine::ConvertirEntradaUtf8(const Value& xValor) const {
  const std::string* p = xValor.TextIf();
  if (p == nullptr || cInputEncoding == "UTF-8" || SoloAscii(*p)) return xValor;
  return Value(Cp1252ToUtf8(*p));
}

Value TZREngine::NormalizarValorEntrada(const Value& xValor) const { return ConvertirEntradaUtf8(xValor); }

Hash TZREngine::NormalizarCamposEntrada(const Value& hCampos) const {
  Hash hNuevo;
  const Hash* h = hCampos.HashIf();
  if (h == nullptr) return hNuevo;
  hNuevo.Reserve(h->Len());
  for (std::size_t i = 0; i < h->Len(); ++i) {
    const std::string& cNombre = h->KeyAt(i);
    if (SoloAscii(cNombre)) {
      hNuevo.Set(cNombre, h->ValueAt(i));
      continue;
    }
    std::string c = ConvertirEntradaUtf8(Value(cNombre)).AsText();
    PlegarAcentos(c);
    hNuevo.Set(c, h->ValueAt(i));
  }
  return hNuevo;
}

std::string TZREngine::NormalizarNombre(const Value& xValor) { return Upper(Trim(ValueString(xValor))); }

std::string TZREngine::NormalizarVariableGrupoCampo(const Value& cGrupo, const Value& cCampo) {
  const std::string cG = NormalizarNombre(cGrupo);
  const std::string cC = NormalizarNombre(cCampo);
  if (cG.empty() || cC.empty()) return {};
  return cG + "." + cC;
}

// ---- structures and rows

void TZREngine::ResetBuffersDatos() {
  aStructVar = Array();
  aRegVar = Array();
  aRegVar.Add(Value(Array()));
  aDataVarChanges = Array();
  hStructVarIndex = Hash();
  aStructLine = Array();
  aRegLine = Array();
  hStructLineIndex = Hash();
  hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
}

void TZREngine::AcumularDataVar(const std::string& cGrupo, const std::string& cCampo, const Value& xValor) {
  const std::string cClave = NormalizarVariableGrupoCampo(Value(cGrupo), Value(cCampo));
  if (cClave.empty()) return;
  if (aRegVar.Empty() || !aRegVar[0].IsArray()) {
    aRegVar = Array();
    aRegVar.Add(Value(Array(aStructVar.Len())));
  }
  Array aFila = aRegVar[0].AsArray();
  std::size_t nPos;
  if (const Value* p = hStructVarIndex.Find(cClave); p != nullptr && p->IsNumber()) {
    nPos = static_cast<std::size_t>(p->Num());
  } else {
    nPos = aStructVar.Len() + 1;
    aStructVar.Add(Value(EstructuraCampo(cGrupo, cCampo, xValor)));
    aFila.Add(Value());
    hStructVarIndex.Set(cClave, Value(static_cast<std::uint64_t>(nPos)));
  }
  if (aFila.Len() < nPos) aFila.Resize(nPos);
  aFila[nPos - 1] = xValor;
}

void TZREngine::AcumularEstructuraDetalle(const std::string& cGrupo, const Hash& hCampos) {
  for (std::size_t i = 0; i < hCampos.Len(); ++i) {
    const std::string cClave = NormalizarVariableGrupoCampo(Value(cGrupo), Value(hCampos.KeyAt(i)));
    if (cClave.empty() || hStructLineIndex.Has(cClave)) continue;
    const std::size_t nPos = aStructLine.Len() + 1;
    aStructLine.Add(Value(EstructuraCampo(cGrupo, hCampos.KeyAt(i), hCampos.ValueAt(i))));
    hStructLineIndex.Set(cClave, Value(static_cast<std::uint64_t>(nPos)));
    // Every earlier row keeps one slot per field.
    for (const Value& xFila : aRegLine) {
      if (const Array* a = xFila.ArrayIf()) Array(*a).Resize(nPos);
    }
  }
}

void TZREngine::AcumularDetalle(const std::string& cGrupo, const Hash& hCampos) {
  AcumularEstructuraDetalle(cGrupo, hCampos);
  Array aFila(aStructLine.Len());
  for (std::size_t i = 0; i < hCampos.Len(); ++i) {
    const std::string cClave = NormalizarVariableGrupoCampo(Value(cGrupo), Value(hCampos.KeyAt(i)));
    if (cClave.empty()) continue;
    if (const Value* p = hStructLineIndex.Find(cClave); p != nullptr && p->IsNumber()) {
      aFila[static_cast<std::size_t>(p->Num()) - 1] = hCampos.ValueAt(i);
    }
  }
  aRegLine.Add(Value(aFila));
}

// ---- field definitions

Hash TZREngine::EstructuraCampo(const std::string& cGrupo, const std::string& cCampo, const Value& xValor) {
  Hash h;
  h.Set("grupo", NormalizarNombre(Value(cGrupo)));
  h.Set("nombre", cCampo);
  h.Set("tipo", InferirTipoDato(xValor));
  if (!xValor.IsNil()) h.Set("longitud", Value(InferirLongitudDato(xValor)));
  if (xValor.IsNumber()) h.Set("decimales", InferirDecimalesDato(xValor));
  return h;
}

std::string TZREngine::InferirTipoDato(const Value& xValor) {
  switch (xValor.kind()) {
    case Kind::Number: return "numerico";
    case Kind::Logical: return "logico";
    case Kind::Date: return "fecha";
    default: return "texto";
  }
}

std::int64_t TZREngine::InferirLongitudDato(const Value& xValor) {
  if (xValor.IsLogical()) return 1;
  return static_cast<std::int64_t>(ValueString(xValor).size());
}

int TZREngine::InferirDecimalesDato(const Value& xValor) {
  return xValor.IsNumber() ? RealDecimals(xValor.Num()) : 0;
}

}  // namespace zr
