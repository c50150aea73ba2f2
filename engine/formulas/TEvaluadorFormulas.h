// TEvaluadorFormulas.h - the formula evaluator: turns a formula text and a
// variable map into a value.
//
// A formula is read without a tokeniser: the whole text of one expression is
// classified by a fixed order of tests into a syntactic plan (a small hash of
// texts), cached by exact text. Evaluation first tries the formula's
// executable plan (a tree of value nodes, cached by normalised text) and
// interprets the syntactic plans only when the formula has none. Library
// functions go to the function library (TFuncFormulas); the report-runtime
// functions (PAGE, SUM, PREVIOUS, ...) are answered here from the execution
// state and the runtime options.
//
// Ownership: the evaluator owns its caches and constants and, after Create,
// a function library (one handed in is ended by End as well). The runtime
// options hash is installed by reference: the caller keeps filling it.
//
// Failures are values: every problem becomes an error value, a text in square
// brackets that is returned in place of the failing step's value and recorded
// in cLastError. The evaluator never clears cLastError by itself except in
// Evaluar. A variable map argument may be any value; anything but a hash
// counts as an empty hash. One thread at a time.
//
// Bounds against hostile formulas: an evaluation nested deeper than
// kMaxNivelesFormula levels (counted through planning, plan building, plan
// evaluation and interpretation alike) gives the error value
// "[Formula demasiado anidada]" as the whole formula's value; SUM and
// GROUPCHANGED, which evaluate their argument once per record or twice, may
// stand inside one another only kMaxFuncionesRegistroAnidadas deep (else the
// formula's value is "[Funcion anidada en exceso: " + name + "]"). A long
// formula nested less deep can still cost the square of its length, since
// every nested sub-text is planned and cached whole: one evaluation may plan
// kMaxBytesPlanificados bytes of new sub-texts, or 4 times its longest text
// when that is more, before it fails in the same way. Each plan cache is
// emptied when it passes nMaxEntradasCache entries or nMaxBytesClavesCache
// bytes of keys (kMaxEntradasCache and kMaxBytesClavesCache unless a test
// lowers them). A plan a caller holds stays valid when
// its cache is emptied (plans are shared hashes).
//
// Process-wide state: none that changes. The defaults of the execution state
// (built on first use, thread-safe), the empty values that malformed plans
// read and the tables of words and operators are read-only once built and
// shared by every evaluator; a plan never takes a handle to one of them, so
// no evaluator can change them. Caches and plans belong to one evaluator.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Value.h"

namespace zr {

struct NodoPlan;

class TEvaluadorFormulas : public Object {
 public:
  // ---- life cycle and setters
  static std::shared_ptr<TEvaluadorFormulas> New(const Value& hOpciones = Value(),
                                                 std::shared_ptr<TFuncFormulas> oFuncFormulas = nullptr);
  TEvaluadorFormulas();
  ~TEvaluadorFormulas() override;

  std::string_view ClassName() const override { return "TEvaluadorFormulas"; }

  TEvaluadorFormulas& Init(const Value& hOpciones = Value(),
                           std::shared_ptr<TFuncFormulas> oFuncFormulas = nullptr);
  // Creates a library when none was handed in; evaluation needs one.
  TEvaluadorFormulas* Create();
  // Drops options, state, constants, caches and the library (ending it).
  void End();
  // Installs the hash itself, not a copy; empties the resolved-variable cache.
  TEvaluadorFormulas& SetOpciones(const Value& hOpciones);
  TEvaluadorFormulas& SetFuncFormulas(std::shared_ptr<TFuncFormulas> oFuncFormulas);
  // The nine defaults overlaid with the given keys; empties the resolved-variable cache.
  TEvaluadorFormulas& SetEstadoEjecucion(const Value& hEstado);
  TEvaluadorFormulas& ClearResolvedVariableCache();

  // ---- evaluation
  // Clears the last error, then EvaluarFormula.
  Value Evaluar(const Value& xFormula, const Value& hVariables);
  Value EvaluarFormula(const Value& xFormula, const Value& hVariables);
  // ValorATexto of the formula's value.
  std::string EvaluarTexto(const Value& xFormula, const Value& hVariables);
  std::string ResolverTexto(const Value& xFormula, const Value& hVariables);
  // Whether the last error is set; both arguments are ignored.
  bool EsResultadoError(const Value& xFormula = Value(), const Value& xValue = Value()) const;
  const std::string& GetLastError() const;
  void ResetLastError();

  // ---- executable plans
  // The cached executable plan of a formula (shared, not a copy), or nil.
  Value CompileFormulaPlan(const Value& xFormula);
  Value EvaluateFormulaPlan(const Value& hPlan, const Value& hVariables);
  // The simple accumulator plan [conditions, true operand, false operand], or nil.
  Value CompileSimpleAccumulatorPlan(const Value& hPlan);
  bool SimpleAccumulatorFalseIsZero(const Value& aPlan);
  bool EvaluateSimpleAccumulatorCondition(const Value& aPlan, const Value& hVariables);
  Value EvaluateSimpleAccumulatorValue(const Value& aPlan, bool lCondition, const Value& hVariables);

  // ---- conditions
  // {"lVisible": logical, "cMotivo": "" | "condicion falsa" | "condicion no valida"}.
  Hash EvaluarCondicion(const Value& xCondition, const Value& hVariables);
  bool CumpleCondicion(const Value& xCondition, const Value& hVariables);

  // ---- data members
  Hash hOpciones;               // runtime options of the run (installed, shared)
  Hash hConstantes;             // colour constants, CRLF, NULL, TRUE, FALSE
  Hash hVariablesResolviendo;   // "VAR."/"SUM." names being evaluated now (cycle guard)
  Hash hEstadoEjecucion;        // page and record state
  Hash hFormulaPlanCache;       // exact text -> syntactic plan
  Hash hExecutablePlanCache;    // normalised text -> executable plan, or false
  Hash hResolvedVariableCache;  // "VAR."/"SUM." name as written -> value
  std::shared_ptr<TFuncFormulas> oFuncFormulas;
  std::string cLastError;
  bool lCreated = false;
  // Test-only switch: false makes CompileFormulaPlan answer nil without
  // caching anything, so every formula takes the interpretive path.
  bool lPlanesEjecutables = true;

  // Far above any real formula, far below what overflows a small thread stack.
  static constexpr int kMaxNivelesFormula = 256;
  static constexpr int kMaxFuncionesRegistroAnidadas = 2;
  static constexpr std::size_t kMaxEntradasCache = 16384;
  static constexpr std::size_t kMaxBytesClavesCache = std::size_t{16} << 20;
  static constexpr std::size_t kMaxBytesPlanificados = std::size_t{1} << 20;
  std::size_t nMaxEntradasCache = kMaxEntradasCache;
  std::size_t nMaxBytesClavesCache = kMaxBytesClavesCache;

 private:
  friend class TEvaluadorFormulasTestPeer;

  // ---- syntax and planning (TEvaluadorFormulasPlanning.cpp)
  // The syntactic plan of cText, from hFormulaPlanCache when present.
  Hash PlanFormula(std::string_view cText);
  static std::string QuitarParentesisExternos(std::string_view cText);
  // The same as a view into cText, for callers that only read the result.
  static std::string_view SinParentesisExternos(std::string_view cText);
  static bool ParentesisExternosEnvuelvenTodo(std::string_view cText);
  // Splitters: top-level pieces, trimmed; aSeparators/aOperators hold one-byte operators.
  static Array SepararTopLevel(std::string_view cText, std::string_view aSeparators);
  static Array SepararPorOperadorLogico(std::string_view cText, std::string_view cOperator);
  // {"left", "operator", "right"} or nil.
  static Value SepararComparacion(std::string_view cText);
  static Array SepararPorSuma(std::string_view cText);
  static Array SepararPorResta(std::string_view cText);
  // Pairs [operand text, operator text or nil]; empty when no operator split the text.
  static Array SepararPorOperadoresAritmeticos(std::string_view cText, std::string_view aOperators,
                                               bool lLeadingMinusIsSign);
  static Array SepararArgumentos(std::string_view cText);
  static bool EsLiteralTextoCompleto(std::string_view cText);
  static bool EsNumerico(const Value& xValue);
  static bool EsTextoNumerico(std::string_view cText);
  static bool IsIdentifier(std::string_view cText);
  static bool EsLlamadaFuncion(std::string_view cText);
  static std::string NormalizarNombreFuncion(std::string_view cName);
  static bool StartsWith(std::string_view cText, std::string_view cPrefix);
  static bool EndsWith(std::string_view cText, std::string_view cSuffix);
  // Element nIndex (1-based) of an array, else xDefault.
  static Value ArgAt(const Value& aArray, long nIndex, const Value& xDefault = Value());

  // ---- executable plans (internal)
  // The cached executable plan of a normalised formula text, compiled on
  // first use; nil when the text is not compilable.
  Value PlanEjecutable(std::string_view cKey);
  Value BuildExecutablePlan(const std::string& cText);
  Value EvaluateFormulaPlanInternal(const Hash& hNode, const Hash& hVariables);
  // ---- typed plan nodes (TEvaluadorFormulasNodos.cpp)
  // The node's value, where it stands when the plan or the map holds it,
  // else evaluated into scratch.
  const Value& EvaluarNodo(const NodoPlan& nodo, const Hash& hVariables, std::optional<Value>& scratch);
  const Value* BuscarVariable(const NodoPlan& nodo, const Hash& hVariables);
  // The typed form of a plan hash, made once per plan and kept beside it.
  // Callers hold the node while they evaluate it: a nested evaluation may
  // push it out of its cache.
  std::shared_ptr<const NodoPlan> NodoDePlan(const Hash& hPlan);
  static NodoPlan ConvertirPlan(const Value& xNode);
  // The typed form of a normalised formula text: its plan's, the arithmetic
  // of a text that has none, or nullptr for the interpretive path.
  std::shared_ptr<const NodoPlan> NodoDeFormula(std::string_view cText);
  // Builds the node of an operand text; false when planning was abandoned.
  bool ConstruirNodoTexto(std::string_view cText, NodoPlan& nodo);
  bool ConstruirAritmetica(const Array& aPairs, NodoPlan& nodo);
  Value EvaluarAritmetica(const NodoPlan& nodo, const Hash& hVariables);
  void OlvidarNodos();
  struct EntradaNodo {
    Hash hPlan;  // keeps the plan, and so its identity, alive
    std::shared_ptr<const NodoPlan> nodo;
  };
  struct EntradaFormula {
    std::string cTexto;
    bool lLlena = false;
    std::shared_ptr<const NodoPlan> nodo;  // nullptr: interpreted
  };
  std::unordered_map<const void*, EntradaNodo> hNodosPorPlan;
  std::vector<EntradaFormula> aFormulasRecientes;  // direct-mapped by a cheap hash of the text
  Value BuildSimpleAccumulatorConditions(const Value& hNode);
  Value BuildSimpleAccumulatorOperand(const Value& hNode);
  Value EvaluateSimpleAccumulatorOperand(const Value& aOperand, const Hash& hVariables);
  bool FormulaPlanTruthy(const Value& xValue);

  // ---- interpretive evaluation (TEvaluadorFormulasEval.cpp)
  // EvaluarFormula once the variable map is known to be a hash.
  Value EvaluarFormulaEn(const Value& xFormula, const Hash& hVariables);
  // Evaluates a formula text that is already trimmed and stripped of enclosing parentheses.
  Value EvaluarTextoNormalizado(std::string_view cText, const Hash& hVariables);
  // Its work, one nesting level down.
  Value EvaluarTextoAnidado(std::string_view cText, const Hash& hVariables);
  // A sub-text of a syntactic plan, trimmed and stripped first.
  Value EvaluarSubtexto(const Value& xText, const Hash& hVariables);
  Value ResolveVariableValue(std::string_view cName, const Value& xValue, const Hash& hVariables);
  // Whether a map entry holds the formula of a "VAR." or "SUM." variable.
  static bool EsFormulaDeVariable(std::string_view cName, const Value& xValue);
  Value ResolverIf(std::string_view cFormula, const Array& aArguments, const Hash& hVariables);
  Value ResolverIIf(std::string_view cFormula, const Array& aArguments, const Hash& hVariables);
  Value EvaluarSuma(const Array& aPartes, const Hash& hVariables);
  // Plus over evaluated operands: the sum when all are numbers, else the
  // concatenation of their display texts.
  static Value SumarValores(const Value* const* aValores, std::size_t nValores);
  Value EvaluarOperacionAritmetica(const Array& aPairs, const Hash& hVariables);
  // One step of minus, times or divide on the accumulator; false when it
  // became the error value for the operand text cTexto.
  bool PasoAritmetico(Value& accumulator, const Value& v, char op, const std::string& cTexto);
  Value EvaluarLlamadaLibreria(const std::string& cNombre, const Array& aArgumentos,
                               const Hash& hVariables);
  // A library result that is a failure text is recorded as last error.
  Value EjecutarLibreria(const std::string& cNombre, const Array& aValores);
  Value ResolverArgumentoFuncion(std::string_view cText, const Hash& hVariables);
  Value ValorVariable(std::string_view cName, const Hash& hVariables);
  static bool CompararValores(const Value& xLeft, std::string_view cOperator, const Value& xRight);
  // true, false, or nil when the text is no truth word.
  static Value ValorBooleanoCondicion(std::string_view cText);
  // The truth of an evaluated value: a logical itself, else the truth word of
  // its text form, else whether it is not empty.
  static bool VerdadDeValor(const Value& xValue);
  // EvaluarCondicion without building the result hash.
  enum class Condicion { Visible, Falsa, NoValida };
  Condicion EvaluarCondicionInterna(const Value& xCondition, const Hash& hVariables);

  // ---- report-runtime functions
  static bool EsFuncionInternaMotor(std::string_view cName);
  Value ResolverFuncionInternaMotor(const std::string& cName, const Array& aArgumentos,
                                    const Hash& hVariables);
  Value AskString(const Array& aArgumentos, const Hash& hVariables);
  Value ProjectPath(const Array& aArgumentos, const Hash& hVariables);
  Value Sum(const std::string& cExpresion, const Hash& hVariables);
  Value PageBy(const std::string& cExpresion, const Hash& hVariables);
  Value TotalPagesBy(const std::string& cExpresion, const Hash& hVariables);
  std::string ResolverClavePaginacion(const std::string& cExpresion, const Hash& hVariables);
  Array PaginasPorClave(const std::string& cClave);
  // The 1-based place of the current page among a key's pages; 1 when absent.
  std::int64_t PaginaEnClave(const Array& aPaginas) const;
  Value EvaluarExpresionRegistroRelativo(const std::string& cExpresion, const Hash& hVariables,
                                         const Value& hRegistro);
  bool GroupChanged(const std::string& cExpresion, const Hash& hVariables, long nIndice);
  static Hash EstadoEjecucionPorDefecto();

  // ---- value helpers (TEvaluadorFormulasValues.cpp)
  static std::string ValorATexto(const Value& xValue);
  static std::string ValorAString(const Value& xValue);
  // The number that the text form ValorAString(xValue) reads as, computed
  // without writing the text.
  static Number NumeroPorTexto(const Value& xValue);
  // A whole result carries no decimals.
  static Value NumeroResultado(Number n);
  bool EsConstante(std::string_view cName) const;
  Value ValorConstante(std::string_view cName) const;
  // Makes (and records) the error value for a name that is nothing known.
  Value VariableNoEncontrada(std::string_view cName);
  // Exact key first, then the first text key equal after trimming and upper-casing.
  static const Value* HashFind(const Hash& hHash, std::string_view cKey);
  static Value HashGet(const Value& hHash, std::string_view cKey, const Value& xDefault = Value());
  static Value HashGet(const Hash& hHash, std::string_view cKey, const Value& xDefault = Value());
  static bool HashHasKey(const Value& hHash, std::string_view cKey);
  static bool HashHasKey(const Hash& hHash, std::string_view cKey);
  static Hash HashMerge(const Value& hFirst, const Value& hSecond);
  static Hash HashMergeVariables(const Value& hBase, const Value& hOverlay);
  // Records the text as last error and returns it.
  Value ErrorValue(const std::string& cText);

  // ---- bounds (TEvaluadorFormulasLimits.cpp)
  // One nesting level for as long as it lives. When the limit is passed the
  // evaluation under way is abandoned (Abandonar): every level returns at
  // once, and the outermost one turns its result into the error value.
  class NivelAnidado {
   public:
    explicit NivelAnidado(TEvaluadorFormulas& e);
    ~NivelAnidado();
    NivelAnidado(const NivelAnidado&) = delete;
    NivelAnidado& operator=(const NivelAnidado&) = delete;
    // True once this evaluation was abandoned.
    bool Excedido() const { return !e_.cErrorAbandono.empty(); }
    // The value to hand back: the error value once the evaluation was abandoned.
    Value Resultado(Value xValue) const;

   private:
    TEvaluadorFormulas& e_;
  };
  // Stores an entry in a plan cache, emptying the cache first when it is full.
  void GuardarEnCache(Hash& hCache, std::size_t& nBytesClaves, std::string_view cClave, Value xValor);
  // Abandons the evaluation under way with this error value (recorded).
  Value Abandonar(std::string_view cError);
  // Counts a text about to be planned; false (and abandoned) past the budget.
  bool PlanificacionPermitida(std::size_t nBytes);
  std::size_t nBytesPlanificados = 0;      // new sub-texts planned in this evaluation
  std::size_t nMayorTextoPlanificado = 0;  // the longest of them
  int nNivelesAnidados = 0;
  std::string cErrorAbandono;  // empty while no evaluation is abandoned
  int nFuncionesRegistroAnidadas = 0;
  std::size_t nBytesClavesPlanes = 0;
  std::size_t nBytesClavesEjecutables = 0;

  // The error value recorded while a cached "VAR."/"SUM." variable was
  // evaluated, recorded again whenever the cached value is used. Emptied with
  // hResolvedVariableCache.
  Hash hResolvedVariableErrors;
};

// A new hash of the 16 "ZR.COLOR." constants, in their fixed order.
Hash ZRCOLORCONSTANTS();
// The value of a text literal's body: doubled quotes undoubled, then the
// backslash escapes \n \r \t and \c (c itself) resolved.
std::string ZRBRIUNESCAPEFORMULALITERAL(std::string_view cBody, std::string_view cQuote);

}  // namespace zr
