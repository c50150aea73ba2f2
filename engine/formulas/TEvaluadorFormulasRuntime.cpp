// TEvaluadorFormulasRuntime.cpp - the report-runtime functions: page numbers,
// the record cursor, neighbouring records, pagination keys, AskString
// answers, the project's location, running totals and group changes.
//
// They are answered from the execution state (hEstadoEjecucion) and the
// runtime options (hOpciones) rather than by the function library, and they
// receive their argument texts unevaluated: several evaluate them against a
// map of their own (a record laid over the variables). Missing or malformed
// state falls back to the defaults; none of them makes an error value itself.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/GroupValue.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

constexpr std::array<std::string_view, 17> kEngineFunctions = {
    "PAGE",       "PAGES",     "TOTALPAGES",   "LASTPAGE",      "PAGEBY",      "TOTALPAGESBY",
    "LASTPAGEBY", "ASKSTRING", "PROJECTPATH",  "SUM",           "PREVIOUS",    "NEXT",
    "RECNO",      "RECCOUNT",  "GROUPCHANGED", "ISFIRSTRECORD", "ISLASTRECORD"};

// The whole part of a number, clamped so that absurd state values cannot
// overflow the integer; anything that is no number gives the fallback.
std::int64_t WholePart(const Value& v, std::int64_t fallback) {
  if (!v.IsNumber()) return fallback;
  const double d = v.Num();
  if (!(d == d)) return fallback;  // NaN
  if (d >= 1e15) return static_cast<std::int64_t>(1e15);
  if (d <= -1e15) return static_cast<std::int64_t>(-1e15);
  return static_cast<std::int64_t>(d);
}

bool IsTrue(const Value& v) { return v.IsLogical() && v.AsLogical(); }

// The argument text at a 1-based position, or the empty text.
std::string ArgumentText(const Array& args, std::size_t position) {
  if (position == 0 || position > args.Len()) return std::string();
  const Value& v = args[position - 1];
  return v.IsText() ? v.AsText() : std::string();
}

// A shallow copy: the entries are shared, the hash is new.
Hash ShallowCopy(const Hash& source) {
  Hash copy;
  copy.Reserve(source.Len() + 16);
  for (const auto& [key, value] : source) copy.Set(key, value);
  return copy;
}

bool SameKeySequence(const Hash& a, const Hash& b) {
  if (a.Len() != b.Len()) return false;
  for (std::size_t i = 0; i < a.Len(); ++i)
    if (a.KeyAt(i) != b.KeyAt(i)) return false;
  return true;
}

}  // namespace

Hash TEvaluadorFormulas::EstadoEjecucionPorDefecto() {
  Hash h;
  h.Set("nPaginaActual", Value(1));
  h.Set("nTotalPaginas", Value(1));
  h.Set("lTotalPaginasConocido", Value(true));
  h.Set("lLastPageDisponible", Value(true));
  h.Set("nIndiceRegistro", Value(-1));
  h.Set("nTotalRegistros", Value(0));
  h.Set("hRegistroAnterior", Value(Hash()));
  h.Set("hRegistroSiguiente", Value(Hash()));
  h.Set("hPaginacionPorClave", Value(Hash()));
  return h;
}

bool TEvaluadorFormulas::EsFuncionInternaMotor(std::string_view cName) {
  const std::string name = Upper(Trim(cName));
  return std::find(kEngineFunctions.begin(), kEngineFunctions.end(), name) != kEngineFunctions.end();
}

Value TEvaluadorFormulas::ResolverFuncionInternaMotor(const std::string& cName, const Array& aArgumentos,
                                                      const Hash& hVariables) {
  const std::string name = Upper(Trim(cName));
  // The state is read as each function needs it.
  auto recordIndex = [this] {
    return WholePart(HashGet(hEstadoEjecucion, "nIndiceRegistro", Value(-1)), -1);
  };
  auto isLastRecord = [&] {
    const std::int64_t i = recordIndex();
    const std::int64_t n = WholePart(HashGet(hEstadoEjecucion, "nTotalRegistros", Value(0)), 0);
    return i >= 0 && n > 0 && i == n - 1;
  };
  auto page = [this] {
    return std::max<std::int64_t>(1, WholePart(HashGet(hEstadoEjecucion, "nPaginaActual"), 1));
  };
  auto pages = [this] {
    return std::max<std::int64_t>(1, WholePart(HashGet(hEstadoEjecucion, "nTotalPaginas"), 1));
  };

  if (name == "PAGE") return Value(page());
  if (name == "PAGES" || name == "TOTALPAGES") return Value(pages());
  if (name == "LASTPAGE") {
    if (!IsTrue(HashGet(hEstadoEjecucion, "lLastPageDisponible", Value(true)))) return Value(false);
    if (!IsTrue(HashGet(hEstadoEjecucion, "lTotalPaginasConocido", Value(true))))
      return Value(isLastRecord());
    return Value(page() >= pages());
  }
  if (name == "RECNO") {
    const std::int64_t i = recordIndex();
    return Value(i >= 0 ? i + 1 : std::int64_t{0});
  }
  if (name == "RECCOUNT")
    return Value(
        std::max<std::int64_t>(0, WholePart(HashGet(hEstadoEjecucion, "nTotalRegistros", Value(0)), 0)));
  if (name == "ISFIRSTRECORD") return Value(recordIndex() == 0);
  if (name == "ISLASTRECORD") return Value(isLastRecord());

  const std::string first = ArgumentText(aArgumentos, 1);
  if (name == "PAGEBY") return PageBy(first, hVariables);
  if (name == "TOTALPAGESBY") return TotalPagesBy(first, hVariables);
  if (name == "LASTPAGEBY") {
    // Both steps read the pages of one key: the argument is resolved once,
    // so that nested calls cost linear time.
    const Array pages = PaginasPorClave(ResolverClavePaginacion(first, hVariables));
    return Value(PaginaEnClave(pages) >= std::max<std::int64_t>(1, static_cast<std::int64_t>(pages.Len())));
  }
  if (name == "ASKSTRING") return AskString(aArgumentos, hVariables);
  if (name == "PROJECTPATH") return ProjectPath(aArgumentos, hVariables);
  if (name == "SUM" || name == "GROUPCHANGED") {
    // Each evaluates its argument once per record, or twice: nested inside
    // one another the cost multiplies, so the nesting is bounded.
    if (nFuncionesRegistroAnidadas >= kMaxFuncionesRegistroAnidadas)
      return Abandonar("[Funcion anidada en exceso: " + name + "]");
    ++nFuncionesRegistroAnidadas;
    Value result = name == "SUM" ? Sum(first, hVariables)
                                 : Value(GroupChanged(first, hVariables, static_cast<long>(recordIndex())));
    --nFuncionesRegistroAnidadas;
    return result;
  }
  if (name == "PREVIOUS")
    return EvaluarExpresionRegistroRelativo(first, hVariables,
                                            HashGet(hEstadoEjecucion, "hRegistroAnterior"));
  if (name == "NEXT")
    return EvaluarExpresionRegistroRelativo(first, hVariables,
                                            HashGet(hEstadoEjecucion, "hRegistroSiguiente"));
  return Value();
}

// ---------------------------------------------------------------- pages by key

Value TEvaluadorFormulas::PageBy(const std::string& cExpresion, const Hash& hVariables) {
  return Value(PaginaEnClave(PaginasPorClave(ResolverClavePaginacion(cExpresion, hVariables))));
}

std::int64_t TEvaluadorFormulas::PaginaEnClave(const Array& aPaginas) const {
  const double current = static_cast<double>(
      std::max<std::int64_t>(1, WholePart(HashGet(hEstadoEjecucion, "nPaginaActual"), 1)));
  for (std::size_t k = 0; k < aPaginas.Len(); ++k)
    if (aPaginas[k].Num() == current) return static_cast<std::int64_t>(k + 1);
  return 1;
}

Value TEvaluadorFormulas::TotalPagesBy(const std::string& cExpresion, const Hash& hVariables) {
  const Array pages = PaginasPorClave(ResolverClavePaginacion(cExpresion, hVariables));
  return Value(std::max<std::int64_t>(1, static_cast<std::int64_t>(pages.Len())));
}

std::string TEvaluadorFormulas::ResolverClavePaginacion(const std::string& cExpresion,
                                                        const Hash& hVariables) {
  const std::string_view expression = Trim(cExpresion);
  if (expression.empty()) return std::string();
  Value v = EvaluarFormula(Value(expression), Value(hVariables));

  // A bare user-variable name written without its prefix still names a key.
  static constexpr std::string_view kNotFound = "[Variable no encontrada: ";
  if (const std::string* t = v.TextIf();
      t && t->size() > kNotFound.size() && StartsWith(*t, kNotFound) && t->back() == ']') {
    const std::string name = "VAR." + t->substr(kNotFound.size(), t->size() - kNotFound.size() - 1);
    if (HashHasKey(hVariables, name)) v = ValorVariable(name, hVariables);
  }

  if (v.IsLogical()) return v.AsLogical() ? "true" : "false";
  if (v.IsNil()) return std::string();
  return ValorAString(v);
}

Array TEvaluadorFormulas::PaginasPorClave(const std::string& cClave) {
  const Value byKey = HashGet(hEstadoEjecucion, "hPaginacionPorClave");
  if (!HashHasKey(byKey, cClave)) return Array();
  Value entry = HashGet(byKey, cClave);
  if (const Hash* h = entry.HashIf(); h && h->Has("aPaginas")) entry = h->Get("aPaginas");
  const Array* list = entry.ArrayIf();
  if (!list) return Array();

  std::vector<std::int64_t> pages;
  for (const Value& element : *list) {
    const std::int64_t page = WholePart(element, 0);
    if (page > 0 && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  std::sort(pages.begin(), pages.end());
  Array result;
  result.Reserve(pages.size());
  for (std::int64_t page : pages) result.Add(Value(page));
  return result;
}

// ---------------------------------------------------------------- AskString and project path

Value TEvaluadorFormulas::AskString(const Array& aArgumentos, const Hash& hVariables) {
  auto evaluateArgument = [&](std::size_t position, std::string_view missing) {
    const std::string text =
        position <= aArgumentos.Len() ? ArgumentText(aArgumentos, position) : std::string(missing);
    return EvaluarFormula(Value(text), Value(hVariables));
  };
  const std::string prompt = ValorAString(evaluateArgument(1, "''"));
  std::string answer = ValorAString(evaluateArgument(3, "''"));
  std::int64_t maximum = 0;
  if (const Value limit = evaluateArgument(4, "0"); EsNumerico(limit))
    maximum = std::max<std::int64_t>(0, WholePart(Value(NumeroPorTexto(limit)), 0));

  const Value answers = HashGet(hOpciones, "hAskStringValues");
  if (HashHasKey(answers, prompt)) answer = ValorAString(HashGet(answers, prompt));

  // The cut counts bytes, as the answer's field width does.
  if (maximum > 0 && static_cast<std::uint64_t>(maximum) < answer.size())
    answer.resize(static_cast<std::size_t>(maximum));
  return Value(std::move(answer));
}

Value TEvaluadorFormulas::ProjectPath(const Array& aArgumentos, const Hash& hVariables) {
  const std::string filePath(Trim(ValorAString(HashGet(hOpciones, "cProjectFilePath", Value("")))));
  std::string folder(Trim(ValorAString(HashGet(hOpciones, "cProjectPath", Value("")))));
  const std::string fileName(Trim(ValorAString(HashGet(hOpciones, "cProjectFileName", Value("")))));

  bool withFile = false;
  if (const std::string first = ArgumentText(aArgumentos, 1); !Trim(first).empty()) {
    const Value flag = EvaluarFormula(Value(first), Value(hVariables));
    withFile = flag.IsLogical() ? flag.AsLogical() : IsTrue(ValorBooleanoCondicion(ValorAString(flag)));
  }

  if (folder.empty() && !filePath.empty()) {
    const std::size_t cut = filePath.find_last_of("\\/");
    folder = cut == std::string::npos ? std::string() : filePath.substr(0, cut + 1);
  }
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (!folder.empty()) folder.push_back(kPathSeparator);

  if (!withFile) return Value(std::move(folder));
  if (!filePath.empty()) return Value(filePath);
  if (fileName.empty()) return Value(std::move(folder));
  return Value(folder + fileName);
}

// ---------------------------------------------------------------- records

Value TEvaluadorFormulas::Sum(const std::string& cExpresion, const Hash& hVariables) {
  const std::string expression(Trim(cExpresion));
  if (expression.empty()) return Value(0);
  const Value formula(expression);

  const Value records = HashGet(hOpciones, "aRegistrosDetalleRuntime");
  const Array* list = records.ArrayIf();
  if (!list || list->Empty()) {
    const Value v = EvaluarFormula(formula, Value(hVariables));
    return EsNumerico(v) ? Value(NumeroPorTexto(v)) : Value(0);
  }

  const std::int64_t i = WholePart(HashGet(hEstadoEjecucion, "nIndiceRegistro", Value(-1)), -1);
  const std::size_t last = i >= 0 ? std::min(static_cast<std::size_t>(i) + 1, list->Len()) : list->Len();

  // Each record is evaluated against the map with the record's fields laid
  // over it by exact key. Records usually share one field layout, so one
  // working copy serves a run of records with the same key sequence: every
  // field is overwritten, which leaves it equal to a fresh copy.
  // The expression is compiled once; evaluating its plan directly is what
  // EvaluarFormula would do for every record.
  const Value plan = CompileFormulaPlan(formula);
  Number total{0.0, 0};
  Hash working;
  const Hash* previous = nullptr;
  for (std::size_t k = 0; k < last; ++k) {
    const Hash* record = (*list)[k].HashIf();
    if (!record) continue;
    if (!previous || !SameKeySequence(*record, *previous)) working = ShallowCopy(hVariables);
    for (const auto& [key, value] : *record) working.Set(key, value);
    previous = record;
    const Value v = plan.IsHash() ? EvaluateFormulaPlanInternal(plan.AsHash(), working)
                                  : EvaluarFormulaEn(formula, working);
    if (EsNumerico(v)) total = Number::Add(total, NumeroPorTexto(v));
  }
  return NumeroResultado(total);
}

Value TEvaluadorFormulas::EvaluarExpresionRegistroRelativo(const std::string& cExpresion,
                                                           const Hash& hVariables, const Value& hRegistro) {
  const std::string_view expression = Trim(cExpresion);
  const Hash* record = hRegistro.HashIf();
  if (expression.empty() || !record || record->Empty()) return Value();
  return EvaluarFormula(Value(expression), Value(HashMergeVariables(Value(hVariables), hRegistro)));
}

bool TEvaluadorFormulas::GroupChanged(const std::string& cExpresion, const Hash& hVariables, long nIndice) {
  const std::string_view expression = Trim(cExpresion);
  if (expression.empty()) return false;
  if (nIndice <= 0) return true;
  const Value previous = HashGet(hEstadoEjecucion, "hRegistroAnterior");
  const Hash* record = previous.HashIf();
  if (!record || record->Empty()) return true;
  const Value formula(expression);
  const Value current = EvaluarFormula(formula, Value(hVariables));
  const Value before = EvaluarFormula(formula, Value(HashMergeVariables(Value(hVariables), previous)));
  return !SameGroupValue(current, before);
}

}  // namespace zr
