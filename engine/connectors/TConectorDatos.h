// TConectorDatos.h - the base data connector: a runtime data map and the
// views the rest of the engine takes of it.
//
// A connector owns its runtime data map `hDatos` and hands it out by
// reference: `GetData` returns the map itself, so whatever a caller changes in
// it the connector sees. `GetVariables` flattens the map into the variable map
// that formulas see and `GetRegistrosDetalle` lists its detail records; in this
// class both are built afresh at every call. `NormalizarDatosRuntime` turns the
// host's numeric edit masks (header group "UXAN_PICTURES") into pictures of the
// formula language, in place.
//
// On its own the class reads its data from a JSON data file named by `cRuta`
// (in `Create`); a missing, empty or malformed file gives an empty map. Runs
// always use the record-fed subclass TConectorDatosReg, which replaces the data
// source, the variable map and the record list. GetVariables, GetData and
// GetRegistrosDetalle are virtual so that callers (and their tests) can stand
// any connector in front of the execution context.
//
// Nothing here fails: values of the wrong kind give empty data and lookups of
// absent names give defaults.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TConectorDatos : public Object {
 public:
  // `cRuta`: the JSON data file; anything but a text means none.
  static std::shared_ptr<TConectorDatos> New(const Value& cRuta = Value());
  TConectorDatos();
  ~TConectorDatos() override;

  std::string_view ClassName() const override { return "TConectorDatos"; }
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TConectorDatos& Init(const Value& cRuta = Value());
  // Loads the data file named by `cRuta` (an empty map when there is none).
  virtual TConectorDatos* Create();
  virtual void End();

  TConectorDatos& SetRuta(const Value& cRuta);

  // A new variable map: "DataVar" flattened, then the first detail record,
  // then "VAR." + user variable and "SUM." + accumulator formula texts.
  virtual Hash GetVariables();
  // `hDatos` itself, not a copy.
  virtual Hash GetData();
  // Converts the numeric edit masks of "DataVar"."UXAN_PICTURES" in place and
  // returns the same hash; a non-hash argument gives a new empty hash.
  Hash NormalizarDatosRuntime(const Value& hMapa);
  virtual Array GetRegistrosDetalle();

  // Assigns every key of `hDe` over `hA` and returns `hA`; a first argument
  // that is no hash counts as a new empty hash, a second that is no hash
  // leaves the first unchanged.
  static Hash HashMerge(const Value& hA, const Value& hDe);

  Hash hDatos;
  std::string cRuta;

 protected:
  Hash CargarJson(const std::string& cFichero);
  Hash VariablesDataVar(const Hash& hMapa);
  Hash VariablesDetalleVar(const Hash& hMapa);
  Hash PrimerRegistroDetalleVar(const Hash& hMapa);
  Array RegistrosDetalle(const Hash& hMapa);
  Hash VariablesUserVar(const Hash& hMapa);
  Hash VariablesAcumVar(const Hash& hMapa);
  static Value ValorVariableTipada(const Value& xValor);
  Value NormalizarValorDato(const Value& xValor);
  static Value NormalizarMascaraZr12(const Value& xValor);
  static bool EsMascaraNumericaZr12(const Value& xValor);
  Array VariablesDeBloqueDatos(const Hash& hMapa, std::string_view cBloque);
  std::string ResolverRuta(const Value& cFichero);

  static Value HGet(const Value& h, std::string_view cClave, const Value& xDefecto = Value());
  static Hash HSet(Hash h, std::string_view cClave, Value xValor);
  static Array HashKeys(const Value& h);
  static std::string ValueString(const Value& x);
  static std::string NormalizeHashKeyName(const Value& x);

 private:
  // Variables and formula texts of one definition block ("UserVar",
  // "AcumVar") under `cPrefijo`.
  Hash VariablesFormulas(const Hash& hMapa, std::string_view cBloque, std::string_view cPrefijo);
};

}  // namespace zr
