// TMotorEjecucion.cpp - one run: collaborators, composition into the item
// list, the run diagnostics, pagination, and the by-name dispatch. Labels are
// in TMotorEjecucionEtiquetas.cpp, the reflow in TMotorEjecucionFlujo.cpp.
#include "engine/run/TMotorEjecucion.h"

#include <array>
#include <utility>

#include "engine/run/TMotorComposicion.h"
#include "engine/run/TMotorPaginacion.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/run/ValoresMotor.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The twelve diagnostics keys; the table keys pair with the table's own.
constexpr std::array<std::string_view, 4> kFases = {"nSetupMs", "nCompositionMs", "nReflowMs",
                                                    "nPaginationMs"};
// Pairs a key of the engine's diagnostics (cMotor) with the key a table reports the same figure
// under (cTabla).
struct ClaveTabla {
  std::string_view cMotor;
  std::string_view cTabla;
};
// The eight table counters that SumarDiagnosticosTabla adds up over every table object. Together
// with the four phase times in kFases they make the twelve diagnostics keys.
constexpr std::array<ClaveTabla, 8> kClavesTabla = {{
    {"nTableSetupMs", "nSetupMs"},
    {"nTableRecordLoopMs", "nRecordLoopMs"},
    {"nTableFinishMs", "nFinishMs"},
    {"nTablePartitionMs", "nPartitionMs"},
    {"nTableRenderLinesMs", "nRenderLinesMs"},
    {"nTableCellContentMs", "nCellContentMs"},
    {"nTableAccumulateMs", "nAccumulateMs"},
    {"nTableRecordsExamined", "nRecordsExamined"},
}};

// Elapsed time between two MonotonicMillis readings as a number value. For example, 1200 and 1235
// give 35.
Value Milisegundos(std::int64_t nDesde, std::int64_t nHasta) {
  return Value::Num(static_cast<double>(nHasta - nDesde), 1);
}

}  // namespace

// Builds the engine inside a shared_ptr so that weak_from_this in Send can hand the same object
// back.
std::shared_ptr<TMotorEjecucion> TMotorEjecucion::New(const Value& oPlantilla_,
                                                      const Value& oConectorDatos_,
                                                      const Value& oComposicion_,
                                                      const Value& oPaginacion_,
                                                      const Value& oContextoEjecucion_) {
  auto o = std::make_shared<TMotorEjecucion>();
  o->Init(oPlantilla_, oConectorDatos_, oComposicion_, oPaginacion_, oContextoEjecucion_);
  return o;
}

TMotorEjecucion::TMotorEjecucion() = default;
TMotorEjecucion::~TMotorEjecucion() = default;

// Resets the diagnostics to their zeroed form, so GetPerformanceDiagnostics returns all twelve
// keys even before the first Ejecutar.
TMotorEjecucion& TMotorEjecucion::Init(const Value& oPlantilla_, const Value& oConectorDatos_,
                                       const Value& oComposicion_, const Value& oPaginacion_,
                                       const Value& oContextoEjecucion_) {
  oPlantilla = oPlantilla_;
  oConectorDatos = oConectorDatos_;
  oComposicion = oComposicion_;
  oPaginacion = oPaginacion_;
  oContextoEjecucion = oContextoEjecucion_;
  hPerformanceDiagnostics = DiagnosticosACero();
  return *this;
}

// Does no setup of its own. It returns this so that Send("Create") can answer with the engine
// itself.
TMotorEjecucion* TMotorEjecucion::Create() { return this; }

// The diagnostics become an empty Hash, not the zeroed one. After End they hold no keys until the
// next Init or Ejecutar.
void TMotorEjecucion::End() {
  oPlantilla = Value();
  oConectorDatos = Value();
  oComposicion = Value();
  oPaginacion = Value();
  oContextoEjecucion = Value();
  hPerformanceDiagnostics = Hash();
}

TMotorEjecucion& TMotorEjecucion::SetPlantilla(const Value& o) {
  oPlantilla = o;
  return *this;
}
TMotorEjecucion& TMotorEjecucion::SetConectorDatos(const Value& o) {
  oConectorDatos = o;
  return *this;
}
TMotorEjecucion& TMotorEjecucion::SetComposicion(const Value& o) {
  oComposicion = o;
  return *this;
}
TMotorEjecucion& TMotorEjecucion::SetPaginacion(const Value& o) {
  oPaginacion = o;
  return *this;
}
TMotorEjecucion& TMotorEjecucion::SetContextoEjecucion(const Value& o) {
  oContextoEjecucion = o;
  return *this;
}

// Returns a clone, so the caller's copy cannot change the engine's totals.
Hash TMotorEjecucion::GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

// Every key starts at zero. nRecordsExamined is an integer count, and every other key is a
// millisecond number.
Hash TMotorEjecucion::DiagnosticosACero() {
  Hash h;
  h.Reserve(kFases.size() + kClavesTabla.size());
  for (std::string_view k : kFases) h.Set(k, Value::Num(0.0, 1));
  for (const ClaveTabla& k : kClavesTabla)
    h.Set(k.cMotor, k.cTabla == "nRecordsExamined" ? Value(0) : Value::Num(0.0, 1));
  return h;
}

// ---------------------------------------------------------------- one run

Value TMotorEjecucion::Ejecutar() {
  // Each phase is timed from the end of the one before it, with t moving forward after every
  // phase.
  std::int64_t t = MonotonicMillis();
  // Reset before the label check, so a label run leaves every diagnostic at zero.
  hPerformanceDiagnostics = DiagnosticosACero();
  // Only a logical true from IsLabelDocument picks the label path. Nil or any other answer falls
  // through to the normal run.
  if (Responde(oPlantilla, "IsLabelDocument")) {
    const Value lEtiquetas = Pedir(oPlantilla, "IsLabelDocument");
    if (lEtiquetas.IsLogical() && lEtiquetas.AsLogical()) return EjecutarEtiquetas();
  }
  // A template that does not answer GetPagina gives an empty hash, and the pagination engine then
  // uses its own defaults for size and mode.
  const Value hPagina = Responde(oPlantilla, "GetPagina") ? Pedir(oPlantilla, "GetPagina") : Value(Hash());
  const Value aObjetos = Responde(oPlantilla, "GetObjetos") ? Pedir(oPlantilla, "GetObjetos") : Value(Array());
  std::int64_t tFase = MonotonicMillis();
  hPerformanceDiagnostics.Set("nSetupMs", Milisegundos(t, tFase));
  t = tFase;

  Array aLista;
  // When GetObjetos does not give an array, the list stays empty but still goes through the reflow
  // and pagination.
  if (const Array* a = aObjetos.ArrayIf()) {
    aLista.Reserve(a->Len());
    for (const Value& oObjeto : *a) {
      AgregarRenderizableCompuesto(aLista, oObjeto);
      // Adds this object's own table counters into the run totals. Objects that do not report
      // diagnostics are skipped.
      SumarDiagnosticosTabla(oObjeto);
    }
  }
  tFase = MonotonicMillis();
  hPerformanceDiagnostics.Set("nCompositionMs", Milisegundos(t, tFase));
  t = tFase;

  aLista = RecolocarFlujoTexto(aLista);
  tFase = MonotonicMillis();
  hPerformanceDiagnostics.Set("nReflowMs", Milisegundos(t, tFase));
  t = tFase;

  Value oDocumento;
  // When the collaborator is a TMotorPaginacion it is called directly. Otherwise Paginar is sent
  // by name, which gives nil if the collaborator does not answer it.
  if (auto* m = oPaginacion.IsObject() ? dynamic_cast<TMotorPaginacion*>(oPaginacion.AsObject().get())
                                       : nullptr) {
    oDocumento = Value(m->Paginar(hPagina, Value(aLista)));
  } else {
    const Value args[] = {hPagina, Value(aLista)};
    oDocumento = Pedir(oPaginacion, "Paginar", args);
  }
  hPerformanceDiagnostics.Set("nPaginationMs", Milisegundos(t, MonotonicMillis()));
  return oDocumento;
}

// The composition collaborator is called the same way as pagination: directly when it is a
// TMotorComposicion, by name otherwise.
void TMotorEjecucion::AgregarRenderizableCompuesto(Array& aLista, const Value& oObjeto) {
  Value r;
  if (auto* c = oComposicion.IsObject() ? dynamic_cast<TMotorComposicion*>(oComposicion.AsObject().get())
                                        : nullptr) {
    r = c->Componer(oObjeto, oContextoEjecucion);
  } else {
    const Value args[] = {oObjeto, oContextoEjecucion};
    r = Pedir(oComposicion, "Componer", args);
  }
  // A nil result means the object produced nothing. It is skipped with no warning.
  if (r.IsNil()) return;
  // A non-empty list of item hashes, such as the rows a table composes, is spread into the run
  // list in its own order.
  if (EsListaRenderizables(r)) {
    for (const Value& x : r.AsArray()) aLista.Add(x);
    return;
  }
  if (r.IsArray()) {
    // An empty list, or one holding something that is no item: nothing to
    // place, and the reflow and the pages take items only.
    Avisar(kAvisoListaNoValida);
    return;
  }
  // Any other value that is neither nil nor an array is appended as one item.
  aLista.Add(std::move(r));
}

// Every element must be a hash with a "tipo" key. For example, [{tipo:"texto"},{tipo:"linea"}]
// passes, while [] and [{x:1}] do not.
bool TMotorEjecucion::EsListaRenderizables(const Value& x) {
  const Array* a = x.ArrayIf();
  if (a == nullptr || a->Empty()) return false;
  for (const Value& e : *a) {
    const Hash* h = e.HashIf();
    if (h == nullptr || !h->Has("tipo")) return false;
  }
  return true;
}

// Sums each key the object reports into the matching run total. For example, two tables reporting
// nRecordsExamined 3 and 4 give a total of 7.
void TMotorEjecucion::SumarDiagnosticosTabla(const Value& oObjeto) {
  if (!Responde(oObjeto, "GetPerformanceDiagnostics")) return;
  const Value hTabla = Pedir(oObjeto, "GetPerformanceDiagnostics");
  const Hash* h = hTabla.HashIf();
  if (h == nullptr) return;
  for (const ClaveTabla& k : kClavesTabla) {
    const Value* v = h->Find(k.cTabla);
    if (v == nullptr) continue;
    // The key is always present here because Ejecutar resets the diagnostics to the full twelve
    // keys before composing.
    Value* total = hPerformanceDiagnostics.Find(k.cMotor);
    *total = Value(Number::Add(total->AsNumber(), ValueNumber(*v)));
  }
}

// ---------------------------------------------------------------- helpers

bool TMotorEjecucion::Responde(const Value& oObjeto, std::string_view cOperacion) {
  // Anything that is not an object answers no operation.
  return oObjeto.IsObject() && oObjeto.AsObject()->RespondsTo(cOperacion);
}

Value TMotorEjecucion::Pedir(const Value& oObjeto, std::string_view cOperacion,
                             std::span<const Value> aArgs) {
  // An operation the collaborator does not answer gives nil rather than an error. Callers treat
  // nil as "no answer".
  if (!Responde(oObjeto, cOperacion)) return Value();
  return oObjeto.AsObject()->Send(cOperacion, aArgs);
}

// When the context does not answer AddAviso, the warning is dropped silently.
void TMotorEjecucion::Avisar(std::string_view cAviso) {
  const Value args[] = {Value(cAviso)};
  Pedir(oContextoEjecucion, "AddAviso", args);
}

Value TMotorEjecucion::HGet(const Value& h, std::string_view key, const Value& def) {
  return zr::HGet(h, key, def);
}
std::string TMotorEjecucion::ValueString(const Value& x) { return ValueText(x); }
Number TMotorEjecucion::ValueNumber(const Value& x) { return motor::ValueNumber(x); }
std::int64_t TMotorEjecucion::ValueInt(const Value& x) { return motor::ValueInt(x); }

// ---------------------------------------------------------------- by name

bool TMotorEjecucion::RespondsTo(std::string_view op) const {
  // The ten names that Send has a branch for.
  static constexpr std::array<std::string_view, 10> kOps = {
      "Init",           "Create",          "End",           "SetPlantilla",
      "SetConectorDatos", "SetComposicion", "SetPaginacion", "SetContextoEjecucion",
      "Ejecutar",       "GetPerformanceDiagnostics"};
  for (std::string_view o : kOps)
    if (o == op) return true;
  return false;
}

Value TMotorEjecucion::Send(std::string_view op, std::span<const Value> args) {
  // Missing arguments read as nil. For example, Init sent with two arguments sets the other three
  // collaborators to nil.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : Value(); };
  // Gives the engine itself as a value. The lock yields an empty pointer when the engine is not
  // owned by a shared_ptr.
  auto self = [this] { return Value(weak_from_this().lock()); };
  if (op == "Ejecutar") return Ejecutar();
  if (op == "GetPerformanceDiagnostics") return Value(GetPerformanceDiagnostics());
  if (op == "Init") {
    Init(arg(0), arg(1), arg(2), arg(3), arg(4));
    return self();
  }
  if (op == "Create") return Create() != nullptr ? self() : Value();
  if (op == "End") {
    End();
    return Value();
  }
  // Each setter answers with the engine so calls can be chained. An unknown operation returns nil
  // before reaching that point.
  if (op == "SetPlantilla") SetPlantilla(arg(0));
  else if (op == "SetConectorDatos") SetConectorDatos(arg(0));
  else if (op == "SetComposicion") SetComposicion(arg(0));
  else if (op == "SetPaginacion") SetPaginacion(arg(0));
  else if (op == "SetContextoEjecucion") SetContextoEjecucion(arg(0));
  else return Value();
  return self();
}

}  // namespace zr
