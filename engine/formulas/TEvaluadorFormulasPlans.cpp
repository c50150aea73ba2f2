// TEvaluadorFormulasPlans.cpp - executable plans: compiling a formula once
// into a tree of value hashes, evaluating that tree, and the simple
// accumulator plans derived from it.
//
// Plans are ordinary hashes because other components keep and inspect them:
// the accumulators read "tipo", "condition", "true" and "false", add keys of
// their own to cached "if" nodes and key shared conditions by the expression
// text of a sub-plan. Every node is therefore built with "tipo" first and its
// other keys in one fixed order, so that the text of equal plans is equal.
#include <cstring>
#include <optional>
#include <vector>

#include "engine/formulas/NodoPlan.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

Hash NewNode(std::string_view tipo) {
  Hash node;
  node.Set("tipo", Value(tipo));
  return node;
}

Value ValueNode(Value valor) {
  Hash node = NewNode("value");
  node.Set("valor", std::move(valor));
  return Value(std::move(node));
}

// Plans handed back by callers are trusted to hold the keys of their kind;
// these accessors still keep a malformed plan from being read as another kind.
const Value& Field(const Hash& node, std::string_view key) {
  static const Value kNil;
  const Value* v = node.Find(key);
  return v ? *v : kNil;
}

const Array& AsArrayOrEmpty(const Value& v) {
  static const Array kEmpty;
  const Array* a = v.ArrayIf();
  return a ? *a : kEmpty;
}

const std::string& AsTextOrEmpty(const Value& v) {
  static const std::string kEmpty;
  const std::string* t = v.TextIf();
  return t ? *t : kEmpty;
}

const Array& ArrayField(const Hash& node, std::string_view key) { return AsArrayOrEmpty(Field(node, key)); }
const std::string& TextField(const Hash& node, std::string_view key) {
  return AsTextOrEmpty(Field(node, key));
}

bool IsOperandTag(const Value& v, double tag) { return v.IsNumber() && v.Num() == tag; }

}  // namespace

// ---------------------------------------------------------------- compiling

Value TEvaluadorFormulas::CompileFormulaPlan(const Value& xFormula) {
  // The key is the normalised text; a text that is already normalised (the
  // usual case) is looked up without a copy.
  if (const std::string* text = xFormula.TextIf()) return PlanEjecutable(SinParentesisExternos(Trim(*text)));
  const std::string text = ValorAString(xFormula);
  return PlanEjecutable(SinParentesisExternos(Trim(text)));
}

Value TEvaluadorFormulas::PlanEjecutable(std::string_view cKey) {
  if (!lPlanesEjecutables) return Value();
  if (const Value* cached = hExecutablePlanCache.Find(cKey)) return cached->IsHash() ? *cached : Value();
  NivelAnidado nivel(*this);
  if (nivel.Excedido()) return Value();
  const std::string cText(cKey);
  Value plan = BuildExecutablePlan(cText);
  // A text nested too deep is left uncached: the evaluation under way fails.
  if (nivel.Excedido()) return Value();
  GuardarEnCache(hExecutablePlanCache, nBytesClavesEjecutables, cText, plan.IsHash() ? plan : Value(false));
  return plan;
}

Value TEvaluadorFormulas::BuildExecutablePlan(const std::string& cText) {
  NivelAnidado nivel(*this);
  if (nivel.Excedido()) return Value();
  const Hash syntax = PlanFormula(cText);
  if (nivel.Excedido()) return Value();
  const std::string& tipo = TextField(syntax, "tipo");

  // Compiles every text of a list; nil as soon as one is not compilable.
  auto compileAll = [this](const Array& texts) -> Value {
    Array children;
    children.Reserve(texts.Len());
    for (const Value& part : texts) {
      Value child = part.IsText() ? BuildExecutablePlan(part.AsText()) : Value();
      if (!child.IsHash()) return Value();
      children.Add(std::move(child));
    }
    return Value(std::move(children));
  };
  auto listNode = [&compileAll](std::string_view kind, const Array& texts) -> Value {
    Value children = compileAll(texts);
    if (!children.IsArray()) return Value();
    Hash node = NewNode(kind);
    node.Set("children", std::move(children));
    return Value(std::move(node));
  };

  if (tipo == "literal") {
    // Literals hold no names, so an empty map gives their value.
    return ValueNode(ResolverArgumentoFuncion(cText, Hash()));
  }
  if (tipo == "argumento") {
    if (Trim(cText).empty()) return ValueNode(Value(""));
    if (Value truth = ValorBooleanoCondicion(cText); truth.IsLogical()) return ValueNode(truth);
    if (EsConstante(cText)) return ValueNode(ValorConstante(cText));
    if (IsIdentifier(cText)) {
      Hash node = NewNode("variable");
      node.Set("nombre", Value(cText));
      return Value(std::move(node));
    }
    // "@" references, partial literals and other atoms stay interpretive.
    return Value();
  }
  if (tipo == "comparacion") {
    Value left = BuildExecutablePlan(TextField(syntax, "left"));
    if (!left.IsHash()) return Value();
    Value right = BuildExecutablePlan(TextField(syntax, "right"));
    if (!right.IsHash()) return Value();
    Hash node = NewNode("comparison");
    node.Set("left", std::move(left));
    node.Set("operator", Field(syntax, "operator"));
    node.Set("right", std::move(right));
    return Value(std::move(node));
  }
  if (tipo == "not") {
    Value child = BuildExecutablePlan(TextField(syntax, "expresion"));
    if (!child.IsHash()) return Value();
    Hash node = NewNode("not");
    node.Set("child", std::move(child));
    return Value(std::move(node));
  }
  if (tipo == "or") return listNode("or", ArrayField(syntax, "partes"));
  if (tipo == "and") return listNode("and", ArrayField(syntax, "partes"));
  if (tipo == "suma") return listNode("sum", ArrayField(syntax, "partes"));
  if (tipo == "funcion") {
    const std::string& clave = TextField(syntax, "clave");
    const std::string& name = TextField(syntax, "funcion");
    const Array& arguments = ArrayField(syntax, "argumentos");
    if (clave == "IF" || clave == "IIF" || clave == "COND") {
      if (arguments.Len() != 3) return Value();
      Value branches = compileAll(arguments);
      if (!branches.IsArray()) return Value();
      const Array& b = branches.AsArray();
      Hash node = NewNode("if");
      node.Set("condition", b[0]);
      node.Set("true", b[1]);
      node.Set("false", b[2]);
      return Value(std::move(node));
    }
    if (EsFuncionInternaMotor(name)) {
      // Runtime functions evaluate their argument texts themselves, some
      // against another map, so the texts are kept as they are. The list is
      // a copy: the plan must not share state with the syntactic cache.
      Hash node = NewNode("engine_function");
      node.Set("name", Value(name));
      node.Set("arguments", Value(arguments.Clone()));
      return Value(std::move(node));
    }
    Array children;
    children.Reserve(arguments.Len());
    for (const Value& argument : arguments) {
      const std::string* text = argument.TextIf();
      if (!text) return Value();
      if (Trim(*text).empty()) {
        children.Add(ValueNode(Value("")));
        continue;
      }
      Value child = BuildExecutablePlan(*text);
      if (!child.IsHash()) return Value();
      children.Add(std::move(child));
    }
    Hash node = NewNode("function");
    node.Set("name", Value(name));
    node.Set("children", Value(std::move(children)));
    return Value(std::move(node));
  }
  // "aritmetica" and anything unknown: interpretive only.
  return Value();
}

// ---------------------------------------------------------------- evaluating

Value TEvaluadorFormulas::EvaluateFormulaPlan(const Value& hPlan, const Value& hVariables) {
  const Hash* plan = hPlan.HashIf();
  if (!plan) return Value();
  if (const Hash* map = hVariables.HashIf()) return EvaluateFormulaPlanInternal(*plan, *map);
  return EvaluateFormulaPlanInternal(*plan, Hash());
}

Value TEvaluadorFormulas::EvaluateFormulaPlanInternal(const Hash& hNode, const Hash& hVariables) {
  NivelAnidado nivel(*this);
  if (nivel.Excedido()) return nivel.Resultado(Value());
  const std::shared_ptr<const NodoPlan> nodo = NodoDePlan(hNode);
  std::optional<Value> scratch;
  const Value& result = EvaluarNodo(*nodo, hVariables, scratch);
  if (scratch && &result == &*scratch) return nivel.Resultado(std::move(*scratch));
  return nivel.Resultado(result);
}

// The typed node of a plan hash, read exactly as the node table says: a
// missing key reads as nil, a child that is no hash and an unknown "tipo" as
// a node whose value is nil.
NodoPlan TEvaluadorFormulas::ConvertirPlan(const Value& xNode) {
  using Tipo = NodoPlan::Tipo;
  NodoPlan nodo;
  const Hash* node = xNode.HashIf();
  if (!node) return nodo;
  const std::string& tipo = TextField(*node, "tipo");
  auto children = [&nodo, node](std::string_view key) {
    const Array& list = ArrayField(*node, key);
    nodo.hijos.reserve(list.Len());
    for (const Value& child : list) nodo.hijos.push_back(ConvertirPlan(child));
  };
  auto fixed = [&nodo, node](std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) nodo.hijos.push_back(ConvertirPlan(Field(*node, key)));
  };
  if (tipo == "value") {
    nodo.tipo = Tipo::Valor;
    nodo.valor = Field(*node, "valor");
  } else if (tipo == "variable") {
    nodo.tipo = Tipo::Variable;
    nodo.nombre = TextField(*node, "nombre");
  } else if (tipo == "comparison") {
    nodo.tipo = Tipo::Comparacion;
    nodo.operador = TextField(*node, "operator");
    fixed({"left", "right"});
  } else if (tipo == "not") {
    nodo.tipo = Tipo::Not;
    fixed({"child"});
  } else if (tipo == "and" || tipo == "or" || tipo == "sum") {
    nodo.tipo = tipo == "and" ? Tipo::And : tipo == "or" ? Tipo::Or : Tipo::Suma;
    children("children");
  } else if (tipo == "if") {
    nodo.tipo = Tipo::If;
    fixed({"condition", "true", "false"});
  } else if (tipo == "engine_function") {
    nodo.tipo = Tipo::Motor;
    nodo.nombre = TextField(*node, "name");
    // A plan without arguments keeps its own empty array, never a handle to
    // the shared empty one.
    if (const Array* a = Field(*node, "arguments").ArrayIf()) nodo.argumentos = *a;
  } else if (tipo == "function") {
    nodo.tipo = Tipo::Funcion;
    nodo.nombre = TextField(*node, "name");
    children("children");
  }
  return nodo;
}

// An error value is a non-empty text and so counts as true here, unlike in
// EvaluarCondicion: plans never turn a failed operand into "condicion no valida".
bool TEvaluadorFormulas::FormulaPlanTruthy(const Value& xValue) { return VerdadDeValor(xValue); }

// ---------------------------------------------------------------- simple accumulator plans

Value TEvaluadorFormulas::CompileSimpleAccumulatorPlan(const Value& hPlan) {
  const Hash* plan = hPlan.HashIf();
  if (!plan || TextField(*plan, "tipo") != "if") return Value();
  Value conditions = BuildSimpleAccumulatorConditions(Field(*plan, "condition"));
  if (!conditions.IsArray() || conditions.AsArray().Empty()) return Value();
  Value whenTrue = BuildSimpleAccumulatorOperand(Field(*plan, "true"));
  if (whenTrue.IsNil()) return Value();
  Value whenFalse = BuildSimpleAccumulatorOperand(Field(*plan, "false"));
  if (whenFalse.IsNil()) return Value();
  Array simple;
  simple.Add(std::move(conditions));
  simple.Add(std::move(whenTrue));
  simple.Add(std::move(whenFalse));
  return Value(std::move(simple));
}

Value TEvaluadorFormulas::BuildSimpleAccumulatorConditions(const Value& hNode) {
  const Hash* node = hNode.HashIf();
  if (!node) return Value();
  const std::string& tipo = TextField(*node, "tipo");
  if (tipo == "comparison") {
    const Value* op = node->Find("operator");
    if (!op || !op->IsText()) return Value();
    Value left = BuildSimpleAccumulatorOperand(Field(*node, "left"));
    if (left.IsNil()) return Value();
    Value right = BuildSimpleAccumulatorOperand(Field(*node, "right"));
    if (right.IsNil()) return Value();
    Array triple;
    triple.Add(std::move(left));
    triple.Add(*op);
    triple.Add(std::move(right));
    Array conditions;
    conditions.Add(Value(std::move(triple)));
    return Value(std::move(conditions));
  }
  if (tipo == "and") {
    Array conditions;
    for (const Value& child : ArrayField(*node, "children")) {
      Value part = BuildSimpleAccumulatorConditions(child);
      if (!part.IsArray() || part.AsArray().Empty()) return Value();
      for (const Value& triple : part.AsArray()) conditions.Add(triple);
    }
    if (conditions.Empty()) return Value();
    return Value(std::move(conditions));
  }
  return Value();
}

Value TEvaluadorFormulas::BuildSimpleAccumulatorOperand(const Value& hNode) {
  const Hash* node = hNode.HashIf();
  if (!node) return Value();
  const std::string& tipo = TextField(*node, "tipo");
  Array operand;
  if (tipo == "value") {
    operand.Add(Value(1));
    operand.Add(Field(*node, "valor"));
    return Value(std::move(operand));
  }
  if (tipo == "variable") {
    // Only qualified record fields: user variables and accumulators are
    // lazy formulas and need the full evaluator.
    std::string name = ValorAString(Field(*node, "nombre"));
    if (name.empty() || name.find('.') == std::string::npos) return Value();
    const std::string upper = Upper(name);
    if (StartsWith(upper, "VAR.") || StartsWith(upper, "SUM.")) return Value();
    operand.Add(Value(2));
    operand.Add(Value(std::move(name)));
    return Value(std::move(operand));
  }
  return Value();
}

Value TEvaluadorFormulas::EvaluateSimpleAccumulatorOperand(const Value& aOperand, const Hash& hVariables) {
  const Array* operand = aOperand.ArrayIf();
  if (!operand || operand->Len() < 2) return Value();
  const Value& tag = (*operand)[0];
  if (IsOperandTag(tag, 1)) return (*operand)[1];
  if (IsOperandTag(tag, 2)) {
    const std::string* name = (*operand)[1].TextIf();
    if (!name) return Value();
    if (const Value* value = hVariables.Find(*name)) return *value;
    return ValorVariable(*name, hVariables);
  }
  return Value();
}

bool TEvaluadorFormulas::EvaluateSimpleAccumulatorCondition(const Value& aPlan, const Value& hVariables) {
  const Array* plan = aPlan.ArrayIf();
  if (!plan || plan->Len() < 3) return false;
  const Array* conditions = (*plan)[0].ArrayIf();
  if (!conditions) return false;
  const Hash* given = hVariables.HashIf();
  const Hash map = given ? *given : Hash();
  for (const Value& entry : *conditions) {
    const Array* triple = entry.ArrayIf();
    if (!triple || triple->Len() < 3 || !(*triple)[1].IsText()) return false;
    const Value left = EvaluateSimpleAccumulatorOperand((*triple)[0], map);
    const Value right = EvaluateSimpleAccumulatorOperand((*triple)[2], map);
    if (!CompararValores(left, (*triple)[1].AsText(), right)) return false;
  }
  return true;
}

Value TEvaluadorFormulas::EvaluateSimpleAccumulatorValue(const Value& aPlan, bool lCondition,
                                                         const Value& hVariables) {
  const Array* plan = aPlan.ArrayIf();
  if (!plan || plan->Len() < 3) return Value();
  const Hash* given = hVariables.HashIf();
  return EvaluateSimpleAccumulatorOperand((*plan)[lCondition ? 1 : 2], given ? *given : Hash());
}

bool TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(const Value& aPlan) {
  const Array* plan = aPlan.ArrayIf();
  if (!plan || plan->Len() < 3) return false;
  const Array* operand = (*plan)[2].ArrayIf();
  return operand && operand->Len() >= 2 && IsOperandTag((*operand)[0], 1) && (*operand)[1].IsNumber() &&
         (*operand)[1].Num() == 0.0;
}

}  // namespace zr
