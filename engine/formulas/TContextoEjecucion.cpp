// TContextoEjecucion.cpp - life cycle, collaborators, page and record state,
// local frames, warnings, discards, options and progress notifications.
#include "engine/formulas/TContextoEjecucion.h"

#include <algorithm>

#include "engine/connectors/TConectorDatos.h"
#include "engine/formulas/LecturasFormula.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

// Built with make_shared so that Send, which finds its own owner through weak_from_this, can hand
// the context back; Init only stores the collaborators and clears every run state, so Create must
// still run before a run starts.
std::shared_ptr<TContextoEjecucion> TContextoEjecucion::New(
    std::shared_ptr<TConectorDatos> oConectorDatos, std::shared_ptr<TEvaluadorFormulas> oEvaluador,
    const Value& hOpciones) {
  auto o = std::make_shared<TContextoEjecucion>();
  o->Init(std::move(oConectorDatos), std::move(oEvaluador), hOpciones);
  return o;
}

TContextoEjecucion::TContextoEjecucion() = default;
TContextoEjecucion::~TContextoEjecucion() = default;

// Replaces collaborators and options outright and then wipes all run state, including the plan
// cache by formula text, leaving the context not created until Create succeeds.
TContextoEjecucion& TContextoEjecucion::Init(std::shared_ptr<TConectorDatos> oConector,
                                             std::shared_ptr<TEvaluadorFormulas> oEval,
                                             const Value& hOpc) {
  oConectorDatos = std::move(oConector);
  oEvaluador = std::move(oEval);
  // An options value that is not a hash (nil, a text) becomes an empty hash, so every later Find
  // simply misses and the defaults apply.
  hOpciones = HashOVacio(hOpc);
  VaciarEstado();
  return *this;
}

// The full reset: unlike OpcionesOEvaluadorCambiados it also drops the accumulator formula plans,
// the table continuations and states, the critical error and the data-variable runtime cache.
void TContextoEjecucion::VaciarEstado() {
  aAvisos = Array();
  aDescartados = Array();
  aVariablesLocales = Array();
  hAcumuladores = Hash();
  hAccumulatorFormulaPlans = Hash();
  aAccumulatorRuntimePlans = Array();
  aRanurasCondicion.clear();
  hContinuacionesTabla = Hash();
  hEstadosTabla = Hash();
  cErrorCriticoComposicion.clear();
  hVariablesCache = Value();
  lEvaluatorStateSynchronized = false;
  ResetDataVarRuntimeCache();
  ResetEstadoEjecucion();
  lCreated = false;
}

// Returns null without both a connector and an evaluator. The order matters: the evaluator
// receives the options first, then the per-run arrays are emptied, accumulators and table states
// are taken from the options, the page state is set, and only then are the accumulator runtime
// plans prepared.
TContextoEjecucion* TContextoEjecucion::Create() {
  if (!oConectorDatos || !oEvaluador) return nullptr;
  oEvaluador->SetOpciones(Value(hOpciones));
  aAvisos = Array();
  aDescartados = Array();
  aVariablesLocales = Array();
  // The carried accumulators are the caller's hash itself: the run keeps
  // adding into it until a full reset replaces it.
  const Value* hIniciales = hOpciones.Find("hAcumuladoresIniciales");
  hAcumuladores = (hIniciales && hIniciales->IsHash()) ? hIniciales->AsHash() : Hash();
  // Continuation points are deep copies, so the run never changes the caller's.
  const Value* hCont = hOpciones.Find("hContinuacionesTabla");
  hContinuacionesTabla = (hCont && hCont->IsHash()) ? hCont->AsHash().Clone() : Hash();
  const Value* hEstados = hOpciones.Find("hEstadosTabla");
  hEstadosTabla = (hEstados && hEstados->IsHash()) ? hEstados->AsHash().Clone() : Hash();
  cErrorCriticoComposicion.clear();
  // ResetEstadoEjecucion also clears the cursor and the consumed-record mark, which
  // SetEstadoPagina does not touch.
  ResetEstadoEjecucion();  // the page state is set just below
  InvalidarVariables();
  // Absent options give page 1 of 1; a present but non-numeric option gives 0 through EnteroDe,
  // which SetEstadoPagina raises to 1.
  SetEstadoPagina(Value(OpcionEntera("nPaginaActualRuntime", 1)),
                  Value(OpcionEntera("nTotalPaginasRuntime", 1)));
  // OpcionesOEvaluadorCambiados empties the runtime plans and condition slots, so this is where
  // they come back after an options or evaluator change.
  PrepareAccumulatorRuntimePlans();
  lCreated = true;
  return this;
}

// Leaves a context that can be given new collaborators with Init or the setters and created again.
void TContextoEjecucion::End() {
  // The collaborators belong to whoever created them: dropped, not ended.
  oConectorDatos.reset();
  oEvaluador.reset();
  hOpciones = Hash();
  VaciarEstado();
}

// Only the variable map depends on the connector; plans, evaluator state and accumulators are
// kept.
TContextoEjecucion& TContextoEjecucion::SetConectorDatos(std::shared_ptr<TConectorDatos> o) {
  oConectorDatos = std::move(o);
  InvalidarVariables();
  return *this;
}

// A null evaluator is accepted here; Create then returns null until one is set.
TContextoEjecucion& TContextoEjecucion::SetEvaluador(std::shared_ptr<TEvaluadorFormulas> o) {
  oEvaluador = std::move(o);
  // Plans belong to the evaluator that compiled them.
  hAccumulatorFormulaPlans = Hash();
  OpcionesOEvaluadorCambiados();
  return *this;
}

TContextoEjecucion& TContextoEjecucion::SetOpciones(const Value& hOpc) {
  hOpciones = HashOVacio(hOpc);
  OpcionesOEvaluadorCambiados();
  return *this;
}

// Shared by SetEvaluador and SetOpciones; the new options are pushed to the evaluator at once, not
// at the next Create.
void TContextoEjecucion::OpcionesOEvaluadorCambiados() {
  // The runtime plans are rebuilt by the next Create; the plan cache by
  // formula text and the header-change cache survive.
  aAccumulatorRuntimePlans = Array();
  aRanurasCondicion.clear();
  lEvaluatorStateSynchronized = false;
  if (oEvaluador) oEvaluador->SetOpciones(Value(hOpciones));
  InvalidarVariables();
}

// A non-hash becomes an empty frame, so every push adds exactly one frame and the matching pop
// removes it.
TContextoEjecucion& TContextoEjecucion::PushVariablesLocales(const Value& hVariables) {
  aVariablesLocales.Add(Value(HashOVacio(hVariables)));
  InvalidarVariables();
  return *this;
}

// Popping an empty stack does nothing, not even invalidate the variable map.
TContextoEjecucion& TContextoEjecucion::PopVariablesLocales() {
  if (!aVariablesLocales.Empty()) {
    aVariablesLocales.Erase(aVariablesLocales.Len() - 1);
    InvalidarVariables();
  }
  return *this;
}

// Values are truncated and clamped: page 2.9 gives 2, page 0 gives 1, a total of -3 gives 1, and a
// nil total means 1. Unlike the cursor setters, the new state is synchronized with the evaluator
// right away.
TContextoEjecucion& TContextoEjecucion::SetEstadoPagina(const Value& nPagina,
                                                        const Value& nTotal) {
  nPaginaActual = std::max(1L, EnteroDe(nPagina));
  nTotalPaginas = nTotal.IsNil() ? 1 : std::max(1L, EnteroDe(nTotal));
  lEvaluatorStateSynchronized = false;
  InvalidarVariables();
  SincronizarEstadoEvaluador();
  return *this;
}

// Index and total are clamped to at least 0 here, while -1 means no record; the record itself goes
// on the local frame stack, so PopRegistroDetalle must follow each push to keep the frames paired.
TContextoEjecucion& TContextoEjecucion::PushRegistroDetalle(const Value& hRegistro,
                                                            const Value& nIndice,
                                                            const Value& nTotal,
                                                            const Value& hAnterior,
                                                            const Value& hSiguiente) {
  nIndiceRegistro = std::max(0L, EnteroDe(nIndice));
  nTotalRegistros = std::max(0L, EnteroDe(nTotal));
  hRegistroAnterior = HashOVacio(hAnterior);
  hRegistroSiguiente = HashOVacio(hSiguiente);
  lEvaluatorStateSynchronized = false;
  PushVariablesLocales(hRegistro);
  SincronizarEstadoEvaluador();
  return *this;
}

// Resets the cursor to no record rather than to what it held before the matching push.
TContextoEjecucion& TContextoEjecucion::PopRegistroDetalle() {
  PopVariablesLocales();
  nIndiceRegistro = -1;
  nTotalRegistros = 0;
  hRegistroAnterior = Hash();
  hRegistroSiguiente = Hash();
  // The next evaluation pushes the state; leaving a record costs nothing.
  lEvaluatorStateSynchronized = false;
  return *this;
}

// Holds exactly the four keys SetCursorRegistro reads, so the pair saves and restores the cursor;
// the record's own frame is not part of it.
Hash TContextoEjecucion::GetCursorRegistro() const {
  Hash h;
  h.Reserve(4);
  h.Set("nIndiceRegistro", Value(static_cast<std::int64_t>(nIndiceRegistro)));
  h.Set("nTotalRegistros", Value(static_cast<std::int64_t>(nTotalRegistros)));
  h.Set("hRegistroAnterior", Value(hRegistroAnterior));
  h.Set("hRegistroSiguiente", Value(hRegistroSiguiente));
  return h;
}

// A non-numeric index means no record (-1) and a numeric one is clamped to at least -1, so the -1
// that GetCursorRegistro reports survives the round trip; e.g. -5 becomes -1 and a missing total
// becomes 0. The local frames are left alone.
TContextoEjecucion& TContextoEjecucion::SetCursorRegistro(const Value& hCursor) {
  const Value nIndice = HashGet(hCursor, "nIndiceRegistro");
  nIndiceRegistro = nIndice.IsNumber() ? std::max(-1L, EnteroDe(nIndice)) : -1;
  nTotalRegistros = std::max(0L, EnteroDe(HashGet(hCursor, "nTotalRegistros")));
  hRegistroAnterior = HashOVacio(HashGet(hCursor, "hRegistroAnterior"));
  hRegistroSiguiente = HashOVacio(HashGet(hCursor, "hRegistroSiguiente"));
  // The header-variable values follow the record index: the map is stale.
  lEvaluatorStateSynchronized = false;
  InvalidarVariables();
  return *this;
}

// Frames, accumulators, warnings and table states are untouched; only page, cursor and the
// consumed-record mark go back to their starting values.
void TContextoEjecucion::ResetEstadoEjecucion() {
  nPaginaActual = 1;
  nTotalPaginas = 1;
  nIndiceRegistro = -1;
  nTotalRegistros = 0;
  hRegistroAnterior = Hash();
  hRegistroSiguiente = Hash();
  lEvaluatorStateSynchronized = false;
  nUltimoRegistroConsumido = -1;
}

// ---- errors, warnings, discards

TContextoEjecucion& TContextoEjecucion::SetErrorCriticoComposicion(const Value& cError) {
  // Only the first non-blank error is kept, trimmed, and it is added once as a warning: setting "
  // " changes nothing, and setting "A" then "B" keeps "A" with a single warning.
  const std::string cTexto = ValorAString(cError);
  const std::string_view cRecortado = Trim(cTexto);
  if (cErrorCriticoComposicion.empty() && !cRecortado.empty()) {
    cErrorCriticoComposicion = std::string(cRecortado);
    AddAviso(Value(cErrorCriticoComposicion));
  }
  return *this;
}

bool TContextoEjecucion::HasErrorCriticoComposicion() const {
  return !cErrorCriticoComposicion.empty();
}

const std::string& TContextoEjecucion::GetErrorCriticoComposicion() const {
  return cErrorCriticoComposicion;
}

// Every layer counts as active; the object is not looked at.
bool TContextoEjecucion::CapaActiva(const Object*) const { return true; }

// The object is not inspected, so the entry carries blank id, tipo, nombre and condicion and only
// the caller's reason.
void TContextoEjecucion::DescartarObjeto(const Object*, const Value& cMotivo) {
  Hash h;
  h.Set("id", Value(""));
  h.Set("tipo", Value(""));
  h.Set("nombre", Value(""));
  h.Set("motivo", cMotivo);
  h.Set("condicion", Value(""));
  aDescartados.Add(Value(h));
}

void TContextoEjecucion::AddAviso(const Value& cAviso) { aAvisos.Add(cAviso); }

Array TContextoEjecucion::GetAvisos() const { return aAvisos; }
Array TContextoEjecucion::GetDescartados() const { return aDescartados; }
Hash TContextoEjecucion::GetOpciones() const { return hOpciones; }

// ---- mode and progress

std::string TContextoEjecucion::GetModoEjecucion() const {
  // Any mode that is absent or not text counts as "real"; EsModoDisenador needs the exact,
  // case-sensitive text "disenador".
  const Value* v = hOpciones.Find("modoEjecucion");
  if (v && v->IsText()) return v->AsText();
  return "real";
}

bool TContextoEjecucion::EsModoDisenador() const { return GetModoEjecucion() == "disenador"; }

bool TContextoEjecucion::TieneProgreso() const {
  // Only the logical true activates progress; a truthy number or text does not.
  const Value* v = hOpciones.Find("lProgressActive");
  return v && v->IsLogical() && v->AsLogical();
}

namespace {

// "Continue" unless the callable returned exactly the logical false.
bool LlamarProgreso(const Hash& hOpciones, std::string_view cClave, const Value& nArgumento) {
  // With no callable under the key the run continues; any result but the logical false (nil, a
  // number, true) also continues. The argument is passed as a one-element span.
  const Value* b = hOpciones.Find(cClave);
  if (!b || !b->IsCallable()) return true;
  const Value r = b->Call(std::span<const Value>(&nArgumento, 1));
  return !(r.IsLogical() && !r.AsLogical());
}

}  // namespace

// False only when the record callback asked to stop.
bool TContextoEjecucion::InformarRegistroExaminado(const Value& nRegistro) {
  return LlamarProgreso(hOpciones, "bProgressRecord", nRegistro);
}

bool TContextoEjecucion::InformarPaginaGenerada(const Value& nPaginas) {
  return LlamarProgreso(hOpciones, "bProgressPage", nPaginas);
}

// ---- small helpers shared by the other files

Hash TContextoEjecucion::HashOVacio(const Value& xValor) {
  const Hash* h = xValor.HashIf();
  return h ? *h : Hash();
}

// Non-numbers and NaN give 0; the double is kept within the range of a 64-bit integer before the
// cast, so 1e19 gives 9.2e18, while 3.7 gives 3 and -3.7 gives -3.
long TContextoEjecucion::EnteroDe(const Value& xValor) {
  if (!xValor.IsNumber()) return 0;
  const double d = xValor.Num();
  if (!(d == d)) return 0;  // NaN
  if (d >= 9.2e18) return static_cast<long>(9.2e18);
  if (d <= -9.2e18) return static_cast<long>(-9.2e18);
  return static_cast<long>(d);  // truncates toward zero
}

// Only an absent key yields nDefecto: a present key holding text gives 0, which callers such as
// Create then clamp.
long TContextoEjecucion::OpcionEntera(std::string_view cClave, long nDefecto) const {
  const Value* v = hOpciones.Find(cClave);
  return v ? EnteroDe(*v) : nDefecto;
}

// ---- dispatch by name

namespace {

// Missing arguments read as one shared nil, so each operation accepts fewer arguments than it
// uses.
const Value& Arg(std::span<const Value> args, std::size_t i) {
  static const Value kNil;
  return i < args.size() ? args[i] : kNil;
}

const Object* ObjetoDe(const Value& v) { return v.IsObject() ? v.AsObject().get() : nullptr; }
// A non-object gives null, and through the dynamic_pointer_cast in Send so does an object of
// another class, which clears the connector or evaluator.
ObjectRef ObjetoCompartido(const Value& v) { return v.IsObject() ? v.AsObject() : nullptr; }

// RespondsTo answers from this list alone, so a name handled by Send has to be listed here as
// well.
constexpr std::string_view kOperaciones[] = {
    "Create", "End", "SetConectorDatos", "SetEvaluador", "SetOpciones", "GetVariables", "GetData",
    "PushVariablesLocales", "PopVariablesLocales", "SetEstadoPagina", "PushRegistroDetalle",
    "PopRegistroDetalle", "GetCursorRegistro", "SetCursorRegistro",
    "ResetAcumuladores", "GetAcumuladores", "MarcarRegistroDetalleConsumido",
    "GetRegistrosDetalleConsumidosRuntime", "GetContinuacionTabla", "SetContinuacionTabla",
    "ClearContinuacionTabla", "GetContinuacionesTabla", "GetEstadoTabla", "SetEstadoTabla",
    "RestaurarAcumuladoresTabla", "GetEstadosTabla", "ResetAcumuladoresSeleccionados",
    "AcumularDetalle", "RestablecerAcumuladores", "EvaluarTexto", "EvaluarFormula", "EvaluarFormulaConEstado",
    "CompilarPlanFormula", "EvaluarPlanFormula", "EvaluarPlanFormulaConEstado", "CumpleCondicion",
    "CumpleCondicionConEstado", "EvaluarCondicion", "EvaluarCondicionConEstado",
    "SetErrorCriticoComposicion", "HasErrorCriticoComposicion", "GetErrorCriticoComposicion",
    "CapaActiva", "DescartarObjeto", "AddAviso", "GetAvisos", "GetDescartados", "GetOpciones",
    "GetModoEjecucion", "EsModoDisenador", "TieneProgreso", "InformarRegistroExaminado",
    "InformarPaginaGenerada", "EstadoComposicion", "EvaluarFormulaEnEstado"};

}  // namespace

// An exact, case-sensitive match against the listed names.
bool TContextoEjecucion::RespondsTo(std::string_view operation) const {
  return std::find(std::begin(kOperaciones), std::end(kOperaciones), operation) !=
         std::end(kOperaciones);
}

// Setters answer with the context itself for chaining, End, AddAviso and DescartarObjeto with nil,
// and getters with their value; an unknown name also gives nil, so only RespondsTo tells it apart.
Value TContextoEjecucion::Send(std::string_view op, std::span<const Value> args) {
  // A context that no shared_ptr owns answers with nil where it would give itself.
  auto self = [this]() {
    ObjectRef p = weak_from_this().lock();
    return p ? Value(std::move(p)) : Value();
  };
  // Table keys that are not text are turned into their text form by ValorAString before lookup.
  auto texto = [](const Value& v) { return v.IsText() ? v.AsText() : ValorAString(v); };
  // Nil tells the caller that a connector or evaluator was missing.
  if (op == "Create") return Create() ? self() : Value();
  if (op == "End") return End(), Value();
  if (op == "SetConectorDatos") {
    return SetConectorDatos(std::dynamic_pointer_cast<TConectorDatos>(ObjetoCompartido(Arg(args, 0)))),
           self();
  }
  if (op == "SetEvaluador") {
    return SetEvaluador(std::dynamic_pointer_cast<TEvaluadorFormulas>(ObjetoCompartido(Arg(args, 0)))),
           self();
  }
  if (op == "SetOpciones") return SetOpciones(Arg(args, 0)), self();
  if (op == "GetVariables") return Value(GetVariables());
  if (op == "GetData") return Value(GetData());
  if (op == "PushVariablesLocales") return PushVariablesLocales(Arg(args, 0)), self();
  if (op == "PopVariablesLocales") return PopVariablesLocales(), self();
  if (op == "SetEstadoPagina") return SetEstadoPagina(Arg(args, 0), Arg(args, 1)), self();
  if (op == "PushRegistroDetalle") {
    PushRegistroDetalle(Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4));
    return self();
  }
  if (op == "PopRegistroDetalle") return PopRegistroDetalle(), self();
  if (op == "GetCursorRegistro") return Value(GetCursorRegistro());
  if (op == "SetCursorRegistro") return SetCursorRegistro(Arg(args, 0)), self();
  if (op == "ResetAcumuladores") return ResetAcumuladores(), self();
  if (op == "GetAcumuladores") return Value(GetAcumuladores());
  if (op == "MarcarRegistroDetalleConsumido") return MarcarRegistroDetalleConsumido(Arg(args, 0)), self();
  if (op == "GetRegistrosDetalleConsumidosRuntime") {
    return Value(static_cast<std::int64_t>(GetRegistrosDetalleConsumidosRuntime()));
  }
  if (op == "GetContinuacionTabla") return Value(GetContinuacionTabla(texto(Arg(args, 0))));
  if (op == "SetContinuacionTabla") {
    return SetContinuacionTabla(texto(Arg(args, 0)), Arg(args, 1), Arg(args, 2)), self();
  }
  if (op == "ClearContinuacionTabla") return ClearContinuacionTabla(texto(Arg(args, 0))), self();
  if (op == "GetContinuacionesTabla") return Value(GetContinuacionesTabla());
  if (op == "GetEstadoTabla") return Value(GetEstadoTabla(texto(Arg(args, 0))));
  if (op == "SetEstadoTabla") return SetEstadoTabla(texto(Arg(args, 0)), Arg(args, 1)), self();
  if (op == "RestaurarAcumuladoresTabla") return Value(RestaurarAcumuladoresTabla(texto(Arg(args, 0))));
  if (op == "GetEstadosTabla") return Value(GetEstadosTabla());
  if (op == "ResetAcumuladoresSeleccionados") return ResetAcumuladoresSeleccionados(Arg(args, 0)), self();
  if (op == "AcumularDetalle") return AcumularDetalle(), self();
  if (op == "RestablecerAcumuladores") return RestablecerAcumuladores(Arg(args, 0)), self();
  if (op == "EvaluarTexto") return Value(EvaluarTexto(Arg(args, 0)));
  // These evaluation results are already values and pass through unwrapped.
  if (op == "EvaluarFormula") return EvaluarFormula(Arg(args, 0));
  if (op == "EvaluarFormulaConEstado") return Value(EvaluarFormulaConEstado(Arg(args, 0)));
  if (op == "CompilarPlanFormula") return CompilarPlanFormula(Arg(args, 0));
  if (op == "EvaluarPlanFormula") return EvaluarPlanFormula(Arg(args, 0), Arg(args, 1));
  if (op == "EvaluarPlanFormulaConEstado") {
    return Value(EvaluarPlanFormulaConEstado(Arg(args, 0), Arg(args, 1)));
  }
  if (op == "CumpleCondicion") return Value(CumpleCondicion(Arg(args, 0)));
  if (op == "CumpleCondicionConEstado") {
    return Value(CumpleCondicionConEstado(Arg(args, 0), Arg(args, 1)));
  }
  if (op == "EvaluarCondicion") return Value(EvaluarCondicion(Arg(args, 0)));
  if (op == "EvaluarCondicionConEstado") {
    return Value(EvaluarCondicionConEstado(Arg(args, 0), Arg(args, 1)));
  }
  if (op == "SetErrorCriticoComposicion") return SetErrorCriticoComposicion(Arg(args, 0)), self();
  if (op == "HasErrorCriticoComposicion") return Value(HasErrorCriticoComposicion());
  if (op == "GetErrorCriticoComposicion") return Value(GetErrorCriticoComposicion());
  if (op == "CapaActiva") return Value(CapaActiva(ObjetoDe(Arg(args, 0))));
  if (op == "DescartarObjeto") return DescartarObjeto(ObjetoDe(Arg(args, 0)), Arg(args, 1)), Value();
  if (op == "AddAviso") return AddAviso(Arg(args, 0)), Value();
  if (op == "GetAvisos") return Value(GetAvisos());
  if (op == "GetDescartados") return Value(GetDescartados());
  if (op == "GetOpciones") return Value(GetOpciones());
  if (op == "GetModoEjecucion") return Value(GetModoEjecucion());
  if (op == "EsModoDisenador") return Value(EsModoDisenador());
  if (op == "TieneProgreso") return Value(TieneProgreso());
  if (op == "InformarRegistroExaminado") return Value(InformarRegistroExaminado(Arg(args, 0)));
  if (op == "InformarPaginaGenerada") return Value(InformarPaginaGenerada(Arg(args, 0)));
  if (op == "EstadoComposicion") {
    // By name a formula comes as its text.
    if (const std::string* c = Arg(args, 0).TextIf()) return EstadoComposicion(LecturasFormula(*c));
    // Without a formula text the call takes the overload with no formula.
    return EstadoComposicion();
  }
  if (op == "EvaluarFormulaEnEstado") return EvaluarFormulaEnEstado(Arg(args, 0), Arg(args, 1));
  // Every name in kOperaciones is handled above, so only names outside it reach this nil.
  return Value();
}

}  // namespace zr
