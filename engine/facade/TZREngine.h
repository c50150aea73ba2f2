// TZREngine.h - the engine facade: the host API of the report engine.
//
// A host makes one facade per job: it names the template (a file name or the
// JSON text itself), opens the job, sends header variables and detail
// records, optionally answers the template's AskStrings, runs the engine and
// receives the output document. The facade converts and stores the input
// data, scans the template's formulas for the data variables and AskStrings
// it uses, and drives the run engines.
//
// Ownership: the facade owns the job's loaded template (oPlantillaRuntime)
// and the output document of the latest run (oDocumento); End ends both. A
// new RunEngine drops the facade's hold on the previous document without
// ending it, so a host that keeps an earlier document ends it itself. The
// persistent runtime options (hOpcionesRuntime) hold the change log
// aDataVarChanges itself under "aDataVarChangesRuntime" (shared, not a copy).
//
// What a caller may assume:
// - Nothing throws: refusals and failures are values (false/nullptr, nil
//   documents) with their reason in cEncodingError or cLastError.
// - Data sends are ignored unless a job is open; texts the host sends are
//   converted from Windows-1252 unless the input encoding is "UTF-8", and the
//   accented vowels of field names are folded. Template text is never
//   converted.
// - Setters return the facade so that calls chain; the encoding setters
//   return nullptr when they refuse a name.
//
// One job on one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class TPlantilla;
class TDocumentoRenderizable;
class TConectorDatosReg;
class TContextoEjecucion;

class TZREngine : public Object {
 public:
  // cLastError of the run operations until the run engines are wired in.
  static constexpr std::string_view kMotorNoDisponible = "El motor de ejecucion todavia no esta disponible.";
  // The host is called at most once per this many ms between forced calls.
  static constexpr double kProgressIntervalMs = 500.0;

  using DocumentoRef = std::shared_ptr<TDocumentoRenderizable>;
  using PlantillaRef = std::shared_ptr<TPlantilla>;

  TZREngine();
  ~TZREngine() override;
  std::string_view ClassName() const override { return "TZREngine"; }

  // ---- life cycle and job (TZREngine.cpp)
  static std::shared_ptr<TZREngine> New(const Value& cPlantillaNombre = Value());
  TZREngine& Init(const Value& cPlantillaNombre = Value());
  TZREngine* Create();
  // Ends the document and the template, then Init(""): callback and
  // encodings included, the facade is as new.
  void End();
  TZREngine& OpenJob(const Value& cPlantillaNombre = Value());
  // The job summary; later data sends are ignored.
  Hash CloseJob();

  // ---- runs (TZREngineRun.cpp)
  DocumentoRef RunEngine();
  // ---- input data (TZREngineDatos.cpp)
  TZREngine& ReleaseInputData();
  // ---- progress (TZREngineProgress.cpp)
  TZREngine& SetProgressCallback(const Value& bCallback);
  bool WasCanceled() const;

  // ---- reserved operations, encodings and template source (TZREngine.cpp)
  Hash Print();
  Hash Export(const Value& cFormato = Value());
  TZREngine& SetEncodingWIN();
  TZREngine& SetEncodingUTF8();
  // nullptr (and cEncodingError set, nothing else changed) on a refused name.
  TZREngine* SetEncoding(const Value& cEntrada, const Value& cSalida);
  TZREngine* SetInputEncoding(const Value& cEncoding);
  TZREngine* SetOutputEncoding(const Value& cEncoding);
  TZREngine& SetPlantillaName(const Value& cNombre);
  TZREngine& SetPlantillaContent(const Value& cContenido);
  std::string GetPlantillaContent() const;
  bool IsPlantillaZRBrisdel(const Value& cTexto) const;
  bool IsPlantillaZR12(const Value& cTexto) const;
  std::string GetTipoPlantilla(const Value& cTexto) const;

  // ---- input data (TZREngineDatos.cpp)
  TZREngine& SendDataVar(const Value& cGrupo, const Value& hCampos);
  TZREngine& SendDataVarAt(const Value& nIndiceDetalle, const Value& cGrupo, const Value& hCampos);
  TZREngine& SendDetalleSchema(const Value& cGrupo, const Value& hCampos);
  TZREngine& SendDetalle(const Value& cGrupo, const Value& hCampos);

  // ---- logical documents (TZREngineLogical.cpp)
  TZREngine& SetLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos);
  TZREngine& DisableLogicalDocumentBreak();

  // ---- diagnostics (TZREngineProgress.cpp); the getters return copies
  TZREngine& SetInputDiagnostics(const Value& lActivo);
  Hash GetInputDiagnostics() const;
  Hash GetPaginationDiagnostics() const;
  Hash GetPerformanceDiagnostics() const;

  std::string GetBuildId() const;  // TZREngine.cpp

  // ---- template variables and AskStrings (TZREngineVariables.cpp)
  bool IsUsedVar(const Value& cNombre) const;
  Array GetVariablesUsadas() const;
  Array GetVariablesFaltantes() const;
  Hash GetAskStrings();
  bool HasAskStrings();
  TZREngine& SetAskStringValue(const Value& cClave, const Value& xValor);
  TZREngine& SetAskStringValues(const Value& hValores);
  Hash ValidarDatos() const;

  // ---- labels and document (TZREngine.cpp)
  TZREngine& SetEtiquetaInicial(const Value& nEtiqueta);
  Hash GetLabelPrintLayout();
  DocumentoRef GetDocumento() const;

  // ---- data members
  std::string cPlantilla;
  std::string cPlantillaContent;
  std::string cPlantillaMode = "PlantillaName";
  std::string cInputEncoding = "WINDOWS-1252";
  std::string cOutputEncoding = "WINDOWS-1252";
  std::string cEncodingError;
  std::string cLastError;
  bool lJobAbierto = false;
  Hash hOpcionesRuntime;
  Array aStructVar;
  Array aRegVar;
  Array aDataVarChanges;
  Hash hStructVarIndex;
  Array aStructLine;
  Array aRegLine;
  Hash hStructLineIndex;
  Hash hVariablesUsadas;  // normal form -> name as written
  Hash hAskStrings;       // key -> AskString descriptor
  bool lAskStringsAnalizados = false;
  PlantillaRef oPlantillaRuntime;
  DocumentoRef oDocumento;
  Value bProgressCallback;  // nil or a callable
  bool lCanceled = false;
  bool lInputDiagnostics = false;
  Hash hInputDiagnostics;
  Hash hPaginationDiagnostics;
  Hash hPerformanceDiagnostics;
  Hash hLogicalDocumentBreak;
  bool lLogicalDocumentBreakDisabled = false;

 private:
  friend class TZREngineTestPeer;

  // ---- runs (TZREngineRun.cpp)
  Hash EjecutarMotorResultado(const Value& hOpciones, const Value& aFilas, PlantillaRef oPlantilla);
  // lGuardarEstados: the page texts keep what their composition saw even
  // with a known total, for a refresh that will follow all the same.
  // lCerrarUltimaPagina: with a known total, records that run out one page
  // short of it are followed by a last page that holds none (what the
  // tables show there with no record left).
  DocumentoRef GenerarPaginasRuntime(const Value& nTotalPaginas, PlantillaRef oPlantilla,
                                     bool lGuardarEstados = false, bool lCerrarUltimaPagina = false);
  // The definitive passes of the two-pass mode, from the measured total:
  // the document whose page count is the total it was laid out for, or the
  // last one tried. lCortado: the host cancelled at the start of a pass
  // (the result is then nil).
  DocumentoRef PasadasDefinitivas(std::int64_t nTotalPaginas, PlantillaRef oPlantilla, bool& lCortado);
  DocumentoRef AdjuntarDatosTabulares(DocumentoRef oDoc, PlantillaRef oPlantilla);
  bool EsDocumentoEtiquetas(PlantillaRef oPlantilla);
  Array RegistrosDetalleRuntime() const;
  bool UsaPaginacionPrevia(PlantillaRef oPlantilla);
  static bool ContieneFuncionPaginacionPrevia(const Value& xValor);
  static bool PermiteFinalizacionSelectiva(const Value& xValor, const Value& cClave);
  // Whether some entry of the template that allows page breaks (a non-empty
  // "lAllowPageBreak", the key in any letter case) holds a page-total
  // function: such a text may be cut over pages, and the refresh cannot cut
  // a new value again along the pages its fragments were given, so those
  // templates take the two passes.
  static bool ContieneTextoCortableConTotalPaginas(const Value& xValor);
  DocumentoRef FinalizarPaginacionRuntime(DocumentoRef oDoc, const Value& nBase, const Value& hAcumuladores,
                                          const Value& hContinuaciones, PlantillaRef oPlantilla,
                                          const Array& aRegistros, const Value& hEstadosTabla = Value());
  // Where the last-page redo stands: the next record, the page it goes on,
  // the page total the run assumes, and what one run hands the next.
  struct PuntoRedo {
    std::int64_t nRegistro = 0;
    std::int64_t nPagina = 1;
    std::int64_t nTotal = 1;
    Hash hAcumuladores;
    Hash hContinuaciones;
    Hash hEstados;
    // On past a run that started here, assuming nTotalRun pages in all:
    // its result hash, the records it consumed and the pages it made.
    void Seguir(const Hash& hResultado, std::int64_t nConsumidos, std::int64_t nPaginas, std::int64_t nTotalRun);
  };
  // How the split of the last page ended: every record placed, a run that
  // failed (nothing to place), or a page that could hold no record together
  // with what only the last page shows.
  enum class FinRedo { kCompleto, kFallo, kSinSitio };
  Hash OpcionesRedo(const PuntoRedo& oPunto, std::int64_t nTotalRun, const Array& aRegistros,
                    PlantillaRef oPlantilla) const;
  // The last page redone with the total known, split into a page that is not
  // the last and a new last page as long as it cannot hold its records. The
  // pages made are placed in the document unless the end is kSinSitio, when
  // the document is left as it was.
  FinRedo PartirUltimaPagina(TDocumentoRenderizable& oDoc, PuntoRedo& oPunto, PlantillaRef oPlantilla,
                             const Array& aRegistros);
  // The records from oPunto on, laid out as pages that are not the last,
  // followed by a last page that holds no record: what the tables show on
  // the last page alone goes there.
  void UltimaPaginaSinRegistros(TDocumentoRenderizable& oDoc, PuntoRedo oPunto, PlantillaRef oPlantilla,
                                const Array& aRegistros);
  void ActualizarTextosPaginacion(DocumentoRef oDoc, const Value& nTotalPaginas, PlantillaRef oPlantilla,
                                  const Array& aRegistros);
  bool ActualizarTextoPaginacion(const Value& hItem, TContextoEjecucion& oContexto, const Array& aRegistros);
  // Whether the page-number refresh revisits an item, with its formula and
  // id as texts; the output document marks these items as it spools pages.
  // A fragment of a cut text is never revisited: its lines are those of the
  // value it was cut from.
  static bool EsTextoPaginacion(const Hash& hItem, std::string& cFormula, std::string& cId);
  // The item's new text: its formula evaluated under the state its
  // composition kept (hEstado), or, for an item without one, with the
  // record its id names.
  static Value TextoPaginacion(const std::string& cFormula, const std::string& cId, const Value& hEstado,
                               TContextoEjecucion& oContexto, const Array& aRegistros);
  static long IndiceRegistroRender(const Value& cId);
  // The template's objects that consume detail records page by page (its
  // tables): the ones that give exportable tables.
  static Array TablasRegistrosDetalle(const PlantillaRef& oPlantilla);
  // Whether a last page without records can end the document: some table
  // prints lines there (shown only on the last page), and no table shows
  // or hides a record's line by the page count, which such a page could
  // not show.
  static bool PermiteUltimaPaginaPropia(const PlantillaRef& oPlantilla);

  // ---- template source and encodings (TZREngine.cpp)
  PlantillaRef CrearPlantilla() const;
  std::shared_ptr<TConectorDatosReg> CrearConector(const Value& aFilas);  // TZREngineRun.cpp
  static std::string ExtraerJsonPlantilla(const Value& cTexto);
  static std::string NormalizarEncoding(const Value& cNombre);

  // ---- input data (TZREngineDatos.cpp)
  Value ConvertirEntradaUtf8(const Value& xValor) const;
  Hash NormalizarCamposEntrada(const Value& hCampos) const;
  Value NormalizarValorEntrada(const Value& xValor) const;
  void ResetBuffersDatos();
  static std::string RutaPlantilla(const Value& cNombre);  // TZREngine.cpp
  void AcumularDataVar(const std::string& cGrupo, const std::string& cCampo, const Value& xValor);
  void AcumularEstructuraDetalle(const std::string& cGrupo, const Hash& hCampos);
  void AcumularDetalle(const std::string& cGrupo, const Hash& hCampos);
  static Hash EstructuraCampo(const std::string& cGrupo, const std::string& cCampo, const Value& xValor);
  static std::string InferirTipoDato(const Value& xValor);
  static std::int64_t InferirLongitudDato(const Value& xValor);
  static int InferirDecimalesDato(const Value& xValor);
  static std::string NormalizarNombre(const Value& xValor);
  static std::string NormalizarVariableGrupoCampo(const Value& cGrupo, const Value& cCampo);
  // A group name the host sent: converted from the input encoding, trimmed
  // and upper-cased.
  std::string GrupoEntrada(const Value& cGrupo) const;

  // ---- template variables and AskStrings (TZREngineVariables.cpp)
  static std::string NormalizarVariable(const Value& cNombre);
  void AnalizarPlantilla(const Value& hData);
  void AnalizarNodoPlantilla(const Value& xNodo);
  static bool EsClaveExpresion(const Value& cClave);
  void AnalizarExpresion(std::string_view cFormula);
  void AnalizarAskStringsNodo(const Value& xNodo, const std::string& cVariable);
  void ExtraerAskStrings(std::string_view cTexto, const std::string& cVariable);
  static Array SepararArgumentosAskString(std::string_view cArgumentos);
  void RegistrarAskString(std::string_view cLlamada, const Array& aArgumentos, const std::string& cVariable);
  static Value EvaluarParametroAskString(const Value& cFormula, const Value& xDefecto);
  void RegistrarVariable(std::string_view cIdentificador);
  static bool EsInicioIdentificador(char c);
  static bool EsCaracterIdentificador(char c);

  // ---- value routines (TZREngine.cpp)
  static Value HGet(const Value& h, std::string_view cClave, const Value& xDefecto = Value());
  static std::string ValueString(const Value& xValor);

  // ---- progress (TZREngineProgress.cpp)
  void ResetProgress();
  Value ApplyProgressOptions(const Value& hOpciones);
  bool NotifyProgress(const Value& nRegistros, const Value& nTotal, const Value& nPaginas, bool lForzado);
  DocumentoRef FinishProgress(DocumentoRef oDoc);

  // ---- logical documents (TZREngineLogical.cpp)
  void LoadLogicalDocumentBreak(PlantillaRef oPlantilla);
  static Hash NormalizeLogicalDocumentBreak(const Value& cGrupo, const Value& xCampos);
  Array LogicalDocumentRanges();
  Array LogicalDocumentFieldIndexes(const Hash& hBreak);
  static std::string LogicalDocumentRecordKey(const Value& aFila, const Array& aPosiciones);
  Array SliceLogicalDataVarChanges(std::int64_t nPrimero, std::int64_t nUltimo) const;
  void CloneLogicalDocumentInput(TZREngine& oHijo, std::int64_t nPrimero, std::int64_t nUltimo) const;
  DocumentoRef GenerarDocumentosLogicos(PlantillaRef oPlantilla);

  // ---- helpers of our own
  // A run's copy of options: everything cloned but the shared record list.
  static Hash CopiaOpciones(const Hash& hOpciones);
  // "cProjectFilePath", "cProjectPath", "cProjectFileName" from the template
  // lookup; only where missing unless lSiempre.
  void AgregarRutasProyecto(Hash& hOpciones, bool lSiempre) const;
  // A copy of the persistent options with the template's variables and the
  // job's records, the part every page, redo, refresh and export run shares.
  Hash OpcionesRun(const Array& aRegistros, PlantillaRef oPlantilla) const;
  static DocumentoRef ComoDocumento(const Value& x);
  static bool ValorLogico(const Value& x);
  // The message for a template file that the lookup did not find ("" when
  // it was found, or in the content mode).
  std::string MensajePlantillaNoEncontrada() const;
  // Clears cLastError when it holds such a message of an earlier source.
  void OlvidarAvisoPlantilla();
  // The persistent option "hAskStringValues", added when missing.
  Hash ValoresAskString();
  // Zero forms of the three diagnostics hashes.
  static Hash DiagnosticoEntradaInicial();
  static Hash DiagnosticoPaginacionInicial();
  static Hash DiagnosticoRendimientoInicial(std::string_view cModo);
  // The template's raw data hash (an empty hash without a template).
  static Value DatosPlantilla(const PlantillaRef& oPlantilla);
  // The label print layout of a template (the report answer without one).
  static Hash DisposicionEtiquetas(const PlantillaRef& oPlantilla);
  // End the object and drop the reference.
  static void TerminarPlantilla(PlantillaRef& oPlantilla);
  static void TerminarDocumento(DocumentoRef& oDoc);
  // NormalizarCamposEntrada into an existing hash (emptied first).
  void NormalizarCamposEntradaEn(Hash& hDestino, const Value& hCampos) const;
  // Converts, in place, the texts of a sent hash that need it.
  void ConvertirValoresEntrada(Hash& h) const;
  // A sent field name converted and folded (memoised per input encoding).
  const std::string& NombreCampoEntrada(const std::string& cNombre) const;
  // The field key of a normalised group and a field name into cClave;
  // false (and cClave empty) when either part is empty.
  static bool ClaveCampo(std::string& cClave, std::string_view cGrupoNormal, std::string_view cCampo);
  // Registers the new detail fields of a send (widening earlier rows) and
  // gives each field's 1-based position, 0 for a field without a name.
  const std::vector<std::size_t>& PosicionesDetalle(const std::string& cGrupo, const Hash& hCampos);

  // ---- scratch and memo of the input path
  static constexpr std::size_t kMaxNombresEntrada = 4096;
  mutable Hash hNombresEntrada;  // sent name -> converted and folded name
  mutable std::string cNombresEntradaEncoding;
  std::string cClaveTmp;
  Hash hCamposTmp;
  std::vector<std::size_t> aPosicionesTmp;

  // ---- progress state
  bool lProgressDefinitive = true;
  bool lProgressNotified = false;
  std::int64_t nProgressLine = 0;
  std::int64_t nProgressTotal = 0;
  std::int64_t nProgressPages = 0;
  double nProgressLastTime = 0.0;
  // Records really placed by a generation that stopped early (-1: all).
  std::int64_t nProgressFinal = -1;
  // First page of the last page run in the output document (the redo starts
  // there).
  std::int64_t nPrimeraPaginaUltimoRun = 0;
};

}  // namespace zr
