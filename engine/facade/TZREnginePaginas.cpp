// TZREnginePaginas.cpp - page-by-page generation: the page runs with carried
// accumulators and continuations, the last-page redo, the page-number
// refresh and the exportable-table pass.
#include <algorithm>
#include <cmath>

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

constexpr std::int64_t kRegistrosSpoolDesdeInicio = 20000;
constexpr std::int64_t kObjetosSpoolAutomatico = 50000;

std::int64_t Entero(const Value& x) {
  return x.IsNumber() && std::isfinite(x.Num()) ? static_cast<std::int64_t>(std::trunc(x.Num())) : 0;
}

void Sumar(Hash& h, std::string_view cClave, const Value& xSumando) {
  if (!xSumando.IsNumber()) return;
  const Value* v = h.Find(cClave);
  const Number nPrevio = v && v->IsNumber() ? v->AsNumber() : Number{};
  h.Set(cClave, Number::Add(nPrevio, xSumando.AsNumber()));
}

Array PrimeraFila(const Array& aFilas, std::int64_t i) {
  Array a;
  if (i >= 0 && static_cast<std::size_t>(i) < aFilas.Len()) a.Add(aFilas[static_cast<std::size_t>(i)]);
  return a;
}

// Puts the pages of a run's document at positions nDesde.. of the output
// document, replacing pages that exist and appending the rest.
void ColocarPaginas(TDocumentoRenderizable& oDoc, TDocumentoRenderizable& oRun, std::int64_t nDesde) {
  for (std::int64_t k = 1; k <= oRun.TotalPaginas(); ++k) {
    const Hash hPagina = oRun.GetPagina(Value(k));
    const std::int64_t nDestino = nDesde + k - 1;
    if (nDestino <= oDoc.TotalPaginas()) {
      oDoc.SetPagina(Value(nDestino), Value(hPagina));
    } else {
      const Value* aObjetos = hPagina.Find("objetos");
      oDoc.AddPagina(aObjetos && aObjetos->IsArray() ? *aObjetos : Value(Array()));
    }
  }
}

// Whether some table moved on to a later record than it held before the
// run (a table new to the run held the run's first record): what the stall
// guard looks at, as a table's totals may change without it moving on.
bool AvanzaAlgunaTabla(const Hash& hAntes, const Hash& hDespues, std::int64_t nBase) {
  for (const auto& [cId, hEstado] : hDespues) {
    const Value* hPrevio = hAntes.Find(cId);
    const std::int64_t nPrevio =
        hPrevio && hPrevio->IsHash() ? Entero(hPrevio->AsHash().Get("nSiguiente")) : nBase;
    if (hEstado.IsHash() && Entero(hEstado.AsHash().Get("nSiguiente")) != nPrevio) return true;
  }
  return false;
}

// Whether a page run moved on: it consumed a record, moved a table's
// continuation point or took some table to a later record. A run that did
// none of these would be made again the same, so the runs stop there.
bool RunAvanza(std::int64_t nConsumidos, const Hash& hContAntes, const Hash& hContDespues, const Hash& hEstAntes,
               const Hash& hEstDespues, std::int64_t nBase) {
  return nConsumidos > 0 ||
         (!hContDespues.Empty() && ExpressionText(Value(hContDespues)) != ExpressionText(Value(hContAntes))) ||
         AvanzaAlgunaTabla(hEstAntes, hEstDespues, nBase);
}

Hash HashDe(const Value& x) { return x.IsHash() ? x.AsHash() : Hash(); }

// Counts splits of the last page in the pagination diagnostics: each one a
// page that is not the last where the last page stood, or a last page of
// its own.
void ContarPartidas(Hash& hDiagnostico, std::int64_t nPartidas) {
  hDiagnostico.Set("lLastPageSplit", true);
  Sumar(hDiagnostico, "nLastPageSplitPages", Value(nPartidas));
}

constexpr std::string_view kClavesTabla[] = {"nTableSetupMs",       "nTableRecordLoopMs", "nTableFinishMs",
                                             "nTablePartitionMs",   "nTableRenderLinesMs", "nTableCellContentMs",
                                             "nTableAccumulateMs",  "nTableRecordsExamined"};

}  // namespace

Array TZREngine::RegistrosDetalleRuntime() const {
  std::vector<std::string> aClaves;
  aClaves.reserve(aStructLine.Len());
  for (const Value& xDef : aStructLine) {
    aClaves.push_back(ValueString(HGet(xDef, "grupo", Value(""))) + "." +
                      ValueString(HGet(xDef, "nombre", Value(""))));
  }
  Array aRegistros;
  aRegistros.Reserve(aRegLine.Len());
  for (const Value& xFila : aRegLine) {
    const Array* aFila = xFila.ArrayIf();
    Hash h;
    h.Reserve(aClaves.size());
    for (std::size_t i = 0; i < aClaves.size(); ++i) {
      h.Set(aClaves[i], aFila && i < aFila->Len() ? (*aFila)[i] : Value());
    }
    aRegistros.Add(Value(std::move(h)));
  }
  return aRegistros;
}

Hash TZREngine::OpcionesRun(const Array& aRegistros, PlantillaRef oPlantilla) const {
  Hash h = CopiaOpciones(hOpcionesRuntime);
  AgregarRutasProyecto(h, false);
  h.Set("hUserVars", Value(oPlantilla ? oPlantilla->GetUserVars() : Hash()));
  h.Set("hAcumVars", Value(oPlantilla ? oPlantilla->GetAcumVars() : Hash()));
  h.Set("nTotalRegistrosRuntime", Value(static_cast<std::int64_t>(aRegistros.Len())));
  h.Set("aRegistrosDetalleRuntime", Value(aRegistros));
  return h;
}

// ---- page-by-page generation

TZREngine::DocumentoRef TZREngine::GenerarPaginasRuntime(const Value& nTotalPaginas, PlantillaRef oPlantilla,
                                                        bool lGuardarEstados, bool lCerrarUltimaPagina) {
  const Array aRegistros = RegistrosDetalleRuntime();
  const std::int64_t n = static_cast<std::int64_t>(aRegLine.Len());
  const bool lTotalConocido = nTotalPaginas.IsNumber();
  const std::int64_t nTotal = lTotalConocido ? std::max<std::int64_t>(1, Entero(nTotalPaginas)) : 1;

  auto oConector = CrearConector(Value(PrimeraFila(aRegLine, 0)));
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  auto oComposicion = TMotorComposicion::New();
  oComposicion->Create();
  auto oPaginacion = TMotorPaginacion::New();
  oPaginacion->Create();
  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(Hash()));
  oContexto->Create();
  auto oMotor = TMotorEjecucion::New(Value(ObjectRef(oPlantilla)), Value(ObjectRef(oConector)),
                                     Value(ObjectRef(oComposicion)), Value(ObjectRef(oPaginacion)),
                                     Value(ObjectRef(oContexto)));
  oMotor->Create();

  hPaginationDiagnostics = DiagnosticoPaginacionInicial();
  hPaginationDiagnostics.Set("nTotalDataLines", Value(n));
  hPaginationDiagnostics.Set("cTerminationReason", "running");
  std::string cRazon = "running";
  bool lErrorSpool = false;
  bool lErrorComposicion = false;

  DocumentoRef oDoc;
  std::int64_t nOffset = 0;
  Hash hAcumulados, hContinuaciones, hEstadosTabla;
  std::int64_t nBaseUltima = 0;
  Hash hAcumUltima, hContUltima, hEstUltima;
  nPrimeraPaginaUltimoRun = 0;

  // One page run from record nBase with the carried state: its document,
  // or nil with the reason set when the generation must stop there.
  std::int64_t nMotorMs = 0;
  const auto ejecutarRun = [&](std::int64_t nBase, bool lSinRegistros) -> DocumentoRef {
    Hash hOpc = OpcionesRun(aRegistros, oPlantilla);
    hOpc.Set("nRegistroBase", Value(nBase));
    hOpc.Set("lRegistrosDetalleGlobalRuntime", true);
    hOpc.Set("hAcumuladoresIniciales", Value(hAcumulados));
    hOpc.Set("hContinuacionesTabla", Value(hContinuaciones));
    hOpc.Set("hEstadosTabla", Value(hEstadosTabla));
    hOpc.Set("lOmitirResetInicialAcumuladores", !hAcumulados.Empty());
    hOpc.Set("nPaginaActualRuntime", Value(oDoc ? oDoc->TotalPaginas() + 1 : std::int64_t{1}));
    hOpc.Set("nTotalPaginasRuntime", Value(nTotal));
    hOpc.Set("lTotalPaginasConocido", lTotalConocido);
    if (lSinRegistros) hOpc.Set("lUltimaPaginaSinRegistrosRuntime", true);
    // Without the total, the page-number refresh evaluates the page texts
    // again afterwards: they keep what their composition saw.
    if (!lTotalConocido || lGuardarEstados) hOpc.Set(TContextoEjecucion::kOpcionEstadoComposicion, true);
    ApplyProgressOptions(Value(hOpc));

    oConector->SendDataLine(Value(aStructLine), Value(PrimeraFila(aRegLine, nBase)));
    oContexto->SetOpciones(Value(hOpc));
    oContexto->Create();

    const std::int64_t tMotor = MonotonicMillis();
    DocumentoRef oRun = ComoDocumento(oMotor->Ejecutar());
    nMotorMs = MonotonicMillis() - tMotor;
    Sumar(hPerformanceDiagnostics, "nPageEngineMs", Value::Num(static_cast<double>(nMotorMs), 1));
    Sumar(hPerformanceDiagnostics, "nPageExecutions", Value(1));
    const Value hDiag(oMotor->GetPerformanceDiagnostics());
    Sumar(hPerformanceDiagnostics, "nPageCompositionMs", HGet(hDiag, "nCompositionMs", Value(0)));
    Sumar(hPerformanceDiagnostics, "nPageReflowMs", HGet(hDiag, "nReflowMs", Value(0)));
    Sumar(hPerformanceDiagnostics, "nPagePaginationMs", HGet(hDiag, "nPaginationMs", Value(0)));
    for (const std::string_view k : kClavesTabla) Sumar(hPerformanceDiagnostics, k, HGet(hDiag, k, Value(0)));

    if (oContexto->HasErrorCriticoComposicion()) {
      cLastError = oContexto->GetErrorCriticoComposicion();
      cRazon = "composition-error";
      lErrorComposicion = true;
      TerminarDocumento(oRun);
      return nullptr;
    }
    return oRun;
  };
  // Appends a run's pages to the output document, made at the first run,
  // until a spool error or the host stops the generation.
  const auto anexarPaginas = [&](TDocumentoRenderizable& oRun) {
    if (!oDoc) {
      oDoc = TDocumentoRenderizable::New(Value(Number{oRun.nAncho, 2}), Value(Number{oRun.nAlto, 2}));
      oDoc->Create();
      oDoc->SetPaperHeightMode(Value(oRun.cPaperHeightMode));
      oDoc->SetAutoPageSpooling(Value(kObjetosSpoolAutomatico));
      if (UsaPaginacionPrevia(oPlantilla)) {
        oDoc->SetMarcador(&TZREngine::EsTextoPaginacion, std::string(TContextoEjecucion::kClaveEstadoComposicion));
      }
      if (n >= kRegistrosSpoolDesdeInicio) oDoc->EnablePageSpooling();
    }
    nPrimeraPaginaUltimoRun = oDoc->TotalPaginas() + 1;
    for (std::int64_t k = 1; k <= oRun.TotalPaginas(); ++k) {
      const Hash hPagina = oRun.GetPagina(Value(k));
      const Value* aObjetos = hPagina.Find("objetos");
      oDoc->AddPagina(aObjetos && aObjetos->IsArray() ? *aObjetos : Value(Array()));
      if (oDoc->HasPageSpoolError()) {
        cLastError = oDoc->GetPageSpoolError();
        cRazon = "page-spool-error";
        lErrorSpool = true;
        return;
      }
      if (lProgressDefinitive &&
          !NotifyProgress(Value(nProgressLine), Value(nProgressTotal), Value(oDoc->TotalPaginas()), false)) {
        return;
      }
    }
  };

  while (nOffset < n) {
    const std::int64_t tRun = MonotonicMillis();
    nBaseUltima = nOffset;
    hAcumUltima = hAcumulados.Clone();
    hContUltima = hContinuaciones.Clone();
    hEstUltima = hEstadosTabla.Clone();

    DocumentoRef oRun = ejecutarRun(nOffset, false);
    if (lErrorComposicion) break;
    hAcumulados = oContexto->GetAcumuladores().Clone();
    const Hash hContinuacionesPrevias = hContinuaciones;
    hContinuaciones = oContexto->GetContinuacionesTabla();
    const Hash hEstadosPrevios = hEstadosTabla;
    hEstadosTabla = oContexto->GetEstadosTabla();
    const std::int64_t nConsumidos =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(oContexto->GetRegistrosDetalleConsumidosRuntime()));

    if (lCanceled) {
      cRazon = "canceled";
      TerminarDocumento(oRun);
      break;
    }
    if (!oRun) {
      cRazon = "page-generation-failed";
      break;
    }
    anexarPaginas(*oRun);
    TerminarDocumento(oRun);
    if (lCanceled || lErrorSpool) break;

    // A table that moved on while a slower one held the offset is progress.
    if (!RunAvanza(nConsumidos, hContinuacionesPrevias, hContinuaciones, hEstadosPrevios, hEstadosTabla, nOffset)) {
      cRazon = "stalled-without-consuming-data";
      break;
    }
    nOffset += nConsumidos;
    hPaginationDiagnostics.Set("nLastDataLine", Value(std::min(n, nOffset)));
    const double nFuera = static_cast<double>(MonotonicMillis() - tRun - nMotorMs);
    Sumar(hPerformanceDiagnostics, "nPageOverheadMs", Value::Num(std::max(0.0, nFuera), 1));
  }

  // The records ran out one page short of the total given: that page is the
  // last, where each table with lines shown only there prints its header
  // and its footer over its final totals, and no record. It counts as a
  // split of the last page.
  if (lCerrarUltimaPagina && lTotalConocido && cRazon == "running" && nOffset >= n && oDoc &&
      oDoc->TotalPaginas() + 1 == nTotal) {
    DocumentoRef oUltima = ejecutarRun(n - 1, true);
    if (lCanceled && !lErrorComposicion) cRazon = "canceled";
    if (oUltima && oUltima->TotalPaginas() > 0 && !lCanceled) {
      anexarPaginas(*oUltima);
      if (!lErrorSpool && !lCanceled) {
        ContarPartidas(hPaginationDiagnostics, 1);
        cRazon = "all-data-consumed-after-lastpage-split";
      }
    }
    TerminarDocumento(oUltima);
  }

  if (cRazon == "running") cRazon = nOffset >= n ? "all-data-consumed" : "stopped-before-all-data";
  hPaginationDiagnostics.Set("cTerminationReason", cRazon);
  if (!lCanceled && !lErrorSpool && !lErrorComposicion && !lTotalConocido && oDoc) {
    const std::int64_t t = MonotonicMillis();
    FinalizarPaginacionRuntime(oDoc, Value(nBaseUltima), Value(hAcumUltima), Value(hContUltima), oPlantilla,
                               aRegistros, Value(hEstUltima));
    Sumar(hPerformanceDiagnostics, "nSelectiveFinalizeMs",
          Value::Num(static_cast<double>(MonotonicMillis() - t), 1));
    if (!cLastError.empty()) {
      hPaginationDiagnostics.Set("cTerminationReason", "composition-error");
      lErrorComposicion = true;
    }
    if (oDoc->HasPageSpoolError()) {
      cLastError = oDoc->GetPageSpoolError();
      hPaginationDiagnostics.Set("cTerminationReason", "page-spool-error");
      lErrorSpool = true;
    }
  }

  // A generation that stopped early keeps its pages, but the host is told
  // where it stopped and the final progress call reports the real count.
  const std::string cFinal = ValueString(hPaginationDiagnostics.Get("cTerminationReason"));
  const std::int64_t nHechos = Entero(hPaginationDiagnostics.Get("nLastDataLine"));
  nProgressFinal = -1;
  // Without a table nothing can consume a record: the pages made are the
  // whole document, whatever number of records was sent.
  const bool lDocumentoCompleto =
      cFinal == "stalled-without-consuming-data" && TablasRegistrosDetalle(oPlantilla).Empty();
  if (!lDocumentoCompleto && (cFinal == "stalled-without-consuming-data" || cFinal == "page-generation-failed")) {
    nProgressFinal = nHechos;
    if (lProgressDefinitive) {
      cLastError = "La generacion de paginas se detuvo (" + cFinal + ") tras el registro " +
                   WholeNumberText(static_cast<double>(nHechos)) + " de " +
                   WholeNumberText(static_cast<double>(n)) + ".";
    }
  }

  if (lCanceled || lErrorSpool || lErrorComposicion) TerminarDocumento(oDoc);
  hPaginationDiagnostics.Set("nPages", Value(oDoc ? oDoc->TotalPaginas() : std::int64_t{0}));

  oMotor->End();
  oContexto->End();
  oPaginacion->End();
  oComposicion->End();
  oEvaluador->End();
  oConector->End();
  return oDoc;
}

Array TZREngine::TablasRegistrosDetalle(const PlantillaRef& oPlantilla) {
  Array aTablas;
  if (!oPlantilla) return aTablas;
  for (const Value& x : oPlantilla->GetObjetos()) {
    if (x.IsObject() && x.AsObject()->RespondsTo("GenerarDatosExportables")) aTablas.Add(x);
  }
  return aTablas;
}

// ---- last-page redo

Hash TZREngine::OpcionesRedo(const PuntoRedo& oPunto, std::int64_t nTotalRun, const Array& aRegistros,
                             PlantillaRef oPlantilla) const {
  Hash h = OpcionesRun(aRegistros, oPlantilla);
  h.Set("nRegistroBase", Value(oPunto.nRegistro));
  h.Set("lRegistrosDetalleGlobalRuntime", true);
  h.Set("hAcumuladoresIniciales", Value(oPunto.hAcumuladores.Clone()));
  h.Set("hContinuacionesTabla", Value(oPunto.hContinuaciones.Clone()));
  h.Set("hEstadosTabla", Value(oPunto.hEstados.Clone()));
  h.Set("lOmitirResetInicialAcumuladores", !oPunto.hAcumuladores.Empty());
  h.Set("nPaginaActualRuntime", Value(oPunto.nPagina));
  h.Set("nTotalPaginasRuntime", Value(nTotalRun));
  h.Set("lTotalPaginasConocido", true);
  // The redone pages are refreshed with the others.
  h.Set(TContextoEjecucion::kOpcionEstadoComposicion, true);
  return h;
}

void TZREngine::PuntoRedo::Seguir(const Hash& hResultado, std::int64_t nConsumidos, std::int64_t nPaginas,
                                  std::int64_t nTotalRun) {
  hAcumuladores = HashDe(hResultado.Get("hAcumuladores"));
  hContinuaciones = HashDe(hResultado.Get("hContinuaciones"));
  hEstados = HashDe(hResultado.Get("hEstadosTabla"));
  nRegistro += nConsumidos;
  nPagina += nPaginas;
  nTotal = std::max(nTotalRun, nPagina);
}

TZREngine::DocumentoRef TZREngine::FinalizarPaginacionRuntime(DocumentoRef oDoc, const Value& nBase,
                                                              const Value& hAcumuladores,
                                                              const Value& hContinuaciones, PlantillaRef oPlantilla,
                                                              const Array& aRegistros, const Value& hEstados) {
  if (!oDoc || oDoc->TotalPaginas() == 0) return oDoc;
  PuntoRedo oInicio;
  oInicio.nTotal = oDoc->TotalPaginas();
  // The redo replaces the pages of the last run from its first one (a run
  // can make several pages when a text is cut over them).
  oInicio.nPagina = nPrimeraPaginaUltimoRun >= 1 && nPrimeraPaginaUltimoRun <= oInicio.nTotal
                        ? nPrimeraPaginaUltimoRun
                        : oInicio.nTotal;
  oInicio.nRegistro = Entero(nBase);
  oInicio.hAcumuladores = HashDe(hAcumuladores).Clone();
  oInicio.hContinuaciones = HashDe(hContinuaciones).Clone();
  oInicio.hEstados = HashDe(hEstados).Clone();

  PuntoRedo oPunto = oInicio;
  if (PartirUltimaPagina(*oDoc, oPunto, oPlantilla, aRegistros) == FinRedo::kSinSitio) {
    // Some record cannot share the last page with what that page alone
    // shows, however the page is split: the last run's records keep pages
    // that are not the last, and a page of their own follows for the rest.
    UltimaPaginaSinRegistros(*oDoc, oInicio, oPlantilla, aRegistros);
  }
  ActualizarTextosPaginacion(oDoc, Value(oDoc->TotalPaginas()), oPlantilla, aRegistros);
  return oDoc;
}

TZREngine::FinRedo TZREngine::PartirUltimaPagina(TDocumentoRenderizable& oDoc, PuntoRedo& oPunto,
                                                 PlantillaRef oPlantilla, const Array& aRegistros) {
  const std::int64_t N = static_cast<std::int64_t>(aRegistros.Len());
  // Runs whose pages go at nPagina, placed once the split is known to hold.
  std::vector<std::pair<DocumentoRef, std::int64_t>> aHechos;
  std::int64_t nPartidas = 0;
  FinRedo eFin = FinRedo::kFallo;
  while (oPunto.nRegistro < N) {
    const std::int64_t b = oPunto.nRegistro;
    const Hash hResultado = EjecutarMotorResultado(Value(OpcionesRedo(oPunto, oPunto.nTotal, aRegistros, oPlantilla)),
                                                   Value(PrimeraFila(aRegLine, b)), oPlantilla);
    DocumentoRef oRun = ComoDocumento(hResultado.Get("oDocumento"));
    const std::int64_t nConsumidos = Entero(hResultado.Get("nConsumidos"));
    if (!oRun || oRun->TotalPaginas() == 0 || nConsumidos == 0) {
      eFin = oRun && oRun->TotalPaginas() > 0 ? FinRedo::kSinSitio : FinRedo::kFallo;
      TerminarDocumento(oRun);
      break;
    }
    if (b + nConsumidos >= N) {
      aHechos.emplace_back(oRun, oPunto.nPagina);
      oPunto.nRegistro = b + nConsumidos;
      eFin = FinRedo::kCompleto;
      break;
    }
    // The rest no longer fits on a last page: this page is laid out as one
    // that is not the last, ending where the last-page version ended.
    TerminarDocumento(oRun);
    Hash hOpc = OpcionesRedo(oPunto, oPunto.nTotal + 1, aRegistros, oPlantilla);
    hOpc.Set("nRegistroFinRuntime", Value(b + nConsumidos));
    hOpc.Set("hEstadosTablaFin", hResultado.Get("hEstadosTabla"));
    const Hash hParte = EjecutarMotorResultado(Value(hOpc), Value(PrimeraFila(aRegLine, b)), oPlantilla);
    DocumentoRef oParte = ComoDocumento(hParte.Get("oDocumento"));
    const std::int64_t nParte = Entero(hParte.Get("nConsumidos"));
    if (!oParte || oParte->TotalPaginas() == 0 || nParte == 0) {
      eFin = oParte && oParte->TotalPaginas() > 0 ? FinRedo::kSinSitio : FinRedo::kFallo;
      TerminarDocumento(oParte);
      break;
    }
    aHechos.emplace_back(oParte, oPunto.nPagina);
    ++nPartidas;
    oPunto.Seguir(hParte, nParte, oParte->TotalPaginas(), oPunto.nTotal + 1);
  }

  for (auto& [oRun, nPagina] : aHechos) {
    if (eFin != FinRedo::kSinSitio) ColocarPaginas(oDoc, *oRun, nPagina);
    TerminarDocumento(oRun);
  }
  if (eFin == FinRedo::kSinSitio) return eFin;
  if (!aHechos.empty()) hPaginationDiagnostics.Set("nLastDataLine", Value(std::min(N, oPunto.nRegistro)));
  if (nPartidas > 0) {
    ContarPartidas(hPaginationDiagnostics, nPartidas);
    if (eFin == FinRedo::kCompleto) {
      hPaginationDiagnostics.Set("cTerminationReason", "all-data-consumed-after-lastpage-split");
    }
  }
  return eFin;
}

void TZREngine::UltimaPaginaSinRegistros(TDocumentoRenderizable& oDoc, PuntoRedo oPunto, PlantillaRef oPlantilla,
                                         const Array& aRegistros) {
  const std::int64_t N = static_cast<std::int64_t>(aRegistros.Len());
  while (oPunto.nRegistro < N) {
    // A total beyond the run's pages: none of them is the last.
    const std::int64_t b = oPunto.nRegistro;
    const std::int64_t nTotalRun = std::max(oPunto.nTotal, oPunto.nPagina) + 1;
    const Hash hRun = EjecutarMotorResultado(Value(OpcionesRedo(oPunto, nTotalRun, aRegistros, oPlantilla)),
                                             Value(PrimeraFila(aRegLine, b)), oPlantilla);
    DocumentoRef oRun = ComoDocumento(hRun.Get("oDocumento"));
    if (!oRun || oRun->TotalPaginas() == 0) {
      TerminarDocumento(oRun);
      return;
    }
    const std::int64_t nConsumidos = Entero(hRun.Get("nConsumidos"));
    const Hash hContinuaciones = HashDe(hRun.Get("hContinuaciones"));
    const Hash hEstados = HashDe(hRun.Get("hEstadosTabla"));
    if (!RunAvanza(nConsumidos, oPunto.hContinuaciones, hContinuaciones, oPunto.hEstados, hEstados, b)) {
      // A record taller than any page: the page runs stopped there too.
      TerminarDocumento(oRun);
      hPaginationDiagnostics.Set("nLastDataLine", Value(std::min(N, b)));
      hPaginationDiagnostics.Set("cTerminationReason", "stalled-without-consuming-data");
      return;
    }
    ColocarPaginas(oDoc, *oRun, oPunto.nPagina);
    oPunto.Seguir(hRun, nConsumidos, oRun->TotalPaginas(), oPunto.nTotal);
    TerminarDocumento(oRun);
    hPaginationDiagnostics.Set("nLastDataLine", Value(std::min(N, oPunto.nRegistro)));
  }

  // The last page: the tables have no record left and print what they show
  // with none (their header, and their footer with its last-page lines);
  // the other objects see the last record.
  Hash hOpc = OpcionesRedo(oPunto, oPunto.nPagina, aRegistros, oPlantilla);
  hOpc.Set("nRegistroBase", Value(N - 1));
  hOpc.Set("lUltimaPaginaSinRegistrosRuntime", true);
  const Hash hUltima = EjecutarMotorResultado(Value(hOpc), Value(PrimeraFila(aRegLine, N - 1)), oPlantilla);
  DocumentoRef oUltima = ComoDocumento(hUltima.Get("oDocumento"));
  if (oUltima && oUltima->TotalPaginas() > 0) {
    ColocarPaginas(oDoc, *oUltima, oPunto.nPagina);
    ContarPartidas(hPaginationDiagnostics, 1);
    hPaginationDiagnostics.Set("cTerminationReason", "all-data-consumed-after-lastpage-split");
  }
  TerminarDocumento(oUltima);
}

// ---- page-number refresh

void TZREngine::ActualizarTextosPaginacion(DocumentoRef oDoc, const Value& nTotalPaginas, PlantillaRef oPlantilla,
                                           const Array& aRegistros) {
  // Only items whose formula calls a page-total function are refreshed, and
  // every item formula comes from the template: a template without such a
  // call leaves every page as it is, so the pages need not be read back.
  if (!oDoc || !UsaPaginacionPrevia(oPlantilla)) return;
  auto oConector = CrearConector(Value(PrimeraFila(aRegLine, 0)));
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  Hash hOpc = OpcionesRun(aRegistros, oPlantilla);
  hOpc.Set("nTotalPaginasRuntime", nTotalPaginas);
  hOpc.Set("lTotalPaginasConocido", true);
  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(hOpc));
  oContexto->Create();
  // A text patch {"nIndex": 1-based position, "uTexto": new text}.
  const auto agregarParche = [](Array& aParches, std::size_t nPosicion, Value uTexto) {
    Hash hParche;
    hParche.Set("nIndex", Value(static_cast<std::uint64_t>(nPosicion)));
    hParche.Set("uTexto", std::move(uTexto));
    aParches.Add(Value(std::move(hParche)));
  };
  for (std::int64_t k = 1; k <= oDoc->TotalPaginas(); ++k) {
    // A spooled page that was marked as it was stored is not read back: its
    // marks are the items the loop below would refresh.
    if (const auto* aMarcados = oDoc->GetElementosMarcados(Value(k))) {
      if (aMarcados->empty()) continue;
      oContexto->SetEstadoPagina(Value(k), nTotalPaginas);
      Array aParches;
      for (const auto& oMarca : *aMarcados) {
        agregarParche(aParches, oMarca.nPosicion,
                      TextoPaginacion(*oMarca.cFormula, oMarca.cId, oMarca.xEstado, *oContexto, aRegistros));
      }
      oDoc->SetParchesTextoPagina(Value(k), Value(aParches));
      continue;
    }
    oContexto->SetEstadoPagina(Value(k), nTotalPaginas);
    const Hash hPagina = oDoc->GetPagina(Value(k));
    const Value* xObjetos = hPagina.Find("objetos");
    if (!xObjetos || !xObjetos->IsArray()) continue;
    const Array& aObjetos = xObjetos->AsArray();
    Array aParches;
    for (std::size_t i = 0; i < aObjetos.Len(); ++i) {
      if (ActualizarTextoPaginacion(aObjetos[i], *oContexto, aRegistros)) {
        agregarParche(aParches, i + 1, aObjetos[i].AsHash().Get("texto"));
      }
    }
    // Pages in memory were changed in place; spooled ones keep the patches.
    if (!aParches.Empty()) oDoc->SetParchesTextoPagina(Value(k), Value(aParches));
  }
  oContexto->End();
  oEvaluador->End();
  oConector->End();
}

bool TZREngine::EsTextoPaginacion(const Hash& hItem, std::string& cFormula, std::string& cId) {
  const Value* xTipo = hItem.Find("tipo");
  if (!xTipo || !xTipo->IsText() || !xTipo->AsText().starts_with("texto")) return false;
  if (hItem.Has("nPaginaContinuacion")) return false;
  cFormula = ValueString(hItem.Get("formula"));
  if (!ContieneFuncionPaginacionPrevia(Value(cFormula))) return false;
  cId = ValueString(hItem.Get("id"));
  return true;
}

Value TZREngine::TextoPaginacion(const std::string& cFormula, const std::string& cId, const Value& hEstado,
                                 TContextoEjecucion& oContexto, const Array& aRegistros) {
  // An item that kept what its composition saw (its record, the running
  // totals, every other value) gets it back; only the page state is new.
  if (hEstado.IsHash()) return oContexto.EvaluarFormulaEnEstado(Value(cFormula), hEstado);
  const long k = IndiceRegistroRender(Value(cId));
  const std::size_t n = aRegistros.Len();
  const bool lEntrar = k >= 0 && static_cast<std::size_t>(k) < n;
  if (lEntrar) {
    const auto i = static_cast<std::size_t>(k);
    oContexto.PushRegistroDetalle(aRegistros[i], Value(static_cast<std::int64_t>(k)),
                                  Value(static_cast<std::int64_t>(n)), i > 0 ? aRegistros[i - 1] : Value(Hash()),
                                  i + 1 < n ? aRegistros[i + 1] : Value(Hash()));
  }
  Value xTexto = oContexto.EvaluarFormula(Value(cFormula));
  if (lEntrar) oContexto.PopRegistroDetalle();
  return xTexto;
}

bool TZREngine::ActualizarTextoPaginacion(const Value& hItem, TContextoEjecucion& oContexto,
                                          const Array& aRegistros) {
  const Hash* h = hItem.HashIf();
  std::string cFormula;
  std::string cId;
  if (!h || !EsTextoPaginacion(*h, cFormula, cId)) return false;
  Hash hCambio = *h;  // the item's own hash (shared)
  const std::string_view cClaveEstado = TContextoEjecucion::kClaveEstadoComposicion;
  const Value* xEstado = hCambio.Find(cClaveEstado);
  const Value hEstado = xEstado ? *xEstado : Value();
  // The state has served its purpose: the page keeps the item as composed.
  if (xEstado) hCambio.Del(cClaveEstado);
  hCambio.Set("texto", TextoPaginacion(cFormula, cId, hEstado, oContexto, aRegistros));
  return true;
}

long TZREngine::IndiceRegistroRender(const Value& cId) {
  const std::string cTexto = ValueString(cId);
  const std::size_t p = cTexto.find("_r");
  if (p == std::string::npos) return -1;
  const std::size_t q = cTexto.find('_', p + 2);
  if (q == std::string::npos || q == p + 2) return -1;
  const std::string cIndice = cTexto.substr(p + 2, q - p - 2);
  const Number nIndice = TextToNumber(cIndice);
  if (!(nIndice.value >= 0) || NumberTextTrim(nIndice) != cIndice) return -1;
  return static_cast<long>(nIndice.value);
}

// ---- exportable tables

TZREngine::DocumentoRef TZREngine::AdjuntarDatosTabulares(DocumentoRef oDoc, PlantillaRef oPlantilla) {
  if (!oDoc || !oPlantilla) return oDoc;
  const Array aExportables = TablasRegistrosDetalle(oPlantilla);
  if (aExportables.Empty()) {
    oDoc->SetDataTables(Value(Array()));
    return oDoc;
  }
  const Array aRegistros = RegistrosDetalleRuntime();
  Hash hOpc = OpcionesRun(aRegistros, oPlantilla);
  AgregarRutasProyecto(hOpc, true);
  hOpc.Set("nRegistroBase", Value(0));
  hOpc.Set("lRegistrosDetalleGlobalRuntime", true);
  hOpc.Set("lSemanticDataRuntime", true);
  hOpc.Set("nPaginaActualRuntime", Value(1));
  hOpc.Set("nTotalPaginasRuntime", Value(std::max<std::int64_t>(1, oDoc->TotalPaginas())));
  hOpc.Set("lTotalPaginasConocido", true);

  auto oConector = CrearConector(Value(PrimeraFila(aRegLine, 0)));
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  auto oContexto = TContextoEjecucion::New(oConector, oEvaluador, Value(hOpc));
  oContexto->Create();
  Array aTablas;
  const Value aArgs[] = {Value(ObjectRef(oContexto))};
  for (const Value& x : aExportables) {
    Value hTabla = x.AsObject()->Send("GenerarDatosExportables", aArgs);
    if (hTabla.IsHash()) {
      Hash h = hTabla.AsHash();
      h.Set("cEncoding", "UTF-8");
    }
    aTablas.Add(hTabla);
  }
  oDoc->SetDataTables(Value(aTablas));
  oContexto->End();
  oEvaluador->End();
  oConector->End();
  return oDoc;
}

}  // namespace zr
