// TZREngineRun.cpp - run orchestration: validation, the choice of run mode,
// one run of the engines with its six collaborators, and the data connector.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/connectors/TConectorDatosReg.h"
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

namespace {

// Passes of the two-pass mode, the measuring pass included.
constexpr int kMaxPasadasTotal = 4;

}  // namespace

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
  const auto paginas = [](const DocumentoRef& o) { return std::max<std::int64_t>(1, o->TotalPaginas()); };
  DocumentoRef oDoc;
  // The layout may depend on the total (a line shown only when PAGE() ==
  // TOTALPAGES()): a pass whose page count differs from the total it was
  // given is run again with the count it made, until the two agree.
  // Where the tables print a last page of their own (their lines shown
  // only there), a total whose last page cannot hold the records that
  // reach it is not tried again: the next one is, with that last page
  // after the records.
  const bool lUltimaPropia = PermiteUltimaPaginaPropia(oPlantilla);
  std::set<std::int64_t> aDesbordados;  // totals whose last page could not hold its records
  std::set<std::int64_t> aCerrados;     // totals tried with a last page of its own
  // A pass stopped by a record that its last page could not hold, kept
  // while one more page is tried; it stands when that does not help.
  struct Reserva {
    DocumentoRef oDoc;
    std::string cError;
    Hash hDiagnostico;
    std::int64_t nFinal = -1;
  } oReserva;
  const auto volverAReserva = [&] {
    TerminarDocumento(oDoc);
    oDoc = oReserva.oDoc;
    oReserva.oDoc.reset();
    cLastError = oReserva.cError;
    hPaginationDiagnostics = oReserva.hDiagnostico;
    nProgressFinal = oReserva.nFinal;
  };
  for (int nPasadas = 2;; ++nPasadas) {
    // Each definitive pass starts the host's counters again from 0.
    lProgressDefinitive = true;
    lProgressNotified = false;
    nProgressLine = 0;
    nProgressPages = 0;
    nProgressLastTime = 0.0;
    if (!NotifyProgress(Value(0), Value(nProgressTotal), Value(0), true)) {
      TerminarDocumento(oReserva.oDoc);
      lCortado = true;
      return nullptr;
    }
    // The last attempt may not settle and then has its page texts
    // refreshed: they keep what their composition saw.
    const bool lUltima = nPasadas == kMaxPasadasTotal;
    const bool lCerrar = lUltimaPropia && aDesbordados.contains(nTotalPaginas - 1);
    if (lCerrar) aCerrados.insert(nTotalPaginas);
    oDoc = GenerarPaginasRuntime(Value(nTotalPaginas), oPlantilla, lUltima, lCerrar);
    if (!oDoc) {
      if (oReserva.oDoc && !lCanceled) {
        volverAReserva();
      } else {
        TerminarDocumento(oReserva.oDoc);
      }
      break;
    }
    const std::int64_t nHechas = paginas(oDoc);
    const bool lDetenida =
        ValueString(hPaginationDiagnostics.Get("cTerminationReason")) == "stalled-without-consuming-data";
    // The last page could not hold the records that reach it: they ran
    // on beyond it, or one of them stopped the pass there.
    if (nHechas > nTotalPaginas || (lDetenida && nHechas == nTotalPaginas)) aDesbordados.insert(nTotalPaginas);
    const bool lAsentado = nHechas == nTotalPaginas;
    if (lUltimaPropia && lDetenida) {
      // A record stopped the pass. On the last page, one page more may take
      // it on a page that is not the last; elsewhere no page holds it, and
      // the first pass it stopped stands.
      if (lAsentado && !lUltima && !aCerrados.contains(nTotalPaginas + 1)) {
        if (!oReserva.oDoc) {
          oReserva = {oDoc, cLastError, hPaginationDiagnostics, nProgressFinal};
        } else {
          TerminarDocumento(oDoc);
        }
        oDoc.reset();
        ++nTotalPaginas;
        cLastError.clear();
        continue;
      }
      if (oReserva.oDoc) {
        volverAReserva();
        break;
      }
    } else if (oReserva.oDoc && !lAsentado) {
      volverAReserva();
      break;
    }
    TerminarDocumento(oReserva.oDoc);
    if (lUltima) {
      // Refreshed whether or not it settled, which also drops the kept
      // state. Unsettled, the last document is kept, and its page texts
      // show its own page count rather than the total it was laid out for.
      const std::int64_t nPaginas = oDoc->TotalPaginas();
      ActualizarTextosPaginacion(oDoc, Value(nPaginas), oPlantilla, RegistrosDetalleRuntime());
    }
    if (lAsentado) break;
    if (lUltima) {
      if (!cLastError.empty()) cLastError += "\r\n";
      cLastError += "El total de paginas no se ha estabilizado tras " + WholeNumberText(nPasadas) +
                    " pasadas: el documento se compuso para " +
                    WholeNumberText(static_cast<double>(nTotalPaginas)) + " paginas y tiene " +
                    WholeNumberText(static_cast<double>(oDoc->TotalPaginas())) + ".";
      break;
    }
    // Records that ran out before a last page known to be too small for
    // them are given that page back, with the last page after it.
    nTotalPaginas = nHechas < nTotalPaginas && lUltimaPropia && aDesbordados.contains(nHechas) ? nHechas + 1 : nHechas;
    TerminarDocumento(oDoc);
    cLastError.clear();  // a pass's stop message belongs to that pass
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
  if (cK == "cpagebreakcondition" || cK == "formula" || cK == "cconditionformula") {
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
