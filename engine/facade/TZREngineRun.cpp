// TZREngineRun.cpp - run orchestration and page-by-page generation.
//
// Not built yet: every operation here answers with a failure value (nil
// documents, kMotorNoDisponible in cLastError) until the run engines land.
#include "engine/facade/TZREngine.h"
#include "engine/templates/TConectorDatosReg.h"

namespace zr {

TZREngine::DocumentoRef TZREngine::RunEngine() {
  oDocumento.reset();
  cLastError = kMotorNoDisponible;
  return nullptr;
}

Hash TZREngine::EjecutarMotorResultado(const Value&, const Value&, PlantillaRef) {
  Hash h;
  h.Set("oDocumento", Value());
  h.Set("hAcumuladores", Hash());
  h.Set("hContinuaciones", Hash());
  h.Set("nConsumidos", 0);
  h.Set("cError", kMotorNoDisponible);
  return h;
}

TZREngine::DocumentoRef TZREngine::GenerarPaginasRuntime(const Value&, PlantillaRef) {
  cLastError = kMotorNoDisponible;
  return nullptr;
}

TZREngine::DocumentoRef TZREngine::AdjuntarDatosTabulares(DocumentoRef oDoc, PlantillaRef) { return oDoc; }

bool TZREngine::EsDocumentoEtiquetas(PlantillaRef) { return false; }

Array TZREngine::RegistrosDetalleRuntime() const { return Array(); }

bool TZREngine::UsaPaginacionPrevia(PlantillaRef) { return false; }

bool TZREngine::ContieneFuncionPaginacionPrevia(const Value&) { return false; }

bool TZREngine::PermiteFinalizacionSelectiva(const Value&, const Value&) { return false; }

TZREngine::DocumentoRef TZREngine::FinalizarPaginacionRuntime(DocumentoRef oDoc, const Value&, const Value&,
                                                              const Value&, PlantillaRef, const Array&) {
  return oDoc;
}

void TZREngine::ActualizarTextosPaginacion(DocumentoRef, const Value&, PlantillaRef, const Array&) {}

bool TZREngine::ActualizarTextoPaginacion(const Value&, TContextoEjecucion&, const Array&) { return false; }

long TZREngine::IndiceRegistroRender(const Value&) { return -1; }

std::shared_ptr<TConectorDatosReg> TZREngine::CrearConector(const Value&) { return nullptr; }

}  // namespace zr
