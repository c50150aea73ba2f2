// TFuncFormulasDates.cpp - reading dates from any argument, the visible and
// serial date texts, and the date and time functions.
//
// A date is read from a date value as it is, from a timestamp by its day, and
// from anything else through its text form: first the serial form (exactly 8
// characters, a number above 0, no "/"), then the visible form
// day/month/year, where a year below 100 lies in the 2000s.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

// ---------------------------------------------------------------- reading

zr::Date TFuncFormulas::FechaDesdeValor(const Value& v) {
  if (v.IsDate()) return v.AsDate();
  if (v.IsTimestamp()) return zr::Date{v.AsTimestamp().julian};
  std::string text = ValorAString(v);
  std::string_view t = Trim(text);
  if (t.size() == 8 && TextToNumber(t).value > 0 && t.find('/') == std::string_view::npos) {
    zr::Date d = FechaDesdeTextoSerial(t);
    if (!d.IsEmpty()) return d;
  }
  return FechaDesdeTextoVisible(t);
}

zr::Date TFuncFormulas::FechaDesdeTextoSerial(std::string_view text) { return DTOSToDate(Trim(text)); }

zr::Date TFuncFormulas::FechaDesdeTextoVisible(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.find('/') == std::string_view::npos) return {};
  std::vector<std::string> parts = Split(t, '/');
  if (parts.size() != 3) return {};
  double day = TextToNumber(parts[0]).value;
  double month = TextToNumber(parts[1]).value;
  double year = TextToNumber(parts[2]).value;  // a time after the year is ignored
  if (year < 100) year += 2000;
  return FechaDesdePartes(year, month, day);
}

// The date whose serial text is the year in four digits, the month and the
// day in two, zero-filled; a part too wide or negative leaves no valid
// serial text, so no date.
zr::Date TFuncFormulas::FechaDesdePartes(double year, double month, double day) {
  std::string serial = NumberZeroFill(year, 4) + NumberZeroFill(month, 2) + NumberZeroFill(day, 2);
  if (serial.size() != 8) return {};
  return DTOSToDate(serial);
}

// ---------------------------------------------------------------- writing

std::string TFuncFormulas::FormatearFechaVisible(zr::Date d) {
  std::string s = DateToDTOS(d);
  return s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(2, 2);
}

std::string TFuncFormulas::FormatearFechaVisibleLarga(zr::Date d) {
  std::string s = DateToDTOS(d);
  return s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(0, 4);
}

// ---------------------------------------------------------------- functions

Value TFuncFormulas::Date() { return FormatearFechaVisible(zr::Date{LocalNow().julian}); }

Value TFuncFormulas::Now() { return Date(); }  // the date only, no time of day

Value TFuncFormulas::ConFechaLeida(const Value& v, std::string_view display, Value (*make)(zr::Date)) {
  zr::Date d = FechaDesdeValor(v);
  if (d.IsEmpty()) return ErrorFuncion(display);
  return make(d);
}

Value TFuncFormulas::CToD(const Value& text) {
  zr::Date d = FechaDesdeTextoVisible(ValorAString(text));
  if (d.IsEmpty()) return ErrorFuncion("CToD");
  return FormatearFechaVisible(d);
}

Value TFuncFormulas::SToD(const Value& text) {
  zr::Date d = FechaDesdeTextoSerial(ValorAString(text));
  if (d.IsEmpty()) return ErrorFuncion("SToD");
  return FormatearFechaVisible(d);
}

Value TFuncFormulas::DToC(const Value& date) {
  return ConFechaLeida(date, "DToC", [](zr::Date d) { return Value(FormatearFechaVisibleLarga(d)); });
}

Value TFuncFormulas::DToS(const Value& date) {
  return ConFechaLeida(date, "DToS", [](zr::Date d) { return Value(DateToDTOS(d)); });
}

Value TFuncFormulas::DateYMD(const Value& year, const Value& month, const Value& day) {
  if (!EsNumerico(year) || !EsNumerico(month) || !EsNumerico(day)) return ErrorFuncion("DateYMD");
  zr::Date d = FechaDesdePartes(EnteroDe(year), EnteroDe(month), EnteroDe(day));
  if (d.IsEmpty()) return ErrorFuncion("DateYMD");
  return FormatearFechaVisible(d);
}

Value TFuncFormulas::AddDays(const Value& date, const Value& days) {
  zr::Date d = FechaDesdeValor(date);
  if (d.IsEmpty() || !EsNumerico(days)) return ErrorFuncion("AddDays");
  // The result must stay within the calendar (years 1 to 9999).
  static const std::int64_t kFirst = zr::Date::FromYMD(1, 1, 1).julian;
  static const std::int64_t kLast = zr::Date::FromYMD(9999, 12, 31).julian;
  std::int64_t n = EnteroAcotado(EnteroDe(days), -kLast, kLast);
  std::int64_t julian = d.julian + n;
  if (julian < kFirst || julian > kLast) return ErrorFuncion("AddDays");
  return FormatearFechaVisible(zr::Date{static_cast<std::int32_t>(julian)});
}

Value TFuncFormulas::Year(const Value& date) {
  return ConFechaLeida(date, "Year", [](zr::Date d) {
    int y, m, dd;
    d.ToYMD(y, m, dd);
    return Value(y);
  });
}

Value TFuncFormulas::Month(const Value& date) {
  return ConFechaLeida(date, "Month", [](zr::Date d) {
    int y, m, dd;
    d.ToYMD(y, m, dd);
    return Value(m);
  });
}

Value TFuncFormulas::Dow(const Value& date) {
  return ConFechaLeida(date, "Dow", [](zr::Date d) { return Value(d.DayOfWeek()); });
}

Value TFuncFormulas::Hour(const Value& time) {
  if (EsNuloOBlanco(time)) {
    std::string now = TimeOfDayText(LocalNow().millis);
    return TextToNumber(std::string_view(now).substr(0, 2));
  }
  if (time.IsTimestamp()) {
    double fraction = static_cast<double>(time.AsTimestamp().millis) / 86400000.0;
    return Value::Num(std::trunc(fraction * 24.0 + 0.0000001), 0);
  }
  if (time.IsDate()) return Value(0);
  std::string text = ValorAString(time);
  std::string_view t = Trim(text);
  std::size_t blank = t.find_last_of(" \t\r\n");  // a date may stand before the time
  if (blank != std::string_view::npos) t = Trim(t.substr(blank + 1));
  std::vector<std::string> parts = Split(t, ':');
  if (parts.size() < 2 || !EsNumerico(Value(parts[0]))) return ErrorFuncion("Hour");
  Number h = TextToNumber(parts[0]);
  if (h.value < 0 || h.value > 23) return ErrorFuncion("Hour");
  return h;
}

Value TFuncFormulas::DateDifference(const Value& a, const Value& b) {
  zr::Date da = FechaDesdeValor(a);
  zr::Date db = FechaDesdeValor(b);
  if (da.IsEmpty() || db.IsEmpty()) return Value();
  return Value::Num(static_cast<double>(da.julian) - static_cast<double>(db.julian), 0);
}

}  // namespace zr
