// TMotorEjecucion.h - the execution engine: one run of a loaded template
// over the run's data, giving a per-run output document.
//
// Ejecutar composes every template object through the composition engine
// into one render-item list (composition order, which is the drawing order
// of every page), closes up the text-flow groups (RecolocarFlujoTexto) and
// hands the list to the pagination engine, whose document it returns. A
// label template takes its own path: one label per detail record, placed in
// the slots of a sheet grid, one page per sheet (EjecutarEtiquetas).
//
// Who owns what: the engine holds its five collaborators by reference and
// never creates or ends any of them; whoever built them (the facade) ends
// them. The document that Ejecutar returns belongs to the caller. The engine
// talks to its collaborators by name (RespondsTo/Send), so any object that
// answers the operations will do; the template is asked only for what it
// answers.
//
// What a caller may assume:
// - Composed items are appended in place, never copied before the reflow; a
//   table's list of items is spread into the run's list. A composition result
//   that is neither an item (a hash) nor a non-empty list of items (an empty
//   array, or an array holding something that is no item) is left out with
//   a warning in the context, so the reflow and the pages see items only.
// - The reflow returns a new list of copies; the composed items are not
//   changed.
// - GetPerformanceDiagnostics gives a copy of the timings of the last
//   Ejecutar (twelve keys, reset on every call, all zero on the label path).
// One run on one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/Value.h"

namespace zr {

class TMotorEjecucion : public Object {
 public:
  static constexpr std::string_view kAvisoListaNoValida =
      "Resultado de composicion descartado: no es una lista de renderizables.";

  static std::shared_ptr<TMotorEjecucion> New(const Value& oPlantilla = Value(),
                                              const Value& oConectorDatos = Value(),
                                              const Value& oComposicion = Value(),
                                              const Value& oPaginacion = Value(),
                                              const Value& oContextoEjecucion = Value());
  TMotorEjecucion();
  ~TMotorEjecucion() override;

  std::string_view ClassName() const override { return "TMotorEjecucion"; }
  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TMotorEjecucion& Init(const Value& oPlantilla, const Value& oConectorDatos,
                        const Value& oComposicion, const Value& oPaginacion,
                        const Value& oContextoEjecucion);
  TMotorEjecucion* Create();
  // Drops the collaborators (ends none of them) and the diagnostics.
  void End();
  TMotorEjecucion& SetPlantilla(const Value& oPlantilla);
  TMotorEjecucion& SetConectorDatos(const Value& oConectorDatos);
  TMotorEjecucion& SetComposicion(const Value& oComposicion);
  TMotorEjecucion& SetPaginacion(const Value& oPaginacion);
  TMotorEjecucion& SetContextoEjecucion(const Value& oContextoEjecucion);
  // The run's document (an object), or nil when a label run was stopped.
  Value Ejecutar();
  // A copy of the diagnostics of the last Ejecutar.
  Hash GetPerformanceDiagnostics() const;

  Value oPlantilla;
  Value oConectorDatos;
  Value oComposicion;
  Value oPaginacion;
  Value oContextoEjecucion;
  Hash hPerformanceDiagnostics;

 private:
  friend class TMotorEjecucionTestAccess;

  // ---- label documents (TMotorEjecucionEtiquetas.cpp)
  Value EjecutarEtiquetas();
  Array RegistrosEtiquetas();
  static Hash NormalizarLabelLayout(const Value& hLayout);
  static Hash PosicionEtiqueta(const Hash& hLayout, std::int64_t nSlot);
  std::int64_t EtiquetaInicial(std::int64_t nSlotsPorHoja);
  static Value DesplazarRenderizableEtiqueta(const Value& hItem, const Value& nOffsetX,
                                             const Value& nOffsetY, std::int64_t nRegistro,
                                             std::int64_t nSlot);

  // ---- text-flow reflow (TMotorEjecucionFlujo.cpp)
  Array RecolocarFlujoTexto(const Array& aItems) const;

  // ---- composition and diagnostics (TMotorEjecucion.cpp)
  void AgregarRenderizableCompuesto(Array& aLista, const Value& oObjeto);
  static bool EsListaRenderizables(const Value& x);
  static Hash DiagnosticosACero();
  void SumarDiagnosticosTabla(const Value& oObjeto);
  // A collaborator's answer to a named operation, or nil when it is no
  // object or does not answer it.
  static Value Pedir(const Value& oObjeto, std::string_view cOperacion,
                     std::span<const Value> aArgs = {});
  static bool Responde(const Value& oObjeto, std::string_view cOperacion);
  void Avisar(std::string_view cAviso);

  static Value HGet(const Value& h, std::string_view key, const Value& def);
  static std::string ValueString(const Value& x);
  static Number ValueNumber(const Value& x);
  static std::int64_t ValueInt(const Value& x);
};

}  // namespace zr
