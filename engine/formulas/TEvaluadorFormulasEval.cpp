// TEvaluadorFormulasEval.cpp - interpretive evaluation of syntactic plans:
// atoms, variables and their lazy formulas, plus, arithmetic, IIF, library
// calls and conditions.
#include "engine/formulas/TEvaluadorFormulas.h"

#include <vector>

#include "engine/formulas/NodoPlan.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// True for a text of at least 10 bytes that ends in ']' and whose first nine bytes, lower-cased,
// read "[funcion ". The tenth byte is the closing bracket at least, so "[funcion ]" is the
// shortest text that matches.
bool IsLibraryFailure(const Value& r) {
  const std::string* t = r.TextIf();
  if (!t || t->size() < 10 || t->back() != ']') return false;
  return Lower(std::string_view(*t).substr(0, 9)) == "[funcion ";
}

}  // namespace

// ---------------------------------------------------------------- entry points

Value TEvaluadorFormulas::Evaluar(const Value& xFormula, const Value& hVariables) {
  // Clearing first makes GetLastError and EsResultadoError after the call tell only of this
  // formula. EvaluarFormula keeps any earlier error.
  ResetLastError();
  return EvaluarFormula(xFormula, hVariables);
}

Value TEvaluadorFormulas::EvaluarFormula(const Value& xFormula, const Value& hVariables) {
  // Any map that is not a hash is read as this empty hash, which lives for the whole call.
  if (const Hash* map = hVariables.HashIf()) return EvaluarFormulaEn(xFormula, *map);
  const Hash empty;
  return EvaluarFormulaEn(xFormula, empty);
}

Value TEvaluadorFormulas::EvaluarFormulaEn(const Value& xFormula, const Hash& hVariables) {
  if (const std::string* text = xFormula.TextIf()) {
    // A formula text is normally already normalised: then it is its own plan
    // key and is evaluated without a copy.
    const std::string_view trimmed = Trim(*text);
    // A trimmed text that does not open with '(' cannot be wrapped in parentheses, so the
    // stripping scan is skipped and the view goes on unchanged. For example, "  A + 1 " is
    // evaluated as "A + 1".
    if (trimmed.empty() || trimmed.front() != '(') return EvaluarTextoNormalizado(trimmed, hVariables);
    return EvaluarTextoNormalizado(SinParentesisExternos(trimmed), hVariables);
  }
  // A formula that is not text is evaluated through its ValorAString form. The local string holds
  // the bytes that the trimmed, stripped view points into until the call returns.
  const std::string text = ValorAString(xFormula);
  return EvaluarTextoNormalizado(SinParentesisExternos(Trim(text)), hVariables);
}

std::string TEvaluadorFormulas::ResolverTexto(const Value& xFormula, const Value& hVariables) {
  return ValorATexto(EvaluarFormula(xFormula, hVariables));
}

std::string TEvaluadorFormulas::EvaluarTexto(const Value& xFormula, const Value& hVariables) {
  return ResolverTexto(xFormula, hVariables);
}

Value TEvaluadorFormulas::EvaluarSubtexto(const Value& xText, const Hash& hVariables) {
  const std::string* text = xText.TextIf();
  // A plan entry that is not text gives an empty view, and so the value "".
  return EvaluarTextoNormalizado(text ? SinParentesisExternos(Trim(*text)) : std::string_view(), hVariables);
}

Value TEvaluadorFormulas::EvaluarTextoNormalizado(std::string_view cText, const Hash& hVariables) {
  // Empty text is the value "" and uses no nesting level.
  if (cText.empty()) return Value("");
  NivelAnidado nivel(*this);
  // Once the bound was passed, the level returns at once without evaluating. Resultado then yields
  // the error value in place of nil.
  if (nivel.Excedido()) return nivel.Resultado(Value());
  return nivel.Resultado(EvaluarTextoAnidado(cText, hVariables));
}

// Three ways are tried in order: the typed node, then the cached executable plan, then the
// syntactic plan. Each later way is reached only when the earlier one has nothing for this text.
Value TEvaluadorFormulas::EvaluarTextoAnidado(std::string_view cText, const Hash& hVariables) {
  // The usual way: the formula's typed node, found without a cache lookup.
  if (lPlanesEjecutables) {
    if (const std::shared_ptr<const NodoPlan> nodo = NodoDeFormula(cText)) {
      std::optional<Value> scratch;
      const Value& result = EvaluarNodo(*nodo, hVariables, scratch);
      // A value built in scratch is moved out. A value that stands in the plan or the map is
      // copied.
      if (scratch && &result == &*scratch) return std::move(*scratch);
      return result;
    }
    // A null node can also mean that building it abandoned the evaluation. The nil returned here
    // is turned into the error value by the outermost level.
    if (!cErrorAbandono.empty()) return Value();
  }
  // The plans are held by copy: evaluating may add to the caches, which
  // moves their entries but never the shared plans themselves.
  if (const Value executable = PlanEjecutable(cText); executable.IsHash())
    return EvaluateFormulaPlanInternal(executable.AsHash(), hVariables);
  if (!cErrorAbandono.empty()) return Value();  // building the plan went too deep

  const Hash plan = PlanFormula(cText);
  if (!cErrorAbandono.empty()) return Value();
  // The syntactic plan's "tipo" picks the branch. An unknown kind falls through to nil at the end.
  const std::string& tipo = plan.Find("tipo")->AsText();
  auto texts = [&plan](std::string_view key) -> const Array& {
    return plan.Find(key)->AsArray();
  };

  // Literals and plain arguments are resolved as one atom from the whole text.
  if (tipo == "literal" || tipo == "argumento") return ResolverArgumentoFuncion(cText, hVariables);
  if (tipo == "not")
    return Value(EvaluarCondicionInterna(*plan.Find("expresion"), hVariables) != Condicion::Visible);
  if (tipo == "or") {
    // The parts are tried left to right, and the first visible one ends the loop. Later parts are
    // then never evaluated.
    for (const Value& part : texts("partes"))
      if (EvaluarCondicionInterna(part, hVariables) == Condicion::Visible) return Value(true);
    return Value(false);
  }
  if (tipo == "and") {
    // The first part that is false or not valid ends the loop with false.
    for (const Value& part : texts("partes"))
      if (EvaluarCondicionInterna(part, hVariables) != Condicion::Visible) return Value(false);
    return Value(true);
  }
  if (tipo == "comparacion") {
    // Both sides are always evaluated, left before right, before they are compared.
    const Value left = EvaluarSubtexto(*plan.Find("left"), hVariables);
    const Value right = EvaluarSubtexto(*plan.Find("right"), hVariables);
    return Value(CompararValores(left, plan.Find("operator")->AsText(), right));
  }
  if (tipo == "suma") return EvaluarSuma(texts("partes"), hVariables);
  if (tipo == "aritmetica") return EvaluarOperacionAritmetica(texts("partes"), hVariables);
  if (tipo == "funcion") {
    const std::string& clave = plan.Find("clave")->AsText();
    const std::string& nombre = plan.Find("funcion")->AsText();
    const Array& argumentos = texts("argumentos");
    // The whole formula text is copied for the IIF error messages.
    const std::string formula(cText);
    if (clave == "IIF") return ResolverIIf(formula, argumentos, hVariables);
    // IF and COND behave exactly as IIF does, through ResolverIIf.
    if (clave == "IF" || clave == "COND") return ResolverIf(formula, argumentos, hVariables);
    // Report-runtime names are answered from the execution state. Every other name goes to the
    // function library.
    if (EsFuncionInternaMotor(nombre))
      return ResolverFuncionInternaMotor(nombre, argumentos, hVariables);
    return EvaluarLlamadaLibreria(nombre, argumentos, hVariables);
  }
  return Value();
}

// ---------------------------------------------------------------- atoms and variables

Value TEvaluadorFormulas::ResolverArgumentoFuncion(std::string_view cTextIn, const Hash& hVariables) {
  const std::string_view text = SinParentesisExternos(Trim(cTextIn));
  if (text.empty()) return Value("");

  // An atom is tried as, in order: a quoted literal, a number, a truth word, a constant, a
  // variable, the '@' shorthand, an unknown identifier, and otherwise an invalid expression.
  // Because of this order, a variable named like a truth word or a constant is never read.
  const char first = text.front();
  // Both ends must carry the same quote byte. For example, 'ab' gives the body ab.
  if ((first == '"' || first == '\'') && text.back() == first) {
    // A one-byte text is both its first and its last byte: its body is empty.
    const std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    return Value(ZRBRIUNESCAPEFORMULALITERAL(body, text.substr(0, 1)));
  }
  if (EsTextoNumerico(text)) {
    const Number n = TextToNumber(text);
    // A number written with a '.' keeps its decimals: "12.50" stays a decimal number. "12" is
    // reduced to its integer part.
    if (text.find('.') != std::string_view::npos) return Value(n);
    return Value(Number::IntPart(n));
  }
  if (Value truth = ValorBooleanoCondicion(text); truth.IsLogical()) return truth;
  if (EsConstante(text)) return ValorConstante(text);
  if (const Value* found = HashFind(hVariables, text)) return ResolveVariableValue(text, *found, hVariables);
  // "@TOTAL" looks up "VAR.TOTAL" first and then "SUM.TOTAL". The prefix is overwritten in place,
  // so the name is built only once.
  if (text.size() >= 2 && first == '@') {
    std::string name = "VAR.";
    name.append(text.substr(1));
    if (const Value* found = HashFind(hVariables, name))
      return ResolveVariableValue(name, *found, hVariables);
    name.replace(0, 4, "SUM.");
    if (const Value* found = HashFind(hVariables, name))
      return ResolveVariableValue(name, *found, hVariables);
  }
  // Identifier-shaped text gets the not-found error value. Any other text gets "[Expresion no
  // valida: ...]".
  if (IsIdentifier(text)) return VariableNoEncontrada(text);
  return ErrorValue("[Expresion no valida: " + std::string(text) + "]");
}

Value TEvaluadorFormulas::ValorVariable(std::string_view cName, const Hash& hVariables) {
  const Value* found = HashFind(hVariables, cName);
  // An absent name gives nil here, not an error value.
  return found ? ResolveVariableValue(cName, *found, hVariables) : Value();
}

bool TEvaluadorFormulas::EsFormulaDeVariable(std::string_view cName, const Value& xValue) {
  // Only text values under a "VAR." or "SUM." name are formulas. Every other value is returned as
  // it stands.
  return xValue.IsText() && (StartsWith(cName, "VAR.") || StartsWith(cName, "SUM."));
}

Value TEvaluadorFormulas::ResolveVariableValue(std::string_view cName, const Value& xValue,
                                               const Hash& hVariables) {
  if (!EsFormulaDeVariable(cName, xValue)) return xValue;
  // Results are cached by the name as written, so each variable formula is evaluated at most once
  // until the cache is emptied.
  if (const Value* cached = hResolvedVariableCache.Find(cName)) {
    // A variable whose evaluation failed fails again at every use.
    if (const Value* error = hResolvedVariableErrors.Find(cName)) cLastError = error->AsText();
    return *cached;
  }
  // xValue lives in the variable map, which no evaluation changes.
  const std::string_view formula = SinParentesisExternos(Trim(xValue.AsText()));
  if (formula.empty()) return Value("");
  // The name is already being evaluated further up. With the option detectarCircularidad set to
  // true, the answer is a circular-reference text, which is not recorded as the last error.
  // Otherwise the raw formula text itself stands as the value.
  if (HashHasKey(hVariablesResolviendo, cName)) {
    if (Value detect = HashGet(hOpciones, "detectarCircularidad", Value(false));
        detect.IsLogical() && detect.AsLogical())
      return Value("[Referencia circular: " + std::string(cName) + "]");
    return xValue;
  }

  // The last error is set aside so that an error made by this variable's own
  // evaluation can be told apart and kept with its value.
  std::string previousError = std::move(cLastError);
  cLastError.clear();
  // The name marks the variable as in progress for the cycle test above, and it is removed as soon
  // as its evaluation returns.
  hVariablesResolviendo.Set(cName, Value(true));
  Value result = EvaluarTextoNormalizado(formula, hVariables);
  hVariablesResolviendo.Del(cName);
  // A failed result is cached as well. The error is kept beside it so that every later use records
  // the error again.
  hResolvedVariableCache.Set(cName, result);
  if (!cLastError.empty())
    hResolvedVariableErrors.Set(cName, Value(cLastError));
  else
    cLastError = std::move(previousError);
  return result;
}

// ---------------------------------------------------------------- operators

Value TEvaluadorFormulas::SumarValores(const Value* const* aValores, std::size_t nValores) {
  bool allNumbers = true;
  // The test stops at the first operand that is not a number.
  for (std::size_t i = 0; i < nValores && allNumbers; ++i) allNumbers = aValores[i]->IsNumber();
  if (allNumbers) {
    // Each number enters with the decimals its text form shows.
    Number total{0.0, 0};
    // For example, 1.5 + 1.5 adds to 3, and NumeroResultado hands it back as a whole number with
    // no decimals.
    for (std::size_t i = 0; i < nValores; ++i) total = Number::Add(total, NumeroPorTexto(*aValores[i]));
    return NumeroResultado(total);
  }
  std::size_t length = 0;  // texts are joined into one allocation
  for (std::size_t i = 0; i < nValores; ++i)
    length += aValores[i]->IsText() ? aValores[i]->AsText().size() : 24;
  std::string joined;
  joined.reserve(length);
  for (std::size_t i = 0; i < nValores; ++i) {
    if (const std::string* text = aValores[i]->TextIf())
      joined += *text;  // a text's display text is itself
    else
      joined += ValorATexto(*aValores[i]);
  }
  return Value(std::move(joined));
}

Value TEvaluadorFormulas::EvaluarSuma(const Array& aPartes, const Hash& hVariables) {
  ArrayVec values;
  values.reserve(aPartes.Len());
  for (const Value& part : aPartes) values.push_back(EvaluarSubtexto(part, hVariables));
  std::vector<const Value*> operands;
  operands.reserve(values.size());
  // The pointers are taken only once every value is in place, so no later push_back can move them.
  for (const Value& v : values) operands.push_back(&v);
  return SumarValores(operands.data(), operands.size());
}

Value TEvaluadorFormulas::EvaluarOperacionAritmetica(const Array& aPairs, const Hash& hVariables) {
  if (aPairs.Empty()) return Value();
  // The first pair's operand starts the accumulator. Each later pair applies its own operator text
  // between the accumulator and its operand, left to right.
  Value accumulator = EvaluarSubtexto(aPairs[0].AsArray()[0], hVariables);
  for (std::size_t i = 1; i < aPairs.Len(); ++i) {
    const Array& pair = aPairs[i].AsArray();
    const std::string& text = pair[0].AsText();
    const std::string_view op = pair[1].IsText() ? std::string_view(pair[1].AsText()) : std::string_view();
    Value v = EvaluarSubtexto(pair[0], hVariables);
    const bool bothNumeric = EsNumerico(accumulator) && EsNumerico(v);
    // A minus with an operand that is not a number is read as a date difference through the
    // library. Without a library, or with a result that is not numeric, it becomes the error value
    // for that operand.
    if (op == "-" && !bothNumeric) {
      Value days = oFuncFormulas ? oFuncFormulas->DateDifference(accumulator, v) : Value();
      if (!EsNumerico(days)) return ErrorValue("[Expresion no valida: " + text + "]");
      accumulator = days;
      continue;
    }
    // The first failing step returns at once, so the remaining operands are never evaluated.
    if (!bothNumeric) return ErrorValue("[Expresion no valida: " + text + "]");
    // Operands pass through their text forms, so an intermediate result keeps
    // only the decimals its text form shows.
    const Number a = NumeroPorTexto(accumulator);
    const Number b = NumeroPorTexto(v);
    if (op == "-")
      accumulator = Value(Number::Subtract(a, b));
    else if (op == "*")
      accumulator = Value(Number::Multiply(a, b));
    else
      accumulator = Value(Number::Divide(a, b));
  }
  if (accumulator.IsNumber()) return NumeroResultado(accumulator.AsNumber());
  // Only a single operand can leave a value that is not a number here, and it is returned as it
  // stands.
  return accumulator;
}

// ---------------------------------------------------------------- IIF and library calls

Value TEvaluadorFormulas::ResolverIIf(std::string_view cFormula, const Array& aArguments,
                                      const Hash& hVariables) {
  // IIF takes exactly three arguments. Any other count makes the whole formula the error value.
  if (aArguments.Len() != 3) return ErrorValue("[Formula IIf no valida: " + std::string(cFormula) + "]");
  const Condicion condition = EvaluarCondicionInterna(aArguments[0], hVariables);
  if (condition == Condicion::NoValida)
    return ErrorValue("[Formula IIf no valida: " + std::string(cFormula) + "]");
  // Only the chosen branch is evaluated; the other is never touched.
  return EvaluarSubtexto(aArguments[condition == Condicion::Visible ? 1 : 2], hVariables);
}

Value TEvaluadorFormulas::ResolverIf(std::string_view cFormula, const Array& aArguments,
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
    // Arguments are evaluated left to right before the call. A blank argument is "" and is not
    // evaluated.
    values.Add(text.empty() ? Value("") : EvaluarTextoNormalizado(SinParentesisExternos(text), hVariables));
  }
  return EjecutarLibreria(cNombre, values);
}

Value TEvaluadorFormulas::EjecutarLibreria(const std::string& cNombre, const Array& aValores) {
  if (!oFuncFormulas) return ErrorValue("[Funcion no implementada: " + cNombre + "]");
  Value result = oFuncFormulas->Ejecutar(cNombre, aValores);
  // A failure text from the library is recorded as the last error, so EsResultadoError reports it,
  // and it is still returned as the value.
  if (IsLibraryFailure(result)) cLastError = result.AsText();
  return result;
}

// ---------------------------------------------------------------- conditions

TEvaluadorFormulas::Condicion TEvaluadorFormulas::EvaluarCondicionInterna(
    const Value& xCondition, const Hash& hVariables) {
  // The string holds the text form of a condition that is not text, keeping the trimmed view
  // valid.
  std::string conditionText;
  std::string_view text;
  if (const std::string* t = xCondition.TextIf()) {
    text = Trim(*t);
  } else {
    conditionText = ValorAString(xCondition);
    text = Trim(conditionText);
  }
  // An empty condition counts as met.
  if (text.empty()) return Condicion::Visible;

  // Truth words are answered without evaluating anything.
  if (Value truth = ValorBooleanoCondicion(text); truth.IsLogical())
    return truth.AsLogical() ? Condicion::Visible : Condicion::Falsa;
  const Value v = EvaluarTextoNormalizado(SinParentesisExternos(text), hVariables);
  // Any resulting text that contains '[' counts as not valid, since error values are bracketed
  // texts. A plain text such as "a[b" is read the same way.
  if (const std::string* t = v.TextIf(); t && t->find('[') != std::string::npos) return Condicion::NoValida;
  return VerdadDeValor(v) ? Condicion::Visible : Condicion::Falsa;
}

Hash TEvaluadorFormulas::EvaluarCondicion(const Value& xCondition, const Value& hVariables) {
  Condicion condition;
  if (const Hash* map = hVariables.HashIf()) {
    condition = EvaluarCondicionInterna(xCondition, *map);
  } else {
    const Hash empty;
    condition = EvaluarCondicionInterna(xCondition, empty);
  }
  Hash result;
  result.Set("lVisible", Value(condition == Condicion::Visible));
  // Visible gives an empty reason. False and not valid each name their cause.
  result.Set("cMotivo", Value(condition == Condicion::Visible  ? ""
                              : condition == Condicion::Falsa ? "condicion falsa"
                                                              : "condicion no valida"));
  return result;
}

bool TEvaluadorFormulas::CumpleCondicion(const Value& xCondition, const Value& hVariables) {
  // Only a visible outcome passes, so a condition that is not valid counts as not met.
  if (const Hash* map = hVariables.HashIf())
    return EvaluarCondicionInterna(xCondition, *map) == Condicion::Visible;
  const Hash empty;
  return EvaluarCondicionInterna(xCondition, empty) == Condicion::Visible;
}

}  // namespace zr
