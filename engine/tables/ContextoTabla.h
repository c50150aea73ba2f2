// ContextoTabla.h - the execution-context operations a table uses during a run.
//
// A table receives the context as a plain Object*: the run's
// TContextoEjecucion, or any object answering the same operations by name (a
// test double). A ContextoTabla is made once per table call; for the engine's
// own context it calls the typed operations directly, for any other object it
// asks RespondsTo before each call and uses Send. It owns nothing and lives on
// the caller's stack.
//
// What a caller may assume: an operation the context does not answer is
// skipped and gives nil (or false, or an empty hash for the getters); callers
// that must choose between operations ask Responde first.
#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TContextoEjecucion;

class ContextoTabla {
 public:
  explicit ContextoTabla(Object* oContexto);

  Object* Objeto() const { return oContexto_; }
  TContextoEjecucion* Tipado() const { return oTipado_; }
  bool Responde(std::string_view cOperacion) const;

  // The options hash itself, or a new empty hash.
  Hash GetOpciones() const;
  Hash GetData() const;
  Value EvaluarFormula(const Value& cFormula) const;
  // A condition result hash, or nil.
  Value EvaluarCondicion(const Value& cCondicion) const;
  Value EvaluarCondicionConEstado(const Value& cCondicion, const Value& hEstado) const;
  bool CumpleCondicionConEstado(const Value& cCondicion, const Value& hEstado) const;
  void AddAviso(const Value& cAviso) const;
  void SetErrorCriticoComposicion(const Value& cError) const;
  bool TieneProgreso() const;
  // False only when the context answered the logical false.
  bool InformarRegistroExaminado(long nRegistro) const;
  void PushRegistroDetalle(const Value& hRegistro, long nIndice, long nTotal, const Value& hAnterior,
                           const Value& hSiguiente) const;
  void PopRegistroDetalle() const;
  // The record cursor as it stands, or nil when the context cannot put one
  // back (SetCursorRegistro).
  Value GetCursorRegistro() const;
  void SetCursorRegistro(const Value& hCursor) const;
  void PushVariablesLocales(const Value& hVariables) const;
  void PopVariablesLocales() const;
  void ResetAcumuladores() const;
  void AcumularDetalle() const;
  void MarcarRegistroDetalleConsumido(long nIndice) const;
  // The table's point, or a new empty hash.
  Hash GetContinuacionTabla(const Value& cIdTabla) const;
  void SetContinuacionTabla(const Value& cIdTabla, long nRegistro, long nLinea) const;
  void ClearContinuacionTabla(const Value& cIdTabla) const;
  void ResetAcumuladoresSeleccionados(const Value& aNombres) const;
  // The table's place in page runs, or a new empty hash.
  Hash GetEstadoTabla(const Value& cIdTabla) const;
  void SetEstadoTabla(const Value& cIdTabla, long nSiguiente) const;
  // True when the table's own accumulators were put back.
  bool RestaurarAcumuladoresTabla(const Value& cIdTabla) const;
  // A copy of the accumulator values, or nil when the context cannot put
  // such a copy back (RestablecerAcumuladores).
  Value CopiaAcumuladores() const;
  void RestablecerAcumuladores(const Value& hCopia) const;

 private:
  Value Enviar(std::string_view cOperacion, std::initializer_list<Value> aArgs) const;

  Object* oContexto_ = nullptr;
  TContextoEjecucion* oTipado_ = nullptr;
};

}  // namespace zr
