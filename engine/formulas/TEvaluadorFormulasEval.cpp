// TEvaluadorFormulasEval.cpp - interpretive evaluation of syntactic plans:
// atoms, variables and their lazy formulas, plus, arithmetic, IIF, library
// calls and conditions.
#include "engine/formulas/TEvaluadorFormulas.h"

#include <cmath>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

// A whole result carries no decimals.
Value NumberResult(Number n) {
  if (std::isfinite(n.value) && n.value == std::trunc(n.value)) return Value(Number::IntPart(n));
  return Value(n);
}

bool IsLibraryFailure(const Value& r) {
  const std::string* t = r.TextIf();
  if (!t || t->size() < 10 || t->back() != ']') return false;
  return Lower(std::string_view(*t).substr(0, 9)) == "[funcion ";
}

}  // namespace

// ---------------------------------------------------------------- entry points

Value TEvaluadorFormulas::Evaluar(const Value& xFormula, const Value& hVariables) {
  ResetLastError();
  return EvaluarFormula(xFormula, hVariables);
}

Value TEvaluadorFormulas::EvaluarFormula(const Value& xFormula, const Value& hVariables) {
  const Hash map = hVariables.IsHash() ? hVariables.AsHash() : Hash();
  if (const std::string* text = xFormula.TextIf())
    return EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(*text)), map);
  return EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(ValorAString(xFormula))), map);
}

std::string TEvaluadorFormulas::ResolverTexto(const Value& xFormula, const Value& hVariables) {
  return ValorATexto(EvaluarFormula(xFormula, hVariables));
}

std::string TEvaluadorFormulas::EvaluarTexto(const Value& xFormula, const Value& hVariables) {
  return ResolverTexto(xFormula, hVariables);
}

Value TEvaluadorFormulas::EvaluarTextoNormalizado(const std::string& cText, const Hash& hVariables) {
  if (cText.empty()) return Value("");

  const Value executable = CompileFormulaPlan(Value(cText));
  if (executable.IsHash()) return EvaluateFormulaPlan(executable, Value(hVariables));

  const Hash plan = PlanFormula(cText);
  const std::string& tipo = plan.Find("tipo")->AsText();
  auto texts = [&plan](std::string_view key) -> const Array& {
    return plan.Find(key)->AsArray();
  };
  auto evaluate = [this, &hVariables](const Value& part) {
    return EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(part.AsText())), hVariables);
  };

  if (tipo == "literal" || tipo == "argumento") return ResolverArgumentoFuncion(cText, hVariables);
  if (tipo == "not")
    return Value(EvaluarCondicionInterna(*plan.Find("expresion"), hVariables) != Condicion::Visible);
  if (tipo == "or") {
    for (const Value& part : texts("partes"))
      if (EvaluarCondicionInterna(part, hVariables) == Condicion::Visible) return Value(true);
    return Value(false);
  }
  if (tipo == "and") {
    for (const Value& part : texts("partes"))
      if (EvaluarCondicionInterna(part, hVariables) != Condicion::Visible) return Value(false);
    return Value(true);
  }
  if (tipo == "comparacion") {
    const Value left = evaluate(*plan.Find("left"));
    const Value right = evaluate(*plan.Find("right"));
    return Value(CompararValores(left, plan.Find("operator")->AsText(), right));
  }
  if (tipo == "suma") return EvaluarSuma(texts("partes"), hVariables);
  if (tipo == "aritmetica") return EvaluarOperacionAritmetica(texts("partes"), hVariables);
  if (tipo == "funcion") {
    const std::string& clave = plan.Find("clave")->AsText();
    const std::string& nombre = plan.Find("funcion")->AsText();
    const Array& argumentos = texts("argumentos");
    if (clave == "IIF") return ResolverIIf(cText, argumentos, hVariables);
    if (clave == "IF" || clave == "COND") return ResolverIf(cText, argumentos, hVariables);
    if (EsFuncionInternaMotor(nombre))
      return ResolverFuncionInternaMotor(nombre, argumentos, hVariables);
    return EvaluarLlamadaLibreria(nombre, argumentos, hVariables);
  }
  return Value();
}

// ---------------------------------------------------------------- atoms and variables

Value TEvaluadorFormulas::ResolverArgumentoFuncion(std::string_view cTextIn, const Hash& hVariables) {
  const std::string text = QuitarParentesisExternos(Trim(cTextIn));
  if (text.empty()) return Value("");

  const char first = text.front();
  if ((first == '"' || first == '\'') && text.back() == first) {
    // A one-byte text is both its first and its last byte: its body is empty.
    const std::string_view body =
        text.size() >= 2 ? std::string_view(text).substr(1, text.size() - 2) : std::string_view();
    return Value(ZRBRIUNESCAPEFORMULALITERAL(body, std::string_view(&text.front(), 1)));
  }
  if (EsNumerico(Value(text))) {
    const Number n = TextToNumber(text);
    if (text.find('.') != std::string::npos) return Value(n);
    return Value(Number::IntPart(n));
  }
  if (Value truth = ValorBooleanoCondicion(text); truth.IsLogical()) return truth;
  if (EsConstante(text)) return ValorConstante(text);
  if (const Value* exact = hVariables.Find(text)) return ResolveVariableValue(text, *exact, hVariables);
  if (HashHasKey(hVariables, text)) return ValorVariable(text, hVariables);
  if (text.size() >= 2 && first == '@') {
    const std::string_view rest = std::string_view(text).substr(1);
    std::string name = "VAR.";
    name.append(rest);
    if (HashHasKey(hVariables, name)) return ValorVariable(name, hVariables);
    name.replace(0, 4, "SUM.");
    if (HashHasKey(hVariables, name)) return ValorVariable(name, hVariables);
  }
  if (IsIdentifier(text)) return VariableNoEncontrada(text);
  return ErrorValue("[Expresion no valida: " + text + "]");
}

Value TEvaluadorFormulas::ValorVariable(const std::string& cName, const Hash& hVariables) {
  return ResolveVariableValue(cName, HashGet(hVariables, cName, Value()), hVariables);
}

Value TEvaluadorFormulas::ResolveVariableValue(const std::string& cName, const Value& xValue,
                                               const Hash& hVariables) {
  if (!xValue.IsText() || !(StartsWith(cName, "VAR.") || StartsWith(cName, "SUM.")))
    return xValue;
  if (const Value* cached = hResolvedVariableCache.Find(cName)) {
    // A variable whose evaluation failed fails again at every use.
    if (const Value* error = hResolvedVariableErrors.Find(cName)) cLastError = error->AsText();
    return *cached;
  }
  const std::string formula = QuitarParentesisExternos(Trim(xValue.AsText()));
  if (formula.empty()) return Value("");
  if (HashHasKey(hVariablesResolviendo, cName)) {
    if (Value detect = HashGet(hOpciones, "detectarCircularidad", Value(false));
        detect.IsLogical() && detect.AsLogical())
      return Value("[Referencia circular: " + cName + "]");
    return xValue;
  }

  // The last error is set aside so that an error made by this variable's own
  // evaluation can be told apart and kept with its value.
  std::string previousError = std::move(cLastError);
  cLastError.clear();
  hVariablesResolviendo.Set(cName, Value(true));
  Value result = EvaluarTextoNormalizado(formula, hVariables);
  hVariablesResolviendo.Del(cName);
  hResolvedVariableCache.Set(cName, result);
  if (!cLastError.empty())
    hResolvedVariableErrors.Set(cName, Value(cLastError));
  else
    cLastError = std::move(previousError);
  return result;
}

// ---------------------------------------------------------------- operators

Value TEvaluadorFormulas::EvaluarSuma(const Array& aPartes, const Hash& hVariables) {
  ArrayVec values;
  values.reserve(aPartes.Len());
  bool allNumbers = true;
  for (const Value& part : aPartes) {
    values.push_back(EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(part.AsText())), hVariables));
    allNumbers = allNumbers && values.back().IsNumber();
  }
  if (allNumbers) {
    Number total{0.0, 0};
    for (const Value& v : values) total = Number::Add(total, TextToNumber(ValorAString(v)));
    return NumberResult(total);
  }
  std::string joined;
  for (const Value& v : values) joined += ValorATexto(v);
  return Value(std::move(joined));
}

Value TEvaluadorFormulas::EvaluarOperacionAritmetica(const Array& aPairs, const Hash& hVariables) {
  if (aPairs.Empty()) return Value();
  auto operand = [this, &hVariables](const Value& pair) {
    return EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(pair.AsArray()[0].AsText())),
                                   hVariables);
  };
  Value accumulator = operand(aPairs[0]);
  for (std::size_t i = 1; i < aPairs.Len(); ++i) {
    const Array& pair = aPairs[i].AsArray();
    const std::string& text = pair[0].AsText();
    const std::string op = pair[1].IsText() ? pair[1].AsText() : std::string();
    Value v = operand(aPairs[i]);
    const bool bothNumeric = EsNumerico(accumulator) && EsNumerico(v);
    if (op == "-" && !bothNumeric) {
      Value days = oFuncFormulas ? oFuncFormulas->DateDifference(accumulator, v) : Value();
      if (!EsNumerico(days)) return ErrorValue("[Expresion no valida: " + text + "]");
      accumulator = days;
      continue;
    }
    if (!bothNumeric) return ErrorValue("[Expresion no valida: " + text + "]");
    // Operands pass through their text forms, so an intermediate result keeps
    // only the decimals its text form shows.
    const Number a = TextToNumber(ValorAString(accumulator));
    const Number b = TextToNumber(ValorAString(v));
    if (op == "-")
      accumulator = Value(Number::Subtract(a, b));
    else if (op == "*")
      accumulator = Value(Number::Multiply(a, b));
    else
      accumulator = Value(Number::Divide(a, b));
  }
  if (accumulator.IsNumber()) return NumberResult(accumulator.AsNumber());
  return accumulator;
}

// ---------------------------------------------------------------- IIF and library calls

Value TEvaluadorFormulas::ResolverIIf(const std::string& cFormula, const Array& aArguments,
                                      const Hash& hVariables) {
  if (aArguments.Len() != 3) return ErrorValue("[Formula IIf no valida: " + cFormula + "]");
  const Condicion condition = EvaluarCondicionInterna(aArguments[0], hVariables);
  if (condition == Condicion::NoValida)
    return ErrorValue("[Formula IIf no valida: " + cFormula + "]");
  const Value& branch = aArguments[condition == Condicion::Visible ? 1 : 2];
  return EvaluarTextoNormalizado(QuitarParentesisExternos(Trim(branch.AsText())), hVariables);
}

Value TEvaluadorFormulas::ResolverIf(const std::string& cFormula, const Array& aArguments,
                                     const Hash& hVariables) {
  return ResolverIIf(cFormula, aArguments, hVariables);
}

Value TEvaluadorFormulas::EvaluarLlamadaLibreria(const std::string& cNombre,
                                                 const Array& aArgumentos,
                                                 const Hash& hVariables) {
  Array values;
  values.Reserve(aArgumentos.Len());
  for (const Value& argument : aArgumentos) {
    const std::string_view text = Trim(argument.AsText());
    values.Add(text.empty() ? Value("")
                            : EvaluarTextoNormalizado(QuitarParentesisExternos(text), hVariables));
  }
  return EjecutarLibreria(cNombre, values);
}

Value TEvaluadorFormulas::EjecutarLibreria(const std::string& cNombre, const Array& aValores) {
  if (!oFuncFormulas) return ErrorValue("[Funcion no implementada: " + cNombre + "]");
  Value result = oFuncFormulas->Ejecutar(cNombre, aValores);
  if (IsLibraryFailure(result)) cLastError = result.AsText();
  return result;
}

// ---------------------------------------------------------------- conditions

TEvaluadorFormulas::Condicion TEvaluadorFormulas::EvaluarCondicionInterna(
    const Value& xCondition, const Hash& hVariables) {
  const std::string conditionText = ValorAString(xCondition);
  const std::string_view text = Trim(conditionText);
  if (text.empty()) return Condicion::Visible;

  Value truth = ValorBooleanoCondicion(text);
  if (!truth.IsLogical()) {
    const Value v = EvaluarTextoNormalizado(QuitarParentesisExternos(text), hVariables);
    if (const std::string* t = v.TextIf(); t && t->find('[') != std::string::npos)
      return Condicion::NoValida;
    if (v.IsLogical()) {
      truth = v;
    } else {
      truth = ValorBooleanoCondicion(ValorAString(v));
      if (!truth.IsLogical()) truth = Value(!IsEmptyValue(v));
    }
  }
  return truth.AsLogical() ? Condicion::Visible : Condicion::Falsa;
}

Hash TEvaluadorFormulas::EvaluarCondicion(const Value& xCondition, const Value& hVariables) {
  const Hash map = hVariables.IsHash() ? hVariables.AsHash() : Hash();
  const Condicion condition = EvaluarCondicionInterna(xCondition, map);
  Hash result;
  result.Set("lVisible", Value(condition == Condicion::Visible));
  result.Set("cMotivo", Value(condition == Condicion::Visible  ? ""
                              : condition == Condicion::Falsa ? "condicion falsa"
                                                              : "condicion no valida"));
  return result;
}

bool TEvaluadorFormulas::CumpleCondicion(const Value& xCondition, const Value& hVariables) {
  const Hash map = hVariables.IsHash() ? hVariables.AsHash() : Hash();
  return EvaluarCondicionInterna(xCondition, map) == Condicion::Visible;
}

}  // namespace zr
