// TEvaluadorFormulasNodos.cpp - evaluating typed plan nodes, and finding the
// node of a plan hash or of a formula text without looking the text up in
// the plan caches on every evaluation.
//
// A node gives exactly the value, and records exactly the errors, of the
// plan hash it was made from; an arithmetic node does what
// EvaluarOperacionAritmetica does with the same operand texts.
#include <vector>

#include "engine/formulas/NodoPlan.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

constexpr std::size_t kFormulasRecientes = 64;

// A cheap spread of the texts that recur record after record: their length
// and three of their bytes.
std::size_t Casilla(std::string_view text) {
  const std::size_t n = text.size();
  const auto byte = [&text](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(text[i])); };
  return (n * 131 + byte(0) * 7 + byte(n / 2) * 31 + byte(n - 1)) % kFormulasRecientes;
}

}  // namespace

// ---------------------------------------------------------------- finding nodes

std::shared_ptr<const NodoPlan> TEvaluadorFormulas::NodoDePlan(const Hash& hPlan) {
  if (const auto it = hNodosPorPlan.find(hPlan.Identity()); it != hNodosPorPlan.end()) return it->second.nodo;
  if (hNodosPorPlan.size() >= nMaxEntradasCache) hNodosPorPlan.clear();
  auto nodo = std::make_shared<const NodoPlan>(ConvertirPlan(Value(hPlan)));
  hNodosPorPlan.emplace(hPlan.Identity(), EntradaNodo{hPlan, nodo});
  return nodo;
}

std::shared_ptr<const NodoPlan> TEvaluadorFormulas::NodoDeFormula(std::string_view cText) {
  if (aFormulasRecientes.empty()) aFormulasRecientes.resize(kFormulasRecientes);
  const std::size_t casilla = Casilla(cText);
  if (const EntradaFormula& e = aFormulasRecientes[casilla]; e.lLlena && e.cTexto == cText) return e.nodo;

  // The executable plan comes from its cache, as on the interpretive path.
  std::shared_ptr<const NodoPlan> nodo;
  const Value plan = PlanEjecutable(cText);
  if (!cErrorAbandono.empty()) return nullptr;
  if (plan.IsHash()) {
    nodo = NodoDePlan(plan.AsHash());
  } else {
    const Hash syntax = PlanFormula(cText);
    if (!cErrorAbandono.empty()) return nullptr;
    const Value* tipo = syntax.Find("tipo");
    if (tipo && tipo->IsText() && tipo->AsText() == "aritmetica") {
      auto aritmetica = std::make_shared<NodoPlan>();
      if (!ConstruirAritmetica(syntax.Find("partes")->AsArray(), *aritmetica)) return nullptr;
      nodo = std::move(aritmetica);
    }
  }
  EntradaFormula& entrada = aFormulasRecientes[casilla];
  entrada.cTexto.assign(cText);
  entrada.lLlena = true;
  entrada.nodo = nodo;
  return nodo;
}

bool TEvaluadorFormulas::ConstruirNodoTexto(std::string_view cText, NodoPlan& nodo) {
  using Tipo = NodoPlan::Tipo;
  NivelAnidado nivel(*this);
  if (nivel.Excedido()) return false;
  if (cText.empty()) {
    nodo.tipo = Tipo::Valor;
    nodo.valor = Value("");
    return true;
  }
  const Value plan = PlanEjecutable(cText);
  if (nivel.Excedido()) return false;
  if (plan.IsHash()) {
    nodo = *NodoDePlan(plan.AsHash());  // a copy: the operand lives in its arithmetic node
    return true;
  }
  const Hash syntax = PlanFormula(cText);
  if (nivel.Excedido()) return false;
  const Value* tipo = syntax.Find("tipo");
  if (tipo && tipo->IsText() && tipo->AsText() == "aritmetica")
    return ConstruirAritmetica(syntax.Find("partes")->AsArray(), nodo);
  nodo.tipo = Tipo::Texto;
  nodo.nombre.assign(cText);
  return true;
}

bool TEvaluadorFormulas::ConstruirAritmetica(const Array& aPairs, NodoPlan& nodo) {
  nodo.tipo = NodoPlan::Tipo::Aritmetica;
  nodo.hijos.resize(aPairs.Len());
  for (std::size_t i = 0; i < aPairs.Len(); ++i) {
    const Array& pair = aPairs[i].AsArray();
    const std::string& text = pair[0].AsText();
    nodo.textos.push_back(text);
    nodo.operadores.push_back(pair[1].IsText() && !pair[1].AsText().empty() ? pair[1].AsText()[0] : '\0');
    if (!ConstruirNodoTexto(SinParentesisExternos(Trim(text)), nodo.hijos[i])) return false;
  }
  return true;
}

void TEvaluadorFormulas::OlvidarNodos() {
  hNodosPorPlan.clear();
  aFormulasRecientes.clear();
}

// ---------------------------------------------------------------- evaluating

const Value* TEvaluadorFormulas::BuscarVariable(const NodoPlan& nodo, const Hash& hVariables) {
  // Records of one layout hold a field at one place: it is checked there first.
  // The entries of a hash are contiguous, in insertion order.
  const auto begin = hVariables.begin();
  const std::size_t n = static_cast<std::size_t>(hVariables.end() - begin);
  if (n == 0) return HashFind(hVariables, nodo.nombre);
  const HashEntry* entries = &*begin;
  if (nodo.pista < n && entries[nodo.pista].first == nodo.nombre) return &entries[nodo.pista].second;
  const Value* value = HashFind(hVariables, nodo.nombre);
  if (value) {
    const auto* first = reinterpret_cast<const char*>(&entries[0].second);
    nodo.pista = static_cast<std::size_t>(reinterpret_cast<const char*>(value) - first) / sizeof(HashEntry);
  }
  return value;
}

// Evaluation hands values on by reference: a "value" node's own value and a
// plain field of the map are used where they stand (the plan and the map
// outlive the evaluation, which changes neither), anything computed goes to
// the caller's `scratch`, which is made only then. So a comparison or a plus
// of fields copies nothing.
const Value& TEvaluadorFormulas::EvaluarNodo(const NodoPlan& nodo, const Hash& hVariables,
                                             std::optional<Value>& scratch) {
  using Tipo = NodoPlan::Tipo;
  NivelAnidado nivel(*this);
  if (nivel.Excedido()) return scratch.emplace();

  switch (nodo.tipo) {
    case Tipo::Valor:
      return nodo.valor;

    case Tipo::Variable: {
      // An exact key, else one that matches ignoring case and blanks.
      const Value* value = BuscarVariable(nodo, hVariables);
      if (!value) return scratch.emplace(VariableNoEncontrada(nodo.nombre));
      if (!EsFormulaDeVariable(nodo.nombre, *value)) return *value;
      return scratch.emplace(ResolveVariableValue(nodo.nombre, *value, hVariables));
    }

    case Tipo::Comparacion: {
      std::optional<Value> leftScratch, rightScratch;
      const Value& left = EvaluarNodo(nodo.hijos[0], hVariables, leftScratch);
      const Value& right = EvaluarNodo(nodo.hijos[1], hVariables, rightScratch);
      return scratch.emplace(CompararValores(left, nodo.operador, right));
    }

    case Tipo::Not: {
      std::optional<Value> childScratch;
      return scratch.emplace(!FormulaPlanTruthy(EvaluarNodo(nodo.hijos[0], hVariables, childScratch)));
    }

    case Tipo::And:
    case Tipo::Or: {
      // "and" stops at the first operand that is false, "or" at the first that is true.
      const bool stopAt = nodo.tipo == Tipo::Or;
      for (const NodoPlan& child : nodo.hijos) {
        std::optional<Value> childScratch;
        if (FormulaPlanTruthy(EvaluarNodo(child, hVariables, childScratch)) == stopAt)
          return scratch.emplace(stopAt);
      }
      return scratch.emplace(!stopAt);
    }

    case Tipo::Suma: {
      // The operands of a plus are few: they are kept on the stack.
      const std::size_t count = nodo.hijos.size();
      constexpr std::size_t kOnStack = 8;
      std::optional<Value> scratches[kOnStack];
      const Value* operands[kOnStack];
      std::vector<std::optional<Value>> heapScratches;
      std::vector<const Value*> heapOperands;
      std::optional<Value>* into = scratches;
      const Value** values = operands;
      if (count > kOnStack) {
        heapScratches.resize(count);
        heapOperands.resize(count);
        into = heapScratches.data();
        values = heapOperands.data();
      }
      for (std::size_t i = 0; i < count; ++i) values[i] = &EvaluarNodo(nodo.hijos[i], hVariables, into[i]);
      return scratch.emplace(SumarValores(values, count));
    }

    case Tipo::If: {
      std::optional<Value> conditionScratch;
      const bool holds = FormulaPlanTruthy(EvaluarNodo(nodo.hijos[0], hVariables, conditionScratch));
      return EvaluarNodo(nodo.hijos[holds ? 1 : 2], hVariables, scratch);
    }

    case Tipo::Motor:
      return scratch.emplace(ResolverFuncionInternaMotor(nodo.nombre, nodo.argumentos, hVariables));

    case Tipo::Funcion: {
      Array values;
      values.Reserve(nodo.hijos.size());
      for (const NodoPlan& child : nodo.hijos) {
        std::optional<Value> childScratch;
        const Value& value = EvaluarNodo(child, hVariables, childScratch);
        values.Add(childScratch && &value == &*childScratch ? std::move(*childScratch) : value);
      }
      return scratch.emplace(EjecutarLibreria(nodo.nombre, values));
    }

    case Tipo::Aritmetica:
      return scratch.emplace(EvaluarAritmetica(nodo, hVariables));

    case Tipo::Texto:
      return scratch.emplace(EvaluarTextoNormalizado(nodo.nombre, hVariables));

    case Tipo::Nulo:
      break;
  }
  return scratch.emplace();
}

// EvaluarOperacionAritmetica over operands that are nodes already.
Value TEvaluadorFormulas::EvaluarAritmetica(const NodoPlan& nodo, const Hash& hVariables) {
  if (nodo.hijos.empty()) return Value();
  std::optional<Value> firstScratch;
  Value accumulator = EvaluarNodo(nodo.hijos[0], hVariables, firstScratch);
  for (std::size_t i = 1; i < nodo.hijos.size(); ++i) {
    const char op = nodo.operadores[i];
    std::optional<Value> operandScratch;
    const Value& v = EvaluarNodo(nodo.hijos[i], hVariables, operandScratch);
    const bool bothNumeric = EsNumerico(accumulator) && EsNumerico(v);
    if (op == '-' && !bothNumeric) {
      Value days = oFuncFormulas ? oFuncFormulas->DateDifference(accumulator, v) : Value();
      if (!EsNumerico(days)) return ErrorValue("[Expresion no valida: " + nodo.textos[i] + "]");
      accumulator = days;
      continue;
    }
    if (!bothNumeric) return ErrorValue("[Expresion no valida: " + nodo.textos[i] + "]");
    // Operands pass through their text forms, so an intermediate result keeps
    // only the decimals its text form shows.
    const Number a = NumeroPorTexto(accumulator);
    const Number b = NumeroPorTexto(v);
    if (op == '-')
      accumulator = Value(Number::Subtract(a, b));
    else if (op == '*')
      accumulator = Value(Number::Multiply(a, b));
    else
      accumulator = Value(Number::Divide(a, b));
  }
  if (accumulator.IsNumber()) return NumeroResultado(accumulator.AsNumber());
  return accumulator;
}

}  // namespace zr
