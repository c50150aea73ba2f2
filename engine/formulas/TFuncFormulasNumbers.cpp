// TFuncFormulasNumbers.cpp - the number and colour functions. Rounding is
// half away from zero on the shortest decimal text of the double, so
// Round(2.675, 2) is 2.68 and Str(0.125, 10, 2) ends in 0.13.
#include <cmath>
#include <cstdint>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {
// Widths and decimal counts can come from data; beyond these limits they are
// taken as the limit, so a formula cannot ask for gigabytes of blanks.
constexpr std::int64_t kMaxStrWidth = 65535;
constexpr std::int64_t kMaxDecimals = 999;
}  // namespace

Value TFuncFormulas::Abs(const Value& x) {
  if (!EsNumerico(x)) return ErrorFuncion("Abs");
  Number n = x.IsNumber() ? x.AsNumber() : TextToNumber(ValorAString(x));
  return Number::Abs(n);
}

Value TFuncFormulas::Int(const Value& x) {
  if (!EsNumerico(x)) return ErrorFuncion("Int");
  return Value::Num(EnteroDe(x), 0);
}

Value TFuncFormulas::Exp10(const Value& x) {
  if (!EsNumerico(x)) return ErrorFuncion("Exp10");
  double r = std::pow(10.0, NumeroDe(x));
  if (!std::isfinite(r) || r == std::trunc(r)) return Value::Num(r, 0);
  int decimals = RealDecimals(r);
  return Value::Num(r, decimals > 0 ? decimals : 10);  // below 1e-10 shows as 0.0000000000
}

Value TFuncFormulas::Round(const Value& x, const Value& decimals) {
  if (!EsNumerico(x) || !EsNumerico(decimals)) return ErrorFuncion("Round");
  int d = static_cast<int>(EnteroAcotado(EnteroDe(decimals), -kMaxDecimals, kMaxDecimals));
  double r = RoundHalfAway(NumeroDe(x), d);
  if (d <= 0) return Value::Num(std::isfinite(r) ? std::trunc(r) : r, 0);
  return Value::Num(r, d);
}

Value TFuncFormulas::Str(const Value& x, const Value& width, const Value& decimals) {
  std::int64_t w = width.IsNil() ? 10 : EnteroAcotado(EnteroDe(width), 0, kMaxStrWidth);
  int d = decimals.IsNil()
              ? 0
              : static_cast<int>(EnteroAcotado(EnteroDe(decimals), 0, kMaxDecimals));
  if (w <= 0) return std::string();
  const std::size_t field = static_cast<std::size_t>(w);
  if (EsNuloOBlanco(x)) return std::string(field, ' ');
  if (!EsNumerico(x)) return ErrorFuncion("Str");
  std::string s(Trim(NumberWidth(NumeroDe(x), 30, d)));
  if (s.size() > field) return std::string(field, '*');
  return std::string(field - s.size(), ' ') + s;
}

// The leading number of a text: blanks skipped, then a sign in the first
// place, digits and the first "."; anything else ends it.
Number TFuncFormulas::ExtraerNumeroInicial(std::string_view s) {
  std::string_view t = TrimLeft(s);
  std::size_t i = 0;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c == '+' || c == '-') && i == 0) {
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return TextToNumber("0");
  return TextToNumber(t.substr(0, i));
}

Value TFuncFormulas::Val(const Value& x) { return ExtraerNumeroInicial(ValorAString(x)); }

int TFuncFormulas::NormalizarComponenteColor(const Value& v) {
  return static_cast<int>(EnteroAcotado(EnteroDe(v), 0, 255));
}

Value TFuncFormulas::RGB(const Value& red, const Value& green, const Value& blue) {
  if (red.IsNil() || green.IsNil() || blue.IsNil()) return ErrorFuncion("RGB");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (const Value* v : {&red, &green, &blue}) {
    int c = NormalizarComponenteColor(*v);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace zr
