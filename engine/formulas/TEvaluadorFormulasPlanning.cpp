// TEvaluadorFormulasPlanning.cpp - the formula syntax: the top-level splitters,
// the classification of a text into a syntactic plan, and its cache.
//
// Every splitter makes one left-to-right pass over the bytes with the same
// scanner: a quoted stretch (opened by a double quote or an apostrophe, closed
// by the same byte, no escapes) and a parenthesis depth that never goes below
// zero. Only bytes outside quotes at depth 0 can separate.
#include "engine/formulas/TEvaluadorFormulas.h"

#include <vector>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Quote and depth state of the top-level scan. The splitters ignore extra
// closing parentheses (the depth stops at 0); the test for enclosing
// parentheses lets the depth go below 0.
struct TopLevelScan {
  char quote = 0;
  long depth = 0;
  bool depthStopsAtZero = true;

  // Whether the byte at hand (not yet consumed) may separate.
  bool AtTop() const { return quote == 0 && depth == 0; }

  // Consumes one byte that did not separate.
  void Consume(char c) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0 || !depthStopsAtZero) --depth;
    }
  }
};

// Case-insensitive (ASCII) test that `op` begins at position i of s.
bool MatchesAt(std::string_view s, std::size_t i, std::string_view op) {
  if (s.size() - i < op.size()) return false;
  for (std::size_t k = 0; k < op.size(); ++k)
    if (AsciiUpper(s[i + k]) != AsciiUpper(op[k])) return false;
  return true;
}

Value TrimmedText(std::string_view s) { return Value(Trim(s)); }

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '$';
}

}  // namespace

// ---------------------------------------------------------------- literal bodies

std::string ZRBRIUNESCAPEFORMULALITERAL(std::string_view cBody, std::string_view cQuote) {
  std::string undoubled;
  undoubled.reserve(cBody.size());
  if (cQuote.empty()) {
    undoubled.assign(cBody);
  } else {
    const char q = cQuote.front();
    for (std::size_t i = 0; i < cBody.size(); ++i) {
      undoubled.push_back(cBody[i]);
      if (cBody[i] == q && i + 1 < cBody.size() && cBody[i + 1] == q) ++i;
    }
  }
  std::string out;
  out.reserve(undoubled.size());
  for (std::size_t i = 0; i < undoubled.size(); ++i) {
    const char c = undoubled[i];
    if (c != '\\' || i + 1 == undoubled.size()) {
      out.push_back(c);
      continue;
    }
    const char next = undoubled[++i];
    switch (next) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      default: out.push_back(next); break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- small tests

bool TEvaluadorFormulas::StartsWith(std::string_view cText, std::string_view cPrefix) {
  return cText.substr(0, cPrefix.size()) == cPrefix;
}

bool TEvaluadorFormulas::EndsWith(std::string_view cText, std::string_view cSuffix) {
  return cText.size() >= cSuffix.size() && cText.substr(cText.size() - cSuffix.size()) == cSuffix;
}

Value TEvaluadorFormulas::ArgAt(const Value& aArray, long nIndex, const Value& xDefault) {
  const Array* a = aArray.ArrayIf();
  if (!a || nIndex < 1 || static_cast<std::size_t>(nIndex) > a->Len()) return xDefault;
  return (*a)[static_cast<std::size_t>(nIndex - 1)];
}

bool TEvaluadorFormulas::EsLiteralTextoCompleto(std::string_view cText) {
  if (cText.size() < 2 || !IsQuote(cText[0])) return false;
  const char q = cText[0];
  for (std::size_t i = 1; i < cText.size(); ++i) {
    if (cText[i] != q) continue;
    if (i + 1 < cText.size() && cText[i + 1] == q) {
      ++i;  // a doubled quote stands for one
      continue;
    }
    return i + 1 == cText.size();
  }
  return false;
}

bool TEvaluadorFormulas::EsNumerico(const Value& xValue) {
  if (xValue.IsNumber()) return true;
  const std::string* text = xValue.TextIf();
  return text && EsTextoNumerico(*text);
}

bool TEvaluadorFormulas::EsTextoNumerico(std::string_view cText) {
  const std::string_view t = Trim(cText);
  bool digit = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c == '+' || c == '-') && i == 0) {
    } else if (c != '.' && c != ',') {
      return false;
    }
  }
  return digit;
}

bool TEvaluadorFormulas::IsIdentifier(std::string_view cText) {
  std::string_view t = Trim(cText);
  if (t.empty()) return false;
  for (char c : t)
    if (!IsNameByte(c)) return false;
  return true;
}

bool TEvaluadorFormulas::EsLlamadaFuncion(std::string_view cText) {
  const std::size_t p = cText.find('(');
  if (p == std::string_view::npos || p == 0) return false;
  return EndsWith(Trim(cText), ")") && IsIdentifier(cText.substr(0, p));
}

std::string TEvaluadorFormulas::NormalizarNombreFuncion(std::string_view cName) {
  std::string name = Upper(Trim(cName));
  bool dollar = false;
  if (!name.empty() && name.back() == '$') {
    name.pop_back();
    dollar = true;
  }
  if (name == "MID") return "SUBSTR";
  if (name == "ATRIM") return "ALLTRIM";
  if (name == "FSTR") return "TRANSFORM";
  if (name == "DATE" && dollar) return "DTOC";
  return name;
}

// ---------------------------------------------------------------- parentheses

bool TEvaluadorFormulas::ParentesisExternosEnvuelvenTodo(std::string_view cText) {
  TopLevelScan scan;
  scan.depthStopsAtZero = false;
  for (std::size_t i = 0; i < cText.size(); ++i) {
    const bool closing = scan.quote == 0 && cText[i] == ')';
    scan.Consume(cText[i]);
    // A group closed before the last byte does not enclose the whole text.
    if (closing && scan.depth == 0 && i + 1 < cText.size()) return false;
  }
  return scan.depth == 0;
}

std::string_view TEvaluadorFormulas::SinParentesisExternos(std::string_view cText) {
  auto rodeado = [](std::string_view t) { return t.size() >= 2 && t.front() == '(' && t.back() == ')'; };
  if (!rodeado(cText) || !ParentesisExternosEnvuelvenTodo(cText)) return cText;
  cText = Trim(cText.substr(1, cText.size() - 2));
  if (!rodeado(cText)) return cText;

  // Several layers: rescanning the text for each would cost the square of its
  // length, so every parenthesis outside quotes is paired once. A layer
  // encloses the rest exactly when its "(" pairs with the last ")".
  std::vector<std::size_t> pareja(cText.size(), std::string_view::npos);
  std::vector<std::size_t> abiertos;
  char quote = 0;
  for (std::size_t i = 0; i < cText.size(); ++i) {
    const char c = cText[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == '(') {
      abiertos.push_back(i);
    } else if (c == ')' && !abiertos.empty()) {
      pareja[abiertos.back()] = i;
      abiertos.pop_back();
    }
  }
  std::size_t inicio = 0;
  while (rodeado(cText) && pareja[inicio] == inicio + cText.size() - 1) {
    const std::string_view dentro = Trim(cText.substr(1, cText.size() - 2));
    inicio = dentro.empty() ? inicio : inicio + static_cast<std::size_t>(dentro.data() - cText.data());
    cText = dentro;
  }
  return cText;
}

std::string TEvaluadorFormulas::QuitarParentesisExternos(std::string_view cText) {
  return std::string(SinParentesisExternos(cText));
}

// ---------------------------------------------------------------- splitters

Array TEvaluadorFormulas::SepararTopLevel(std::string_view cText, std::string_view aSeparators) {
  Array pieces;
  TopLevelScan scan;
  std::size_t start = 0;
  for (std::size_t i = 0; i < cText.size(); ++i) {
    const char c = cText[i];
    if (scan.AtTop() && aSeparators.find(c) != std::string_view::npos) {
      pieces.Add(TrimmedText(cText.substr(start, i - start)));
      start = i + 1;
      continue;
    }
    scan.Consume(c);
  }
  pieces.Add(TrimmedText(cText.substr(start)));
  return pieces;
}

Array TEvaluadorFormulas::SepararPorOperadorLogico(std::string_view cText,
                                                   std::string_view cOperator) {
  Array pieces;
  TopLevelScan scan;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < cText.size()) {
    if (scan.AtTop() && !cOperator.empty() && MatchesAt(cText, i, cOperator)) {
      pieces.Add(TrimmedText(cText.substr(start, i - start)));
      i += cOperator.size();
      start = i;
      continue;
    }
    scan.Consume(cText[i]);
    ++i;
  }
  pieces.Add(TrimmedText(cText.substr(start)));
  return pieces;
}

Value TEvaluadorFormulas::SepararComparacion(std::string_view cText) {
  static constexpr std::string_view kOperators[] = {">=", "<=", "==", "!=", "<>", ">", "<"};
  TopLevelScan scan;
  for (std::size_t i = 0; i < cText.size(); ++i) {
    const char c = cText[i];
    if (scan.AtTop() && !IsQuote(c) && c != '(' && c != ')') {
      for (std::string_view op : kOperators) {
        if (cText.compare(i, op.size(), op) != 0) continue;
        Hash parts;
        parts.Set("left", TrimmedText(cText.substr(0, i)));
        parts.Set("operator", Value(op));
        parts.Set("right", TrimmedText(cText.substr(i + op.size())));
        return Value(parts);
      }
    }
    scan.Consume(c);
  }
  return Value();
}

Array TEvaluadorFormulas::SepararPorSuma(std::string_view cText) {
  return SepararTopLevel(cText, "+");
}

Array TEvaluadorFormulas::SepararPorResta(std::string_view cText) {
  return SepararPorOperadoresAritmeticos(cText, "-", true);
}

Array TEvaluadorFormulas::SepararPorOperadoresAritmeticos(std::string_view cText,
                                                          std::string_view aOperators,
                                                          bool lLeadingMinusIsSign) {
  std::vector<std::string_view> pieces;
  std::vector<char> operators;
  TopLevelScan scan;
  std::size_t start = 0;
  for (std::size_t i = 0; i < cText.size(); ++i) {
    const char c = cText[i];
    if (scan.AtTop() && aOperators.find(c) != std::string_view::npos) {
      std::string_view piece = Trim(cText.substr(start, i - start));
      // A "-" with nothing before it in its piece is the operand's sign.
      if (!(lLeadingMinusIsSign && c == '-' && piece.empty())) {
        pieces.push_back(piece);
        operators.push_back(c);
        start = i + 1;
        continue;
      }
    }
    scan.Consume(c);
  }
  Array pairs;
  if (operators.empty()) return pairs;
  pieces.push_back(Trim(cText.substr(start)));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;  // dropped together with the operator before it
    Array pair;
    pair.Add(Value(pieces[i]));
    pair.Add(i == 0 ? Value() : Value(std::string(1, operators[i - 1])));
    pairs.Add(Value(pair));
  }
  return pairs;
}

Array TEvaluadorFormulas::SepararArgumentos(std::string_view cText) {
  if (Trim(cText).empty()) return Array();
  return SepararTopLevel(cText, ",;");
}

// ---------------------------------------------------------------- planning

Hash TEvaluadorFormulas::PlanFormula(std::string_view cText) {
  if (const Value* cached = hFormulaPlanCache.Find(cText)) return cached->AsHash();

  Hash plan;
  if (!PlanificacionPermitida(cText.size())) {
    plan.Set("tipo", Value("argumento"));  // never used: the evaluation is abandoned
    return plan;
  }
  const std::string_view text = cText;
  auto setTipo = [&plan](const char* tipo) { plan.Set("tipo", Value(tipo)); };

  if (EsLiteralTextoCompleto(text) || EsTextoNumerico(text)) {
    setTipo("literal");
    GuardarEnCache(hFormulaPlanCache, nBytesClavesPlanes, cText, Value(plan));
    return plan;
  }

  Array orParts = SepararPorOperadorLogico(text, ".OR.");
  Array andParts;
  bool andSplit = false;
  auto andPieces = [&]() -> const Array& {
    if (!andSplit) andParts = SepararPorOperadorLogico(text, ".AND.");
    andSplit = true;
    return andParts;
  };

  // Prefix negation applies only when no top-level ".OR." or ".AND." follows.
  // The negated operand is trimmed in every form, so that "! VAR.X" names the
  // variable VAR.X and not " VAR.X".
  std::size_t negationLength = 0;
  if (MatchesAt(text, 0, "NOT "))
    negationLength = 4;
  else if (MatchesAt(text, 0, ".NOT."))
    negationLength = 5;
  else if (!text.empty() && text[0] == '!')
    negationLength = 1;

  if (negationLength > 0 && orParts.Len() == 1 && andPieces().Len() == 1) {
    setTipo("not");
    plan.Set("expresion", TrimmedText(text.substr(negationLength)));
  } else if (orParts.Len() > 1) {
    setTipo("or");
    plan.Set("partes", Value(orParts));
  } else if (andPieces().Len() > 1) {
    setTipo("and");
    plan.Set("partes", Value(andParts));
  } else if (Value comparison = SepararComparacion(text); comparison.IsHash()) {
    setTipo("comparacion");
    for (const auto& [key, value] : comparison.AsHash()) plan.Set(key, value);
  } else if (Array sum = SepararPorSuma(text); sum.Len() > 1) {
    setTipo("suma");
    plan.Set("partes", Value(sum));
  } else if (Array minus = SepararPorResta(text); minus.Len() > 1) {
    setTipo("aritmetica");
    plan.Set("partes", Value(minus));
  } else if (Array product = SepararPorOperadoresAritmeticos(text, "*/", false);
             product.Len() > 1) {
    setTipo("aritmetica");
    plan.Set("partes", Value(product));
  } else if (EsLlamadaFuncion(text)) {
    // The argument text lies between the first "(" and the closing ")" that
    // ends the text; the two need not match each other.
    const std::size_t open = text.find('(');
    const std::size_t close = TrimRight(text).size() - 1;
    const std::string name = NormalizarNombreFuncion(text.substr(0, open));
    setTipo("funcion");
    plan.Set("funcion", Value(name));
    plan.Set("argumentos", Value(SepararArgumentos(text.substr(open + 1, close - open - 1))));
    plan.Set("clave", Value(Upper(Trim(name))));
  } else {
    setTipo("argumento");
  }
  GuardarEnCache(hFormulaPlanCache, nBytesClavesPlanes, cText, Value(plan));
  return plan;
}

}  // namespace zr
