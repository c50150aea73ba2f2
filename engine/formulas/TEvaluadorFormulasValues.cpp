// TEvaluadorFormulasValues.cpp - the evaluator's own value rules: text forms,
// truth words, comparisons, constants and the lookups that ignore letter case
// and surrounding blanks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Trimming as Trim() does it (left: spaces, TABs, CRs, LFs; right: spaces),
// inline because the loose lookups below run it once per key of a map.
inline std::string_view TrimFast(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlankChar(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Equal to an already trimmed text after upper-casing the ASCII letters.
inline bool SameUpper(std::string_view a, std::string_view trimmed) {
  if (a.size() != trimmed.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(trimmed[i])) return false;
  return true;
}

bool IsWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// The comparison operators, told apart once per comparison.
enum class Operator { Greater, Less, GreaterEq, LessEq, Equal, NotEqual, Other };

Operator OperatorOf(std::string_view op) {
  if (op.size() == 1) {
    if (op[0] == '>') return Operator::Greater;
    if (op[0] == '<') return Operator::Less;
  } else if (op.size() == 2) {
    if (op == ">=") return Operator::GreaterEq;
    if (op == "<=") return Operator::LessEq;
    if (op == "==") return Operator::Equal;
    if (op == "!=" || op == "<>") return Operator::NotEqual;
  }
  return Operator::Other;
}

// An ordering of two values of a kind that has an order; `cmp` is negative,
// zero or positive.
bool Ordered(int cmp, Operator op) {
  switch (op) {
    case Operator::Greater: return cmp > 0;
    case Operator::Less: return cmp < 0;
    case Operator::GreaterEq: return cmp >= 0;
    case Operator::LessEq: return cmp <= 0;
    default: return false;
  }
}

template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Exact powers of ten up to 10^22, the largest a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether v written with `decimals` places (0..22) reads back as v itself.
// r / 10^d is one correctly rounded division of two exact operands, so when
// it gives v, the decimal text of r shifted by d places reads back as v; and
// then the shortest text of v needs no more than d places, so rounding it to
// d places changes nothing.
bool ExactAtDecimals(double v, int decimals) {
  const double scale = kPowersOfTen[decimals];
  const double scaled = std::nearbyint(v * scale);
  return std::fabs(scaled) < 9007199254740992.0 && scaled / scale == v;
}

}  // namespace

Hash ZRCOLORCONSTANTS() {
  static constexpr const char* kColours[][2] = {
      {"ZR.COLOR.ALICEBLUE", "#f0f8ff"},   {"ZR.COLOR.BEIGE", "#f5f5dc"},
      {"ZR.COLOR.BLACK", "#000000"},       {"ZR.COLOR.BLUE", "#0000ff"},
      {"ZR.COLOR.CHOCOLATE", "#d2691e"},   {"ZR.COLOR.DARKGRAY", "#a9a9a9"},
      {"ZR.COLOR.DARKGREY", "#a9a9a9"},    {"ZR.COLOR.GAINSBORO", "#dcdcdc"},
      {"ZR.COLOR.GRAY", "#808080"},        {"ZR.COLOR.GREEN", "#008000"},
      {"ZR.COLOR.KHAKI", "#f0e68c"},       {"ZR.COLOR.LIGHTYELLOW", "#ffffe0"},
      {"ZR.COLOR.RED", "#ff0000"},         {"ZR.COLOR.WHITE", "#ffffff"},
      {"ZR.COLOR.WHITESMOKE", "#f5f5f5"},  {"ZR.COLOR.YELLOW", "#ffff00"},
  };
  Hash h;
  for (const auto& entry : kColours) h.Set(entry[0], Value(entry[1]));
  return h;
}

std::string TEvaluadorFormulas::ValorAString(const Value& xValue) { return ValueTextWhole(xValue); }

// The text form of a number is read back in three ways: a whole number is
// written with all its digits (the shortest digits of a double, padded with
// zeros), so it reads back as itself with no decimals; a non-finite one is
// written as asterisks, which read as 0; any other is rounded half away from
// zero to its display decimals on its shortest digits, exactly what
// RoundHalfAway computes, and reads back with that many decimals.
Number TEvaluadorFormulas::NumeroPorTexto(const Value& xValue) {
  if (const std::string* text = xValue.TextIf()) return TextToNumber(*text);
  if (!xValue.IsNumber()) return TextToNumber(ValorAString(xValue));
  const double v = xValue.Num();
  if (!std::isfinite(v)) return Number{0.0, 0};
  if (v == std::trunc(v)) return Number{v == 0.0 ? 0.0 : v, 0};  // "0" carries no sign
  constexpr int kMostDecimals = 9999;  // as many as a number text is ever written with
  const int decimals = std::clamp(xValue.Decimals(), 0, kMostDecimals);
  if (decimals <= 22 && ExactAtDecimals(v, decimals)) return Number{v, decimals};
  const double rounded = RoundHalfAway(v, decimals);
  return Number{rounded == 0.0 ? 0.0 : rounded, decimals};
}

Value TEvaluadorFormulas::NumeroResultado(Number n) {
  if (IsWhole(n.value)) return Value(Number::IntPart(n));
  return Value(n);
}

std::string TEvaluadorFormulas::ValorATexto(const Value& xValue) {
  if (xValue.IsLogical()) return xValue.AsLogical() ? "true" : "false";
  return ValorAString(xValue);
}

Value TEvaluadorFormulas::ValorBooleanoCondicion(std::string_view cText) {
  static constexpr std::string_view kTrue[] = {"TRUE", ".T.", "T", "YES", "SI", "S\xC3\x8D", "1"};
  static constexpr std::string_view kFalse[] = {"FALSE", ".F.", "F", "NO", "0", ""};
  const std::string_view text = TrimFast(cText);
  if (text.size() > 5) return Value();  // longer than every truth word
  for (std::string_view w : kTrue)
    if (SameUpper(text, w)) return Value(true);
  for (std::string_view w : kFalse)
    if (SameUpper(text, w)) return Value(false);
  return Value();
}

bool TEvaluadorFormulas::VerdadDeValor(const Value& xValue) {
  switch (xValue.kind()) {
    case Kind::Logical:
      return xValue.AsLogical();
    case Kind::Text:
      if (Value truth = ValorBooleanoCondicion(xValue.AsText()); truth.IsLogical()) return truth.AsLogical();
      return !IsBlankText(xValue.AsText());
    case Kind::Number: {
      // A number's text form is a truth word only as "0" or "1", and any
      // other text form belongs to a number that is not 0, hence true.
      const double v = xValue.Num();
      if (!std::isfinite(v)) return true;  // written as asterisks
      if (v == std::trunc(v) || xValue.Decimals() > 0) return v != 0.0;
      return NumeroPorTexto(xValue).value != 0.0;  // shown rounded to a whole number
    }
    default:
      if (Value truth = ValorBooleanoCondicion(ValorAString(xValue)); truth.IsLogical())
        return truth.AsLogical();
      return !IsEmptyValue(xValue);
  }
}

bool TEvaluadorFormulas::CompararValores(const Value& xLeft, std::string_view cOperator,
                                         const Value& xRight) {
  const Operator op = OperatorOf(cOperator);
  const bool equalOp = op == Operator::Equal;
  const bool notEqualOp = op == Operator::NotEqual;
  if (EsNumerico(xLeft) && EsNumerico(xRight)) {
    // Numbers compare as their text forms show them, so 1/3 equals 0.33.
    const double a = NumeroPorTexto(xLeft).value;
    const double b = NumeroPorTexto(xRight).value;
    if (equalOp) return a == b;
    if (notEqualOp) return a != b;
    return Ordered(Cmp(a, b), op);
  }
  if (xLeft.kind() != xRight.kind()) return notEqualOp;

  bool equal = false;
  int cmp = 0;
  bool ordered = true;  // whether the kind has an order
  switch (xLeft.kind()) {
    case Kind::Nil:
      equal = true;
      ordered = false;
      break;
    case Kind::Logical:
      cmp = Cmp(xLeft.AsLogical(), xRight.AsLogical());
      equal = cmp == 0;
      break;
    case Kind::Number:
      cmp = Cmp(xLeft.Num(), xRight.Num());
      equal = xLeft.Num() == xRight.Num();
      break;
    case Kind::Text: {
      const std::string& a = xLeft.AsText();
      const std::string& b = xRight.AsText();
      equal = a == b;
      switch (op) {
        case Operator::Greater: return TextGreater(a, b);
        case Operator::Less: return TextLess(a, b);
        case Operator::GreaterEq: return TextGreaterEq(a, b);
        case Operator::LessEq: return TextLessEq(a, b);
        case Operator::Other: return false;
        default: break;
      }
      break;
    }
    case Kind::Date:
      cmp = Cmp(xLeft.AsDate().julian, xRight.AsDate().julian);
      equal = cmp == 0;
      break;
    case Kind::Timestamp: {
      Timestamp a = xLeft.AsTimestamp(), b = xRight.AsTimestamp();
      cmp = a.julian != b.julian ? Cmp(a.julian, b.julian) : Cmp(a.millis, b.millis);
      equal = cmp == 0;
      break;
    }
    case Kind::Array:
      equal = xLeft.AsArray().SameAs(xRight.AsArray());
      ordered = false;
      break;
    case Kind::Hash:
      equal = xLeft.AsHash().SameAs(xRight.AsHash());
      ordered = false;
      break;
    case Kind::Object:
      equal = xLeft.AsObject() == xRight.AsObject();
      ordered = false;
      break;
    case Kind::Callable:
      equal = xLeft.AsCallable() == xRight.AsCallable();
      ordered = false;
      break;
  }
  if (equalOp) return equal;
  if (notEqualOp) return !equal;
  // Nil and the shared kinds have no order: an ordering is false, as for
  // values of different kinds.
  return ordered && Ordered(cmp, op);
}

namespace {

// The constants' keys are upper case without blanks, so the trimmed,
// upper-cased name finds its constant by exact key; the names of the built-in
// constants are short enough to be upper-cased on the stack.
const Value* FindConstant(const Hash& constants, std::string_view name) {
  const std::string_view trimmed = Trim(name);
  char upper[24];
  if (trimmed.size() > sizeof upper) return constants.Find(Upper(trimmed));
  for (std::size_t i = 0; i < trimmed.size(); ++i) upper[i] = AsciiUpper(trimmed[i]);
  return constants.Find(std::string_view(upper, trimmed.size()));
}

}  // namespace

bool TEvaluadorFormulas::EsConstante(std::string_view cName) const {
  return FindConstant(hConstantes, cName) != nullptr;
}

Value TEvaluadorFormulas::ValorConstante(std::string_view cName) const {
  const Value* constant = FindConstant(hConstantes, cName);
  return constant ? *constant : Value();
}

Value TEvaluadorFormulas::VariableNoEncontrada(std::string_view cName) {
  const std::string name(cName);
  if (StartsWith(Upper(Trim(cName)), "ZR.COLOR."))
    return ErrorValue("[Constante ZR.Color no soportada: " + name + "]");
  return ErrorValue("[Variable no encontrada: " + name + "]");
}

const Value* TEvaluadorFormulas::HashFind(const Hash& hHash, std::string_view cKey) {
  if (const Value* exact = hHash.Find(cKey)) return exact;
  const std::string_view wanted = TrimFast(cKey);
  for (std::size_t i = 0, n = hHash.Len(); i < n; ++i) {
    const std::string_view k = hHash.KeyAt(i);
    if (k.size() >= wanted.size() && SameUpper(TrimFast(k), wanted)) return &hHash.ValueAt(i);
  }
  return nullptr;
}

Value TEvaluadorFormulas::HashGet(const Hash& hHash, std::string_view cKey, const Value& xDefault) {
  const Value* found = HashFind(hHash, cKey);
  return found ? *found : xDefault;
}

Value TEvaluadorFormulas::HashGet(const Value& hHash, std::string_view cKey, const Value& xDefault) {
  const Hash* h = hHash.HashIf();
  return h ? HashGet(*h, cKey, xDefault) : xDefault;
}

bool TEvaluadorFormulas::HashHasKey(const Hash& hHash, std::string_view cKey) {
  return HashFind(hHash, cKey) != nullptr;
}

bool TEvaluadorFormulas::HashHasKey(const Value& hHash, std::string_view cKey) {
  const Hash* h = hHash.HashIf();
  return h && HashHasKey(*h, cKey);
}

Hash TEvaluadorFormulas::HashMerge(const Value& hFirst, const Value& hSecond) {
  Hash merged;
  for (const Value* source : {&hFirst, &hSecond})
    if (const Hash* h = source->HashIf())
      for (const auto& [key, value] : *h) merged.Set(key, value);
  return merged;
}

Hash TEvaluadorFormulas::HashMergeVariables(const Value& hBase, const Value& hOverlay) {
  Hash merged;
  const Hash* overlay = hOverlay.HashIf();
  std::vector<std::string_view> overlayKeys;  // trimmed; compared ignoring case
  if (overlay) {
    overlayKeys.reserve(overlay->Len());
    for (const auto& entry : *overlay) overlayKeys.push_back(TrimFast(entry.first));
  }
  if (const Hash* base = hBase.HashIf()) {
    merged.Reserve(base->Len() + overlayKeys.size());
    for (const auto& [key, value] : *base) {
      const std::string_view trimmed = TrimFast(key);
      bool overridden = false;
      for (std::string_view k : overlayKeys)
        if (SameUpper(k, trimmed)) {
          overridden = true;
          break;
        }
      if (!overridden) merged.Set(key, value);
    }
  }
  if (overlay)
    for (const auto& [key, value] : *overlay) merged.Set(key, value);
  return merged;
}

Value TEvaluadorFormulas::ErrorValue(const std::string& cText) {
  cLastError = cText;
  return Value(cText);
}

}  // namespace zr
