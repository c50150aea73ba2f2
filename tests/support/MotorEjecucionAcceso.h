// MotorEjecucionAcceso.h - the peer that lets the run-engine tests call the
// execution engine's internal operations.
#pragma once

#include <cstdint>

#include "engine/run/TMotorEjecucion.h"

namespace zr {

// Static forwarders to the engine's internal operations, so tests can call them without running
// the engine.
class TMotorEjecucionTestAccess {
 public:
  // Works on a fresh engine from New that is never created; aItems has to hold an array.
  static Array Recolocar(const Value& aItems) {
    auto m = TMotorEjecucion::New();
    return m->RecolocarFlujoTexto(aItems.AsArray());
  }
  static void Agregar(TMotorEjecucion& m, Array& aLista, const Value& oObjeto) {
    m.AgregarRenderizableCompuesto(aLista, oObjeto);
  }
  static bool EsLista(const Value& x) { return TMotorEjecucion::EsListaRenderizables(x); }
  static Hash Layout(const Value& h) { return TMotorEjecucion::NormalizarLabelLayout(h); }
  // Normalizes the raw layout first, so tests can pass the layout the way a template would hold
  // it.
  static Hash Posicion(const Value& hLayout, std::int64_t nSlot) {
    return TMotorEjecucion::PosicionEtiqueta(TMotorEjecucion::NormalizarLabelLayout(hLayout), nSlot);
  }
};

}  // namespace zr
