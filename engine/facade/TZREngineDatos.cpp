// TZREngineDatos.cpp - input data: conversion and folding of what the host
// sends, header and detail structures, detail rows and the change log.
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/values/Encoding.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Milliseconds on the steady clock as a double; only differences between two readings are used, so
// the clock's epoch does not matter.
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

// Compacts in place: the write index o never passes the read index i, so each folded pair shortens
// the text by one byte and resize drops the leftover tail. A 0xC3 at the very end, or one followed
// by a byte not in the table, is kept unchanged. Text with no 0xC3 byte returns at once.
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

// True for an empty view too; any byte at or above 0x80 makes the text non-ASCII.
bool SoloAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// ---- sends

TZREngine& TZREngine::SendDataVar(const Value& cGrupo, const Value& hCampos) {
  // A closed job, a non-hash field set, or a group that is empty after conversion, trimming and
  // upper-casing makes the send do nothing.
  const std::string cG = GrupoEntrada(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  const Hash h = NormalizarCamposEntrada(hCampos);
  // AcumularDataVar skips fields without a name.
  for (std::size_t i = 0; i < h.Len(); ++i) AcumularDataVar(cG, std::string(h.KeyAt(i)), NormalizarValorEntrada(h.ValueAt(i)));
  return *this;
}

TZREngine& TZREngine::SendDataVarAt(const Value& nIndiceDetalle, const Value& cGrupo, const Value& hCampos) {
  const std::string cG = GrupoEntrada(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  const Hash h = NormalizarCamposEntrada(hCampos);
  Hash hVariables;
  for (std::size_t i = 0; i < h.Len(); ++i) {
    const std::string cCampo(h.KeyAt(i));
    // The key is the upper-cased group, a dot and the trimmed, upper-cased field; an empty field
    // name gives an empty key and the field is dropped.
    const std::string cClave = NormalizarVariableGrupoCampo(Value(cG), Value(cCampo));
    if (cClave.empty()) continue;
    const Value xValor = NormalizarValorEntrada(h.ValueAt(i));
    // A new field takes this value as its header value; a known one keeps
    // its value and changes only from the given record on.
    if (!hStructVarIndex.Has(cClave)) AcumularDataVar(cG, cCampo, xValor);
    // The change log stores the normalised group and the field name as folded, not the upper-cased
    // key.
    hVariables.Set(cG + "." + cCampo, xValor);
  }
  // A field set with no usable names adds no log entry.
  if (hVariables.Empty()) return *this;
  // The larger of 0 and the whole part: a position past every record (+inf,
  // 1e300, NaN, which names no record) never applies, -inf applies from 0.
  std::int64_t nIndice = 0;
  // Worked: 3.7 gives 3, while 0.5 and any negative number give 0.
  if (nIndiceDetalle.IsNumber() && !(nIndiceDetalle.Num() < 1)) {
    const double v = nIndiceDetalle.Num();
    nIndice = std::isnan(v) || v >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(v);
  }
  Hash hEntrada;
  hEntrada.Set("nIndiceDetalle", Value(nIndice));
  hEntrada.Set("hVariables", hVariables);
  // The log is only appended to, never sorted, and the runtime option is set again so that it
  // holds the log including this entry.
  aDataVarChanges.Add(Value(hEntrada));
  hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
  return *this;
}

TZREngine& TZREngine::SendDetalleSchema(const Value& cGrupo, const Value& hCampos) {
  const std::string cG = GrupoEntrada(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  Hash h = NormalizarCamposEntrada(hCampos);
  ConvertirValoresEntrada(h);
  AcumularEstructuraDetalle(cG, h);
  return *this;
}

TZREngine& TZREngine::SendDetalle(const Value& cGrupo, const Value& hCampos) {
  const std::string cG = GrupoEntrada(cGrupo);
  if (!lJobAbierto || cG.empty() || !hCampos.IsHash()) return *this;
  // The clock is read only when diagnostics are on, so a normal run takes no readings.
  const double t0 = lInputDiagnostics ? RelojMs() : 0.0;
  // One scratch hash serves every record: nothing keeps it after the send.
  Hash& h = hCamposTmp;
  NormalizarCamposEntradaEn(h, hCampos);
  ConvertirValoresEntrada(h);
  const double t1 = lInputDiagnostics ? RelojMs() : 0.0;
  // Values are converted before accumulation, so detail rows hold UTF-8 text.
  AcumularDetalle(cG, h);
  if (lInputDiagnostics) {
    const double t2 = RelojMs();
    const auto sumar = [this](std::string_view k, double d) {
      // Each timer starts at 0 when absent and grows by this record's time, so after N records it
      // holds their total.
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
  // Clears header and detail structures, their rows and the change log; the job state and the
  // other runtime options stay.
  ResetBuffersDatos();
  return *this;
}

// ---- conversion and normalisation

Value TZREngine::ConvertirEntradaUtf8(const Value& xValor) const {
  const std::string* p = xValor.TextIf();
  // Non-text values, a UTF-8 input encoding and pure-ASCII text are returned as given; only other
  // text goes through Cp1252ToUtf8.
  if (p == nullptr || cInputEncoding == "UTF-8" || SoloAscii(*p)) return xValor;
  return Value(Cp1252ToUtf8(*p));
}

Value TZREngine::NormalizarValorEntrada(const Value& xValor) const { return ConvertirEntradaUtf8(xValor); }

void TZREngine::ConvertirValoresEntrada(Hash& h) const {
  for (std::size_t i = 0; i < h.Len(); ++i) {
    // Only texts that change are replaced (the common ASCII text is left alone).
    const std::string* p = h.ValueAt(i).TextIf();
    // Applies the same test as ConvertirEntradaUtf8, but in place, so values that need no change
    // are not rebuilt.
    if (p != nullptr && cInputEncoding != "UTF-8" && !SoloAscii(*p)) h.ValueAt(i) = Value(Cp1252ToUtf8(*p));
  }
}

const std::string& TZREngine::NombreCampoEntrada(const std::string& cNombre) const {
  // ASCII names are returned as the caller's own string, with no conversion or folding, so the
  // cache only ever holds non-ASCII names.
  if (SoloAscii(cNombre)) return cNombre;
  // Hosts send the same names record after record: each is converted and
  // folded once per input encoding.
  if (cNombresEntradaEncoding != cInputEncoding || hNombresEntrada.Len() >= kMaxNombresEntrada) {
    hNombresEntrada = Hash();
    cNombresEntradaEncoding = cInputEncoding;
  }
  if (const Value* p = hNombresEntrada.Find(cNombre)) return p->AsText();
  // Conversion comes first, so PlegarAcentos sees UTF-8 pairs whatever the input encoding is.
  std::string c = ConvertirEntradaUtf8(Value(cNombre)).AsText();
  PlegarAcentos(c);
  hNombresEntrada.Set(cNombre, Value(std::move(c)));
  // For non-ASCII names the result refers to the cache entry, which a later call may clear, so
  // callers use it at once.
  return hNombresEntrada.Find(cNombre)->AsText();
}

Hash TZREngine::NormalizarCamposEntrada(const Value& hCampos) const {
  Hash hNuevo;
  NormalizarCamposEntradaEn(hNuevo, hCampos);
  return hNuevo;
}

void TZREngine::NormalizarCamposEntradaEn(Hash& hDestino, const Value& hCampos) const {
  // Cleared first so a reused destination such as hCamposTmp holds only this record's fields; a
  // non-hash source leaves it empty.
  hDestino.Clear();
  const Hash* h = hCampos.HashIf();
  if (h == nullptr) return;
  hDestino.Reserve(h->Len());
  // Only keys are normalised here; values pass through unconverted, and ConvertirValoresEntrada
  // handles them where callers need it.
  for (std::size_t i = 0; i < h->Len(); ++i) hDestino.Set(NombreCampoEntrada(std::string(h->KeyAt(i))), h->ValueAt(i));
}

// Example: "  cliente " gives "CLIENTE".
std::string TZREngine::NormalizarNombre(const Value& xValor) { return Upper(Trim(ValueString(xValor))); }

std::string TZREngine::GrupoEntrada(const Value& cGrupo) const {
  // Converted as field names are, but not folded: the group keeps its
  // letters, as it does when the host sends UTF-8.
  return NormalizarNombre(ConvertirEntradaUtf8(cGrupo));
}

std::string TZREngine::NormalizarVariableGrupoCampo(const Value& cGrupo, const Value& cCampo) {
  std::string c;
  // The group is trimmed and upper-cased here; ClaveCampo itself trims only the field.
  ClaveCampo(c, NormalizarNombre(cGrupo), ValueString(cCampo));
  return c;
}

// Returns false with an empty key when the group or the trimmed field is empty. Only ASCII a to z
// are upper-cased, so other bytes, UTF-8 sequences included, pass unchanged. Example: group "CLI"
// and field " nomb " give "CLI.NOMB".
bool TZREngine::ClaveCampo(std::string& cClave, std::string_view cGrupoNormal, std::string_view cCampo) {
  cClave.clear();
  const std::string_view c = Trim(cCampo);
  if (cGrupoNormal.empty() || c.empty()) return false;
  cClave.reserve(cGrupoNormal.size() + 1 + c.size());
  cClave += cGrupoNormal;
  cClave += '.';
  for (const char ch : c) cClave += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  return true;
}

// ---- structures and rows

void TZREngine::ResetBuffersDatos() {
  aStructVar = Array();
  aRegVar = Array();
  // After a reset the header row exists as element 0, which is where AcumularDataVar reads it.
  aRegVar.Add(Value(Array()));
  aDataVarChanges = Array();
  hStructVarIndex = Hash();
  aStructLine = Array();
  aRegLine = Array();
  hStructLineIndex = Hash();
  // The runtime option is pointed at the new empty log, so the two stay in step.
  hOpcionesRuntime.Set("aDataVarChangesRuntime", aDataVarChanges);
}

void TZREngine::AcumularDataVar(const std::string& cGrupo, const std::string& cCampo, const Value& xValor) {
  const std::string cClave = NormalizarVariableGrupoCampo(Value(cGrupo), Value(cCampo));
  if (cClave.empty()) return;
  // A header row that is missing or is not an array is rebuilt with one slot per known field.
  if (aRegVar.Empty() || !aRegVar[0].IsArray()) {
    aRegVar = Array();
    aRegVar.Add(Value(Array(aStructVar.Len())));
  }
  Array aFila = aRegVar[0].AsArray();
  std::size_t nPos;
  if (const Value* p = hStructVarIndex.Find(cClave); p != nullptr && p->IsNumber()) {
    // A known field takes its stored 1-based position.
    nPos = static_cast<std::size_t>(p->Num());
  } else {
    // A new field gets one past the current structure length, taken before the structure grows;
    // with two known fields, the new one gets 3.
    nPos = aStructVar.Len() + 1;
    aStructVar.Add(Value(EstructuraCampo(cGrupo, cCampo, xValor)));
    aFila.Add(Value());
    hStructVarIndex.Set(cClave, Value(static_cast<std::uint64_t>(nPos)));
  }
  // Widens the row when it is shorter than the position, so that nPos - 1 is in range.
  if (aFila.Len() < nPos) aFila.Resize(nPos);
  aFila[nPos - 1] = xValor;
}

void TZREngine::AcumularEstructuraDetalle(const std::string& cGrupo, const Hash& hCampos) {
  // Registers the field positions without adding a row; the positions themselves are not needed
  // here.
  PosicionesDetalle(cGrupo, hCampos);
}

const std::vector<std::size_t>& TZREngine::PosicionesDetalle(const std::string& cGrupo, const Hash& hCampos) {
  // The scratch vector is reused on every call, so the returned reference is valid only until the
  // next call. Entry i is the 1-based structure position of the i-th field, or 0 when its key is
  // empty.
  aPosicionesTmp.assign(hCampos.Len(), 0);
  for (std::size_t i = 0; i < hCampos.Len(); ++i) {
    if (!ClaveCampo(cClaveTmp, cGrupo, hCampos.KeyAt(i))) continue;
    if (const Value* p = hStructLineIndex.Find(cClaveTmp); p != nullptr && p->IsNumber()) {
      aPosicionesTmp[i] = static_cast<std::size_t>(p->Num());
      continue;
    }
    // Worked: after fields A and B, a new field C gets position 3 and is indexed under its key.
    const std::size_t nPos = aStructLine.Len() + 1;
    aStructLine.Add(Value(EstructuraCampo(cGrupo, std::string(hCampos.KeyAt(i)), hCampos.ValueAt(i))));
    hStructLineIndex.Set(cClaveTmp, Value(static_cast<std::uint64_t>(nPos)));
    aPosicionesTmp[i] = nPos;
    // Every earlier row keeps one slot per field.
    for (const Value& xFila : aRegLine) {
      if (const Array* a = xFila.ArrayIf()) Array(*a).Resize(nPos);
    }
  }
  return aPosicionesTmp;
}

void TZREngine::AcumularDetalle(const std::string& cGrupo, const Hash& hCampos) {
  const std::vector<std::size_t>& aPos = PosicionesDetalle(cGrupo, hCampos);
  // The row is sized after PosicionesDetalle, so fields first seen in this record fit; fields this
  // record lacks keep the default value.
  Array aFila(aStructLine.Len());
  for (std::size_t i = 0; i < aPos.size(); ++i) {
    // Position 0 marks a field without a usable name and is skipped.
    if (aPos[i] > 0) aFila[aPos[i] - 1] = hCampos.ValueAt(i);
  }
  aRegLine.Add(Value(std::move(aFila)));
}

// ---- field definitions

Hash TZREngine::EstructuraCampo(const std::string& cGrupo, const std::string& cCampo, const Value& xValor) {
  Hash h;
  h.Set("grupo", NormalizarNombre(Value(cGrupo)));
  h.Set("nombre", cCampo);
  // Type, length and decimals come from the first value seen for the field; later values never
  // change the definition.
  h.Set("tipo", InferirTipoDato(xValor));
  // NIL values get no length; logicals count 1, and other values count the length of their text
  // form.
  if (!xValor.IsNil()) h.Set("longitud", Value(InferirLongitudDato(xValor)));
  if (xValor.IsNumber()) h.Set("decimales", InferirDecimalesDato(xValor));
  return h;
}

// Numbers, logicals and dates get their own type; every other kind, text included, is "texto".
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
