// TConectorDatosReg.h - the record-fed data connector that every run uses.
//
// The facade hands it the structure and the value rows of the header
// variables (`SendDataVar`) and of the detail lines (`SendDataLine`); from then
// on the run reads the data only through it. The connector owns `hDatos`, the
// runtime data map, whose six keys are always present in this order:
//   "DataVar"     group -> field -> typed value {"tipo", "valor"}
//   "DetalleVar"  group -> array of rows (field -> typed value); position k
//                 of every group's array holds the k-th value row sent
//   "_StructVar", "_RegVar", "_StructLine", "_RegLine"
//                 the normalised field definitions and the rows as sent.
// A normalised field definition is {"nombre", "grupo", "tipo", "longitud",
// "decimales"}; a detail record is a flat hash group + "." + field -> value.
//
// `GetData` returns `hDatos` itself. `GetVariables` and `GetRegistrosDetalle`
// are built on first request and cached: the same hash and array come back
// until `SendDataLine` (both caches), `SendDataVar` (variable map only) or
// `End`. Callers may hold what they got; a later send builds new containers
// and leaves the old ones untouched.
//
// Nothing here fails: structures and rows of the wrong kind give empty data,
// missing values become nil typed values, absent names give the default.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/connectors/TConectorDatos.h"
#include "engine/values/Value.h"

namespace zr {

class TConectorDatosReg : public TConectorDatos {
 public:
  // The argument is accepted for symmetry with the base class and ignored.
  static std::shared_ptr<TConectorDatosReg> New(const Value& xIgnorado = Value());
  TConectorDatosReg();
  ~TConectorDatosReg() override;

  std::string_view ClassName() const override { return "TConectorDatosReg"; }
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TConectorDatosReg& Init(const Value& xIgnorado = Value());
  // Reads no file: the data arrive through the Send operations.
  TConectorDatosReg* Create() override;
  void End() override;

  // Header variables: only the first value row is used; numeric edit masks
  // of "UXAN_PICTURES" become pictures. Drops the variable-map cache.
  TConectorDatosReg& SendDataVar(const Value& aEstructura, const Value& aFilas);
  // Detail lines: replaces "DetalleVar", drops both caches, cursor to 0.
  TConectorDatosReg& SendDataLine(const Value& aEstructura, const Value& aFilas);

  // Header variables, then the first detail record over them; cached.
  Hash GetVariables() override;
  Hash GetData() override;
  // All records of the first group, then of the second, ...; cached.
  Array GetRegistrosDetalle() override;

  // Line cursor (0-based) over the detail records.
  TConectorDatosReg& ResetLine();
  TConectorDatosReg& NextLine();
  bool EofLine();
  std::int64_t GetTotalLine();
  Hash GetCurrentLine();
  Value GetLineValue(const Value& cCampo, const Value& xDefecto = Value());
  Value GetVarValue(const Value& cVariable, const Value& xDefecto = Value());

  std::string cGrupoVarDefecto = "DATOS";
  std::string cGrupoLineDefecto = "LINEAS";
  std::string cGrupoLineActual = "LINEAS";
  std::int64_t nIndiceLineActual = 0;
  Value hVariablesCache;         // nil or the cached variable map (a hash)
  Value aRegistrosDetalleCache;  // nil or the cached detail records (an array)

 private:
  Hash EmptyData();
  Array NormalizarStruct(const Value& aEstructura, const std::string& cGrupoDefecto);
  Hash DefinicionCampo(const Hash& hDefinicion, const std::string& cGrupoDefecto);
  std::string NormalizarTipo(const Value& xTipo);
  Hash VariablesDataVar();
  Hash PrimerRegistroDetalleVar();
  static Value ValorDefinicion(const Value& xValor);
  Hash RegistroDesdeArray(const Array& aEstructura, const Array& aFila);
  Array SplitCampo(const std::string& cNombre, const std::string& cGrupoDefecto);
};

}  // namespace zr
