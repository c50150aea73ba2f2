// TContextoEjecucion.h - the execution context of one run: every formula of
// the run is evaluated through it.
//
// The context holds the data connector and the formula evaluator without
// owning them (whoever created them ends them; End only drops the references),
// the runtime options hash of the run (the caller's hash itself, never a
// copy), the page and record cursor, a stack of local variable frames, the
// accumulator values, the table continuation points and places, the warnings and
// discards of the run and its first critical composition error.
//
// What a caller may assume:
// - Before each evaluation the page and record state is pushed into the
//   evaluator, and the evaluator receives the variable map: connector
//   variables, header-variable changes in force for the target record,
//   "VAR."/"SUM." entries, local frames, then evaluated user variables. The
//   map is built at most once between two state changes and served from a
//   cache. Only the template's user variables and accumulators make
//   "VAR."/"SUM." keys: such keys coming from the connector, the header
//   changes or a local frame are left out, so host data never becomes code.
// - GetAvisos, GetDescartados, GetOpciones, GetAcumuladores and GetVariables
//   hand out the live containers; GetContinuacionesTabla and the option
//   "hContinuacionesTabla" are deep copies in both directions.
// - hAcumuladores is the option "hAcumuladoresIniciales" itself when the run
//   carries one, so the run keeps adding into the caller's hash until a full
//   reset replaces it.
// - Create may run again and again on one context (page runs reuse it): it
//   restarts the run state from the current options, keeps the accumulator
//   plan cache and the header-change cache, and returns nullptr without
//   touching anything when the connector or the evaluator is missing.
// - Failures are values: a failed formula gives its error value (and, with
//   status, "lError"/"cError" and one warning); nothing throws.
//
// One run on one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class LecturasFormula;
class TConectorDatos;
class TEvaluadorFormulas;

class TContextoEjecucion : public Object {
 public:
  // ---- life cycle and collaborators (TContextoEjecucion.cpp)
  static std::shared_ptr<TContextoEjecucion> New(std::shared_ptr<TConectorDatos> oConectorDatos,
                                                 std::shared_ptr<TEvaluadorFormulas> oEvaluador,
                                                 const Value& hOpciones = Value());
  TContextoEjecucion();
  ~TContextoEjecucion() override;

  std::string_view ClassName() const override { return "TContextoEjecucion"; }
  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TContextoEjecucion& Init(std::shared_ptr<TConectorDatos> oConectorDatos,
                           std::shared_ptr<TEvaluadorFormulas> oEvaluador,
                           const Value& hOpciones = Value());
  // Starts the run from the current options; nullptr (state untouched)
  // without connector or evaluator.
  TContextoEjecucion* Create();
  void End();
  TContextoEjecucion& SetConectorDatos(std::shared_ptr<TConectorDatos> oConectorDatos);
  TContextoEjecucion& SetEvaluador(std::shared_ptr<TEvaluadorFormulas> oEvaluador);
  // Installs the hash itself (anything else: a new empty hash).
  TContextoEjecucion& SetOpciones(const Value& hOpciones);

  // ---- variable map (TContextoEjecucionVariables.cpp)
  // The cached variable map itself; callers must not change it.
  Hash GetVariables();
  // The connector's runtime data map, or a new empty hash without connector.
  Hash GetData();

  // ---- local frames, page and record cursor (TContextoEjecucion.cpp)
  TContextoEjecucion& PushVariablesLocales(const Value& hVariables);
  TContextoEjecucion& PopVariablesLocales();
  // Whole parts, at least 1 each; a nil total counts as 1.
  TContextoEjecucion& SetEstadoPagina(const Value& nPagina, const Value& nTotalPaginas);
  // nIndice is the global 0-based record index; neighbours that are no hash
  // become empty hashes. The record becomes the top local frame.
  TContextoEjecucion& PushRegistroDetalle(const Value& hRegistro, const Value& nIndice,
                                          const Value& nTotal, const Value& hAnterior,
                                          const Value& hSiguiente);
  TContextoEjecucion& PopRegistroDetalle();
  // The record cursor as it stands: {"nIndiceRegistro", "nTotalRegistros",
  // "hRegistroAnterior", "hRegistroSiguiente"}.
  Hash GetCursorRegistro() const;
  // Puts back a cursor taken with GetCursorRegistro (index at least -1, count
  // at least 0, neighbours that are no hash become empty hashes); the local
  // frames are left alone. An object that enters and leaves records of its
  // own uses the pair to leave the record it was composed under current.
  TContextoEjecucion& SetCursorRegistro(const Value& hCursor);

  // ---- accumulators and carry-over (TContextoEjecucionAcumuladores.cpp)
  TContextoEjecucion& ResetAcumuladores();
  Hash GetAcumuladores();
  TContextoEjecucion& MarcarRegistroDetalleConsumido(const Value& nIndice);
  long GetRegistrosDetalleConsumidosRuntime() const;
  // The stored point of the table, or a new empty hash.
  Hash GetContinuacionTabla(std::string_view cIdTabla) const;
  TContextoEjecucion& SetContinuacionTabla(std::string_view cIdTabla, const Value& nRegistro,
                                           const Value& nLinea);
  TContextoEjecucion& ClearContinuacionTabla(std::string_view cIdTabla);
  // A deep copy of every point.
  Hash GetContinuacionesTabla() const;
  // Where each table of a page run stands, so that several tables walking
  // the same records each resume at their own record with their own totals:
  // {"nSiguiente": global index of the table's first unconsumed record,
  // "hAcumuladores": the accumulator values the table left}, by table id,
  // taken as a deep copy of the option "hEstadosTabla" at Create. When some
  // table stored its place, the run's consumed count is measured to the
  // lowest of them, so the next page run starts where the slowest table is.
  Hash GetEstadoTabla(std::string_view cIdTabla) const;
  // Stores nSiguiente and a copy of the accumulators as they are now.
  TContextoEjecucion& SetEstadoTabla(std::string_view cIdTabla, const Value& nSiguiente);
  // Puts back the accumulators the table left in the previous page run (and
  // uses up the one-shot reset skip); false, changing nothing, when the
  // table carries none.
  bool RestaurarAcumuladoresTabla(std::string_view cIdTabla);
  // A deep copy of every table's place.
  Hash GetEstadosTabla() const;
  TContextoEjecucion& ResetAcumuladoresSeleccionados(const Value& aNombres);
  TContextoEjecucion& AcumularDetalle();
  // Puts back the values of a copy of the accumulators taken earlier
  // (GetAcumuladores().Clone()), in place, since the live hash may be the
  // caller's: the copy's keys take its values and keys added since are
  // removed. Lets a caller judge a line on totals it has not committed to.
  TContextoEjecucion& RestablecerAcumuladores(const Value& hValores);

  // ---- evaluation bridge (TContextoEjecucionVariables.cpp)
  std::string EvaluarTexto(const Value& cFormula);
  Value EvaluarFormula(const Value& cFormula);
  // {"valor", "lError", "cError"}; a failure also adds one warning.
  Hash EvaluarFormulaConEstado(const Value& cFormula);
  // The evaluator's executable plan, or nil.
  Value CompilarPlanFormula(const Value& cFormula);
  Value EvaluarPlanFormula(const Value& xPlan, const Value& cFormula);
  Hash EvaluarPlanFormulaConEstado(const Value& xPlan, const Value& cFormula);
  bool CumpleCondicion(const Value& cCondicion);
  bool CumpleCondicionConEstado(const Value& cCondicion, const Value& hEstadoExtra);
  // {"lVisible", "cMotivo", "lError", "cError"}.
  Hash EvaluarCondicion(const Value& cCondicion);
  // The extra state is seen by this evaluation only; the base state is back
  // in the evaluator afterwards on every path.
  Hash EvaluarCondicionConEstado(const Value& cCondicion, const Value& hEstadoExtra);

  // ---- evaluating a formula again after its composition (TContextoEjecucionVariables.cpp)
  // A text that shows the page count is composed before the count is known
  // and evaluated again once it is: with the page number and count of then,
  // and everything else as its composition saw it.
  //
  // The item key under which a composed text keeps that state.
  static constexpr std::string_view kClaveEstadoComposicion = "__zrEstadoComposicion";
  // The run option that asks texts to keep it (a logical; absent: false).
  static constexpr std::string_view kOpcionEstadoComposicion = "lEstadoTextosPaginacionRuntime";
  // Whether a formula text calls a function that needs the page count
  // (PAGES, TOTALPAGES, LASTPAGE, PAGEBY, TOTALPAGESBY, LASTPAGEBY): its
  // text with every blank removed and lower-cased contains the name and "(".
  static bool LlamaFuncionTotalPaginas(std::string_view cFormula);
  // What an evaluation now sees besides the page state, whole:
  // {"nIndiceRegistro", "nTotalRegistros", "hRegistroAnterior",
  // "hRegistroSiguiente", "hVariables": the variable map without the
  // evaluated user variables (connector, header changes in force, "VAR."
  // definitions, "SUM." values, local frames), "lVariablesUsuario": true}.
  // Nil unless the run's options ask for it.
  Value EstadoComposicion();
  // Only what a formula that reads oLecturas can see of it: nil when it can
  // read nothing but the page state and constants; else {"hVariables": the
  // keys of the map it can read, in map order, and the record cursor keys
  // only when it reads the cursor}. The whole state when it can reach a
  // user variable (by its bare name, its "VAR." key or "@") or a readable
  // "VAR."/"SUM." entry holds a formula text: those are evaluated over the
  // map and can read anything.
  Value EstadoComposicion(const LecturasFormula& oLecturas);
  // cFormula evaluated under a state from EstadoComposicion, with the
  // current page number and count; the user variables are evaluated again
  // over the state's map when it says "lVariablesUsuario", and the record
  // cursor is the state's when it keeps one (the context's own otherwise,
  // which such a formula does not read). The raw value, as EvaluarFormula
  // gives it. Anything but such a state evaluates as EvaluarFormula does.
  // The context's own record cursor and map are back afterwards.
  Value EvaluarFormulaEnEstado(const Value& cFormula, const Value& hEstado);

  // ---- errors, warnings, discards, options and progress (TContextoEjecucion.cpp)
  // Keeps only the first non-blank error (trimmed) and adds it as a warning.
  TContextoEjecucion& SetErrorCriticoComposicion(const Value& cError);
  bool HasErrorCriticoComposicion() const;
  const std::string& GetErrorCriticoComposicion() const;
  // Every layer is active; objects evaluate their layer conditions themselves.
  bool CapaActiva(const Object* oObjeto) const;
  void DescartarObjeto(const Object* oObjeto, const Value& cMotivo);
  void AddAviso(const Value& cAviso);
  Array GetAvisos() const;
  Array GetDescartados() const;
  Hash GetOpciones() const;
  std::string GetModoEjecucion() const;
  bool EsModoDisenador() const;
  bool TieneProgreso() const;
  // False only when the host's callable returned the logical false.
  bool InformarRegistroExaminado(const Value& nRegistro);
  bool InformarPaginaGenerada(const Value& nPaginas);

  // ---- data members
  std::shared_ptr<TConectorDatos> oConectorDatos;
  std::shared_ptr<TEvaluadorFormulas> oEvaluador;
  Array aAvisos;
  Array aDescartados;
  Hash hOpciones;
  Array aVariablesLocales;
  Hash hAcumuladores;
  // Formula text (exact) -> executable plan hash, or false when none.
  Hash hAccumulatorFormulaPlans;
  // One nine-element array per accumulator, in "hAcumVars" order.
  Array aAccumulatorRuntimePlans;
  Value hVariablesCache;  // the variable map, nil when it must be rebuilt
  Hash hDataVarRuntimeCache;
  long nDataVarChangeCursor = 0;
  long nDataVarActiveIndex = -1;
  long nDataVarChangesCount = -1;
  Value lDataVarChangesOrdered;  // nil = not yet tested
  long nPaginaActual = 1;
  long nTotalPaginas = 1;
  long nIndiceRegistro = -1;
  long nTotalRegistros = 0;
  Hash hRegistroAnterior;
  Hash hRegistroSiguiente;
  bool lEvaluatorStateSynchronized = false;
  long nUltimoRegistroConsumido = -1;
  Hash hContinuacionesTabla;
  Hash hEstadosTabla;
  std::string cErrorCriticoComposicion;
  bool lCreated = false;

 private:
  friend class TContextoEjecucionTestPeer;

  // One key of the variable map before the evaluated user variables, as its
  // source gives it: the key is cPrefijo + cNombre. nFuente is the position of
  // an override-merged source (connector, header changes, frames), -1 for a
  // user variable's "VAR." entry (xValor: its definition) and -2 for a "SUM."
  // entry (xValor: the accumulator value, nullptr for none yet).
  struct EntradaMapa {
    std::string_view cPrefijo;
    std::string_view cNombre;
    const Value* xValor;
    int nFuente;
  };

  // Layout of the map's sources 1 to 5. Within a run every record brings the
  // same keys, so which of them survive the overriding merges, and where each
  // lands, is worked out once; a map is then a copy of the template with the
  // values filled in by position. A layout is kept while the sources bring
  // exactly the same keys from the same places (checked on every build).
  // One layout per kind of "SUM." entries (declared, or hAcumuladores').
  struct DisposicionMapa {
    std::vector<std::string> aClaves;   // prefix and name
    std::vector<std::string> aNombres;  // name as the source gives it
    std::vector<int> aFuentes;
    std::vector<std::uint8_t> aQueda;  // 1: the entry is in the map
    Hash hPlantilla;                   // the surviving keys in map order, nil values
    bool lPlantillaUsable = false;     // false: keys collide, build key by key
  };

  // ---- state (TContextoEjecucion.cpp)
  void ResetEstadoEjecucion();
  // Everything Init and End share: empty lists and hashes, no plans, no
  // cached map, the header-change cache and the execution state reset.
  void VaciarEstado();
  // New options or a new evaluator: the evaluator gets the options, the
  // runtime plans wait for the next Create, the map and state are stale.
  void OpcionesOEvaluadorCambiados();

  // ---- variable map and evaluator state (TContextoEjecucionVariables.cpp)
  // Pushes the base state, or the base state with `hEstadoExtra` merged over
  // it when that is a hash (the next plain push then restores the base).
  void SincronizarEstadoEvaluador(const Value& hEstadoExtra = Value());
  Hash VariablesConector();
  // The header-variable values in force for the target record: the cache
  // itself, advanced incrementally while records move forward.
  Hash VariablesDataVarRuntime();
  void ResetDataVarRuntimeCache();
  Hash DataConector();
  static bool HashHasKey(const Value& hHash, std::string_view cKey);
  static Value HashGet(const Value& hHash, std::string_view cKey, const Value& xDefault = Value());
  static Hash HashMerge(const Value& hA, const Value& hB);
  static Hash HashMergeVariables(const Value& hA, const Value& hB);
  void InvalidarVariables();
  static bool StartsWith(std::string_view cA, std::string_view cB);
  static std::string ValorAString(const Value& xValor);
  // The map without evaluated user variables (sources 1 to 5), built afresh;
  // with `lAcumuladoresComoValores` the "SUM." entries are those of
  // hAcumuladores instead of the declared accumulators.
  Hash VariablesBase(bool lAcumuladoresComoValores);
  // The value a map entry takes from its source.
  Value ValorEntradaMapa(const EntradaMapa& e);
  // Whether the entries bring the keys, from the same sources, that the
  // layout was made for.
  bool DisposicionVigente(const DisposicionMapa& d) const;
  void RehacerDisposicion(DisposicionMapa& d, const std::vector<const Hash*>& aFuentes,
                          std::size_t nUsuario);
  // The context text form of a variable definition's "formula" ("" when
  // absent): the stored text itself, or the form made in `xAuxiliar`.
  static const Value& FormulaDe(const Value& hDef, Value& xAuxiliar);
  // Adds the evaluated user variables to a map of the sources 1 to 5, each
  // under its bare name unless the map has that name already.
  void AgregarVariablesUsuario(Hash& hMapa);
  // Pushes the base state and returns the variable map for an evaluation.
  Value MapaParaEvaluar();
  // Whether the run's options ask for composition states.
  bool PideEstadoComposicion() const;
  // Whether a key, trimmed and upper-cased, begins with "VAR." or "SUM.".
  static bool EsClaveFormula(std::string_view cClave);
  Hash EstadoBase() const;
  // The hash itself (shared), or a new empty hash for anything else.
  static Hash HashOVacio(const Value& xValor);
  // Whole part of a number (0 for anything else).
  static long EnteroDe(const Value& xValor);
  // Whole part of an option, `nDefecto` when the option is absent.
  long OpcionEntera(std::string_view cClave, long nDefecto) const;

  // ---- accumulators (TContextoEjecucionAcumuladores.cpp)
  static bool EsNumerico(const Value& xValor);
  // The number an accumulator adds for a numeric value: the number its
  // context text form reads as.
  static Number SumandoAcumulador(const Value& xValor);
  void PrepareAccumulatorRuntimePlans();
  // Truth of a condition value on the accumulator path (its own words).
  static bool VerdadCondicionAcumulador(const Value& xValor);
  // Condition slot of each runtime plan: plans with equal condition keys
  // share one slot (-1: no shared condition). Rebuilt when out of step.
  void PrepararRanurasCondicion();
  std::vector<int> aRanurasCondicion;
  std::vector<std::int8_t> aCondicionesRegistro;  // per-record slot outcome: -1 unknown, 0, 1

  DisposicionMapa aDisposiciones[2];
  // Storage reused by every build: the merged sources and the entries of the
  // build under way (views into the sources, stale once it returns).
  std::vector<const Hash*> aFuentesMapa;
  std::vector<EntradaMapa> aEntradasMapa;
  std::string cClaveTemporal;

  // Diagnostics for tests and benchmarks.
  long nDataVarPasos = 0;          // change entries examined so far
  long nConstruccionesMapa = 0;    // variable maps built so far
};

}  // namespace zr
