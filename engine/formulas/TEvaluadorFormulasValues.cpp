// TEvaluadorFormulasValues.cpp - the evaluator's own value rules: text forms,
// truth words, comparisons, constants and the lookups that ignore letter case
// and surrounding blanks.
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

const Value* FindLoose(const Hash& h, std::string_view key) {
  if (const Value* exact = h.Find(key)) return exact;
  const std::string_view wanted = TrimFast(key);
  for (std::size_t i = 0, n = h.Len(); i < n; ++i) {
    const std::string& k = h.KeyAt(i);
    if (k.size() >= wanted.size() && SameUpper(TrimFast(k), wanted)) return &h.ValueAt(i);
  }
  return nullptr;
}

bool IsWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// Ordering comparison shared by the kinds that have an order; `cmp` is
// negative, zero or positive.
bool Ordered(int cmp, std::string_view op) {
  if (op == ">") return cmp > 0;
  if (op == "<") return cmp < 0;
  if (op == ">=") return cmp >= 0;
  if (op == "<=") return cmp <= 0;
  return false;
}

template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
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

std::string TEvaluadorFormulas::ValorAString(const Value& xValue) {
  switch (xValue.kind()) {
    case Kind::Nil:
      return std::string();
    case Kind::Text:
      return xValue.AsText();
    case Kind::Number:
      if (IsWhole(xValue.Num())) return WholeNumberText(xValue.Num());
      return NumberTextTrim(xValue.AsNumber());
    case Kind::Logical:
      return xValue.AsLogical() ? "1" : "";
    default:
      return std::string(Trim(GenericText(xValue)));
  }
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

bool TEvaluadorFormulas::CompararValores(const Value& xLeftIn, std::string_view cOperator,
                                         const Value& xRightIn) {
  Value xLeft = xLeftIn;
  Value xRight = xRightIn;
  if (EsNumerico(xLeft) && EsNumerico(xRight)) {
    // Numbers compare as their text forms show them, so 1/3 equals 0.33.
    xLeft = Value(TextToNumber(ValorAString(xLeft)));
    xRight = Value(TextToNumber(ValorAString(xRight)));
  }
  const bool notEqualOp = cOperator == "!=" || cOperator == "<>";
  if (xLeft.kind() != xRight.kind()) return notEqualOp;
  const bool equalOp = cOperator == "==";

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
      if (!equalOp && !notEqualOp) {
        if (cOperator == ">") return TextGreater(a, b);
        if (cOperator == "<") return TextLess(a, b);
        if (cOperator == ">=") return TextGreaterEq(a, b);
        if (cOperator == "<=") return TextLessEq(a, b);
        return false;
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
  return ordered && Ordered(cmp, cOperator);
}

// The constants' keys are upper case without blanks, so the trimmed,
// upper-cased name finds its constant by exact key.
bool TEvaluadorFormulas::EsConstante(std::string_view cName) const {
  return hConstantes.Has(Upper(Trim(cName)));
}

Value TEvaluadorFormulas::ValorConstante(std::string_view cName) const {
  return hConstantes.Get(Upper(Trim(cName)));
}

Value TEvaluadorFormulas::VariableNoEncontrada(const std::string& cName) {
  if (StartsWith(Upper(Trim(cName)), "ZR.COLOR."))
    return ErrorValue("[Constante ZR.Color no soportada: " + cName + "]");
  return ErrorValue("[Variable no encontrada: " + cName + "]");
}

Value TEvaluadorFormulas::HashGet(const Hash& hHash, std::string_view cKey, const Value& xDefault) {
  const Value* found = FindLoose(hHash, cKey);
  return found ? *found : xDefault;
}

Value TEvaluadorFormulas::HashGet(const Value& hHash, std::string_view cKey, const Value& xDefault) {
  const Hash* h = hHash.HashIf();
  return h ? HashGet(*h, cKey, xDefault) : xDefault;
}

bool TEvaluadorFormulas::HashHasKey(const Hash& hHash, std::string_view cKey) {
  return FindLoose(hHash, cKey) != nullptr;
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
