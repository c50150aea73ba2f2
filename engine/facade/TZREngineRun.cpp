// TZREngineRun.cpp - run orchestration: validation, the choice of run mode,
// one run of the engines with its six collaborators, and the data connector.
#include <algorithm>
#include <cmath>

#include "engine/connectors/TConectorDatosReg.h"
#include "engine/facade/BusquedaTotalPaginas.h"
#include "engine/facade/TZREngine.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorEjecucion.h"
#include "engine/run/TMotorPaginacion.h"
#include "engine/templates/TPlantilla.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

// ---- the run and its mode

TZREngine::DocumentoRef TZREngine::RunEngine() {
  const std::int64_t t0 = MonotonicMillis();
  cLastError.clear();
  oDocumento.reset();  // released, not ended: the host may still hold it
  ResetProgress();
  nProgressFinal = -1;
  hPerformanceDiagnostics = DiagnosticoRendimientoInicial("starting");
  const auto desde = [](std::int64_t t) { return static_cast<double>(MonotonicMillis() - t); };
  const auto fijarTotal = [&] { hPerformanceDiagnostics.Set("nTotalMs", Value::Num(desde(t0), 1)); };

  std::int64_t t = MonotonicMillis();
  const Hash hValidacion = ValidarDatos();
  hPerformanceDiagnostics.Set("nValidateMs", Value::Num(desde(t), 1));
  if (!ValorLogico(hValidacion.Get("lOk"))) {
    hPerformanceDiagnostics.Set("cMode", "validation-error");
    fijarTotal();
    cLastError = ValueString(hValidacion.Get("cMensaje"));
    return nullptr;
  }

  if (!NotifyProgress(Value(0), Value(nProgressTotal), Value(0), true)) return nullptr;

  t = MonotonicMillis();
  PlantillaRef oPlantilla = oPlantillaRuntime;
  PlantillaRef oPropia;
  if (!oPlantilla) oPlantilla = oPropia = CrearPlantilla();
  hPerformanceDiagnostics.Set("nTemplateMs", Value::Num(desde(t), 1));
  const auto terminarPropia = [&] { TerminarPlantilla(oPropia); };

  if (!lLogicalDocumentBreakDisabled && hLogicalDocumentBreak.Empty()) LoadLogicalDocumentBreak(oPlantilla);

  DocumentoRef oDoc;
  const auto modo = [&](std::string_view cModo) { hPerformanceDiagnostics.Set("cMode", cModo); };
  if (!lLogicalDocumentBreakDisabled && !hLogicalDocumentBreak.Empty()) {
    modo("logical-documents");
    lProgressDefinitive = true;
    t = MonotonicMillis();
    oDoc = GenerarDocumentosLogicos(oPlantilla);
    hPerformanceDiagnostics.Set("nDefinitiveMs", Value::Num(desde(t), 1));
  } else if (EsDocumentoEtiquetas(oPlantilla) || aRegLine.Empty()) {
    modo("single-pass-label-or-no-detail");
    lProgressDefinitive = true;
    t = MonotonicMillis();
    const Hash hResultado = EjecutarMotorResultado(Value(), Value(), oPlantilla);
    oDoc = ComoDocumento(hResultado.Get("oDocumento"));
    hPerformanceDiagnostics.Set("nDefinitiveMs", Value::Num(desde(t), 1));
  } else if (const bool lPrevia = UsaPaginacionPrevia(oPlantilla);
             !lPrevia || (PermiteFinalizacionSelectiva(DatosPlantilla(oPlantilla), Value("")) &&
                          !ContieneTextoCortableConTotalPaginas(DatosPlantilla(oPlantilla)))) {
    modo(lPrevia ? "single-pass-selective-finalization" : "single-pass-no-prepagination");
    lProgressDefinitive = true;
    t = MonotonicMillis();
    oDoc = GenerarPaginasRuntime(Value(), oPlantilla);
    hPerformanceDiagnostics.Set("nDefinitiveMs", Value::Num(desde(t), 1));
  } else {
    modo("two-pass");
    lProgressDefinitive = false;
    t = MonotonicMillis();
    DocumentoRef oMedida = GenerarPaginasRuntime(Value(), oPlantilla);
    hPerformanceDiagnostics.Set("nMeasurementMs", Value::Num(desde(t), 1));
    const auto paginas = [](const DocumentoRef& o) { return std::max<std::int64_t>(1, o->TotalPaginas()); };
    std::int64_t nTotalPaginas = oMedida ? paginas(oMedida) : 1;
    if (oMedida) TerminarDocumento(oMedida);
    if (!oMedida && !cLastError.empty() && !lCanceled) {
      modo("composition-error");
      fijarTotal();
      terminarPropia();
      return nullptr;
    }
    if (lCanceled) {
      terminarPropia();
      return nullptr;
    }
    t = MonotonicMillis();
    bool lCortado = false;
    oDoc = PasadasDefinitivas(nTotalPaginas, oPlantilla, lCortado);
    if (lCortado) {
      terminarPropia();
      return nullptr;
    }
    hPerformanceDiagnostics.Set("nDefinitiveMs", Value::Num(desde(t), 1));
  }

  oDoc = AdjuntarDatosTabulares(oDoc, oPlantilla);
  terminarPropia();
  oDoc = FinishProgress(oDoc);
  fijarTotal();
  oDocumento = oDoc;
  return oDoc;
}

// ---- the definitive passes of the two-pass mode

TZREngine::DocumentoRef TZREngine::PasadasDefinitivas(std::int64_t nTotalPaginas, PlantillaRef oPlantilla,
                                                     bool& lCortado) {
  // The layout may depend on the total (a line shown only on the last
  // page): the search runs passes until one makes the count it was told.
  BusquedaTotalPaginas oBusqueda(nTotalPaginas, PermiteUltimaPaginaPropia(oPlantilla));
  // A pass's document with what the host is told of it.
  struct Hecha {
    DocumentoRef oDoc;
    std::string cError;
    Hash hDiagnostico;
    std::int64_t nFinal = -1;
    std::int64_t nTotal = 0;
    bool lEstados = false;  // its page texts kept their composition state
  };
  const auto guardar = [&](DocumentoRef oDoc, std::int64_t nTotal, bool lEstados) {
    return Hecha{std::move(oDoc), cLastError, hPaginationDiagnostics, nProgressFinal, nTotal, lEstados};
  };
  const auto restaurar = [&](Hecha& h) {
    cLastError = h.cError;
    hPaginationDiagnostics = h.hDiagnostico;
    nProgressFinal = h.nFinal;
    return std::move(h.oDoc);
  };
  // The first pass stopped by a record that its own last page could not
  // hold: it stands if no count is found, so a record taller than any page
  // still stalls and says so.
  Hecha oReserva;
  // The last pass whose pages could be the document's.
  Hecha oUltima;
  const auto soltar = [&] {
    TerminarDocumento(oReserva.oDoc);
    TerminarDocumento(oUltima.oDoc);
  };
  while (true) {
    // Each definitive pass starts the host's counters again from 0.
    lProgressDefinitive = true;
    lProgressNotified = false;
    nProgressLine = 0;
    nProgressPages = 0;
    nProgressLastTime = 0.0;
    if (!NotifyProgress(Value(0), Value(nProgressTotal), Value(0), true)) {
      soltar();
      lCortado = true;
      return nullptr;
    }
    const std::int64_t nTotal = oBusqueda.Total();
    const bool lSinUltima = oBusqueda.SinUltima();
    // From the fourth pass on, a pass may end the search unsettled and then
    // has its page texts refreshed: they keep what their composition saw.
    const bool lGuardarEstados = oBusqueda.Pasada() >= 4 && !lSinUltima;
    cLastError.clear();  // a pass's stop message belongs to that pass
    DocumentoRef oDoc = GenerarPaginasRuntime(Value(nTotal), oPlantilla, lGuardarEstados,
                                              oBusqueda.CerrarUltimaPagina());
    if (!oDoc) {
      // A failed or cancelled pass ends the search; the kept stall stands
      // for a failure, as the pass's own message would.
      if (oReserva.oDoc && !lCanceled) {
        TerminarDocumento(oUltima.oDoc);
        return restaurar(oReserva);
      }
      soltar();
      return nullptr;
    }
    using Fin = BusquedaTotalPaginas::Fin;
    const std::string cRazon = ValueString(hPaginationDiagnostics.Get("cTerminationReason"));
    const Fin eFin = cRazon == "stalled-without-consuming-data"  ? Fin::kDetenida
                     : cRazon.starts_with("all-data-consumed") ? Fin::kCompleta
                                                               : Fin::kOtra;
    const std::int64_t nHechas = std::max<std::int64_t>(1, oDoc->TotalPaginas());
    oBusqueda.Anotar(nHechas, eFin);
    if (lSinUltima) {
      // Its pages show a total no document has: only what it told is kept.
      TerminarDocumento(oDoc);
    } else if (oBusqueda.DetenidaEnUltima() && !oReserva.oDoc) {
      oReserva = guardar(oDoc, nTotal, lGuardarEstados);
    } else {
      TerminarDocumento(oUltima.oDoc);
      oUltima = guardar(oDoc, nTotal, lGuardarEstados);
    }
    if (!oBusqueda.Terminada()) continue;
    if (oBusqueda.Asentada() || !oReserva.oDoc) break;
    TerminarDocumento(oUltima.oDoc);
    return restaurar(oReserva);
  }
  TerminarDocumento(oReserva.oDoc);
  const std::int64_t nTotal = oUltima.nTotal;
  const bool lEstados = oUltima.lEstados;
  DocumentoRef oDoc = restaurar(oUltima);
  if (!oDoc) return oDoc;
  const std::int64_t nPaginas = oDoc->TotalPaginas();
  // Unsettled, the last document is kept, and its page texts show its own
  // page count rather than the total it was laid out for; a pass that kept
  // its texts' composition state is refreshed whether or not it settled,
  // which also drops that state.
  if (!oBusqueda.Asentada() || lEstados) {
    ActualizarTextosPaginacion(oDoc, Value(nPaginas), oPlantilla, RegistrosDetalleRuntime());
  }
  if (!oBusqueda.Asentada()) {
    if (!cLastError.empty()) cLastError += "\r\n";
    cLastError += "El total de paginas no se ha estabilizado tras " + WholeNumberText(oBusqueda.Pasadas()) +
                  " pasadas: el documento se compuso para " + WholeNumberText(static_cast<double>(nTotal)) +
                  " paginas y tiene " + WholeNumberText(static_cast<double>(nPaginas)) + ".";
  }
  return oDoc;
}

bool TZREngine::PermiteUltimaPaginaPropia(const PlantillaRef& oPlantilla) {
  bool lImprime = false;
  for (const Value& x : TablasRegistrosDetalle(oPlantilla)) {
    const ObjectRef& o = x.AsObject();
    if (o->RespondsTo("LineasRegistroSegunPaginas") && ValorLogico(o->Send("LineasRegistroSegunPaginas", {}))) {
      return false;
    }
    if (o->RespondsTo("ImprimeUltimaPaginaSinRegistros") &&
        ValorLogico(o->Send("ImprimeUltimaPaginaSinRegistros", {}))) {
      lImprime = true;
    }
  }
  return lImprime;
}

// ---- one run of the engines

Hash TZREngine::EjecutarMotorResultado(const Value& hOpciones, const Value& aFilas, PlantillaRef oPlantilla) {
  PlantillaRef oPropia;
  if (!oPlantilla) oPlantilla = oPropia = CrearPlantilla();

  auto oConector = CrearConector(aFilas);
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  auto oComposicion = TMotorComposicion::New();
  oComposicion->Create();
  auto oPaginacion = TMotorPaginacion::New();
  oPaginacion->Create();

  Hash hOpc = CopiaOpciones(hOpciones.IsHash() ? hOpciones.AsHash() : hOpcionesRuntime);
  AgregarRutasProyecto(hOpc, false);
  hOpc.Set("hUserVars", Value(oPlantilla ? oPlantilla->GetUserVars() : Hash()));
  hOpc.Set("hAcumVars", Value(oPlantilla ? oPlantilla->GetAcumVars() : Hash()));
  ApplyProgressOptions(Value(hOpc));

  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(hOpc));
  oContexto->Create();
  auto oMotor = TMotorEjecucion::New(Value(ObjectRef(oPlantilla)), Value(ObjectRef(oConector)),
                                     Value(ObjectRef(oComposicion)), Value(ObjectRef(oPaginacion)),
                                     Value(ObjectRef(oContexto)));
  oMotor->Create();
  DocumentoRef oDoc = ComoDocumento(oMotor->Ejecutar());

  std::string cError;
  if (oContexto->HasErrorCriticoComposicion()) {
    cError = oContexto->GetErrorCriticoComposicion();
    cLastError = cError;
    TerminarDocumento(oDoc);
  }

  Hash hResultado;
  hResultado.Set("oDocumento", oDoc ? Value(ObjectRef(oDoc)) : Value());
  hResultado.Set("hAcumuladores", Value(oContexto->GetAcumuladores().Clone()));
  hResultado.Set("hContinuaciones", Value(oContexto->GetContinuacionesTabla()));
  hResultado.Set("hEstadosTabla", Value(oContexto->GetEstadosTabla()));
  hResultado.Set("nConsumidos", Value(static_cast<std::int64_t>(oContexto->GetRegistrosDetalleConsumidosRuntime())));
  hResultado.Set("cError", cError);

  oMotor->End();
  oPaginacion->End();
  oComposicion->End();
  oContexto->End();
  oEvaluador->End();
  TerminarPlantilla(oPropia);
  oConector->End();
  return hResultado;
}

// ---- data connector and template kind

std::shared_ptr<TConectorDatosReg> TZREngine::CrearConector(const Value& aFilas) {
  auto oConector = TConectorDatosReg::New();
  oConector->Create();
  if (!aStructVar.Empty()) oConector->SendDataVar(Value(aStructVar), Value(aRegVar));
  if (!aStructLine.Empty()) oConector->SendDataLine(Value(aStructLine), aFilas.IsArray() ? aFilas : Value(aRegLine));
  return oConector;
}

bool TZREngine::EsDocumentoEtiquetas(PlantillaRef oPlantilla) {
  if (oPlantilla) return oPlantilla->IsLabelDocument();
  PlantillaRef oPropia = CrearPlantilla();
  const bool lEtiquetas = oPropia && oPropia->IsLabelDocument();
  TerminarPlantilla(oPropia);
  return lEtiquetas;
}

bool TZREngine::UsaPaginacionPrevia(PlantillaRef oPlantilla) {
  if (oPlantilla) return ContieneFuncionPaginacionPrevia(DatosPlantilla(oPlantilla));
  PlantillaRef oPropia = CrearPlantilla();
  const bool lUsa = ContieneFuncionPaginacionPrevia(DatosPlantilla(oPropia));
  TerminarPlantilla(oPropia);
  return lUsa;
}

// ---- page-total functions and selective finalization

bool TZREngine::ContieneFuncionPaginacionPrevia(const Value& xValor) {
  // The test the texts themselves make (they keep their composition's state
  // for the page-number refresh when it holds).
  return AnyText(xValor, [](const std::string& s) { return TContextoEjecucion::LlamaFuncionTotalPaginas(s); });
}

bool TZREngine::PermiteFinalizacionSelectiva(const Value& xValor, const Value& cClave) {
  const std::string cK = Lower(Trim(ValueString(cClave)));
  if (const Hash* h = xValor.HashIf()) {
    for (std::size_t i = 0; i < h->Len(); ++i) {
      if (!PermiteFinalizacionSelectiva(h->ValueAt(i), Value(h->KeyAt(i)))) return false;
    }
    return true;
  }
  if (const Array* a = xValor.ArrayIf()) {
    for (const Value& x : *a) {
      if (!PermiteFinalizacionSelectiva(x, Value(cK))) return false;
    }
    return true;
  }
  const std::string* s = xValor.TextIf();
  if (s == nullptr) return true;
  if (!TContextoEjecucion::LlamaFuncionTotalPaginas(*s)) return true;
  const std::string cNormal = LowerWithoutBlanks(*s);
  if (cK == "ctext") return true;
  // A line's suppress condition decides what the page shows as its
  // condition does.
  if (cK == "cpagebreakcondition" || cK == "formula" || cK == "cconditionformula" || cK == "csuppresscondition") {
    if (cNormal.find("lastpage(") == std::string::npos) return false;
    for (const std::string_view f : {"pages(", "totalpages(", "pageby(", "totalpagesby(", "lastpageby("}) {
      if (cNormal.find(f) != std::string::npos) return false;
    }
    return true;
  }
  if (EsClaveExpresion(Value(cK))) return false;
  return !cK.starts_with("cpagebreakcondition");
}

bool TZREngine::ContieneTextoCortableConTotalPaginas(const Value& xValor) {
  if (const Hash* h = xValor.HashIf()) {
    for (std::size_t i = 0; i < h->Len(); ++i) {
      // Any value that is not empty counts: taking a text for breakable costs
      // a pass, never a wrong page.
      if (Lower(h->KeyAt(i)) == "lallowpagebreak" && !IsEmptyValue(h->ValueAt(i)) &&
          ContieneFuncionPaginacionPrevia(xValor)) {
        return true;
      }
    }
    for (std::size_t i = 0; i < h->Len(); ++i) {
      if (ContieneTextoCortableConTotalPaginas(h->ValueAt(i))) return true;
    }
    return false;
  }
  if (const Array* a = xValor.ArrayIf()) {
    for (const Value& x : *a) {
      if (ContieneTextoCortableConTotalPaginas(x)) return true;
    }
  }
  return false;
}

// ---- options

Hash TZREngine::CopiaOpciones(const Hash& hOpciones) {
  Hash h;
  h.Reserve(hOpciones.Len() + 16);
  for (std::size_t i = 0; i < hOpciones.Len(); ++i) {
    const std::string_view k = hOpciones.KeyAt(i);
    // The job's record list is shared by every run: copying it per run would
    // make a long job quadratic.
    h.Set(k, k == "aRegistrosDetalleRuntime" ? hOpciones.ValueAt(i) : hOpciones.ValueAt(i).Clone());
  }
  return h;
}

void TZREngine::AgregarRutasProyecto(Hash& hOpciones, bool lSiempre) const {
  const std::string cRuta = cPlantillaMode == "PlantillaName" ? RutaPlantilla(Value(cPlantilla)) : std::string();
  const auto fijar = [&](std::string_view k, std::string v) {
    if (lSiempre || !hOpciones.Has(k)) hOpciones.Set(k, std::move(v));
  };
  fijar("cProjectFilePath", cRuta);
  fijar("cProjectPath", cRuta.empty() ? std::string() : PathFolder(cRuta));
  fijar("cProjectFileName", cRuta.empty() ? std::string() : PathFileName(cRuta));
}

TZREngine::DocumentoRef TZREngine::ComoDocumento(const Value& x) {
  return x.IsObject() ? std::dynamic_pointer_cast<TDocumentoRenderizable>(x.AsObject()) : nullptr;
}

bool TZREngine::ValorLogico(const Value& x) { return x.IsLogical() && x.AsLogical(); }

}  // namespace zr
