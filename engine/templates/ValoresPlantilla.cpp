// ValoresPlantilla.cpp - coercions and defaults shared by TDocument and
// TPlantilla.
#include "engine/templates/ValoresPlantilla.h"

#include <algorithm>

#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr::plantilla {

// Text with a comma is copied and every comma turned into a dot before parsing, so "148,5" is read
// as "148.5"; text without a comma is parsed as it stands.
Number ValueNumber(const Value& x) {
  switch (x.kind()) {
    case Kind::Number: return x.AsNumber();
    case Kind::Logical: return Number{x.AsLogical() ? 1.0 : 0.0, 0};
    case Kind::Text: {
      const std::string& c = x.AsText();
      if (c.find(',') == std::string::npos) return TextToNumber(c);
      std::string cPunto = c;
      std::replace(cPunto.begin(), cPunto.end(), ',', '.');
      return TextToNumber(cPunto);
    }
    // Nil and every kind not listed above (hash, array and others) give zero with no decimals.
    default: return Number{0.0, 0};
  }
}

// IntPart is applied to the full coerced number, so a text "12,9" first becomes 12.9 and then 12.
Number ValueInt(const Value& x) { return Number::IntPart(ValueNumber(x)); }

bool ValueBool(const Value& x) {
  switch (x.kind()) {
    case Kind::Logical: return x.AsLogical();
    case Kind::Number: return x.Num() != 0.0;
    case Kind::Text: {
      const std::string c = Lower(Trim(x.AsText()));
      // The trimmed, lower-cased text is looked up as a substring of the list, so " YES " becomes
      // "yes" and is found; the empty text is excluded before the lookup.
      return !c.empty() && std::string_view("1.true.t.si.y.yes").find(c) != std::string_view::npos;
    }
    default: return false;
  }
}

bool IsHexColor(const Value& x) {
  // Any value is first turned into its text form, so only a text (or a value whose text form) is
  // exactly seven bytes starting with "#" can pass.
  const std::string c = ValueText(x);
  if (c.size() != 7 || c[0] != '#') return false;
  return std::all_of(c.begin() + 1, c.end(), [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
  });
}

Array HashKeys(const Value& h) {
  Array aClaves;
  if (const Hash* p = h.HashIf()) {
    aClaves.Reserve(p->Len());
    // Each key becomes a text value, in the order the hash iterates its entries.
    for (const auto& [k, v] : *p) aClaves.Add(Value(k));
  }
  return aClaves;
}

Value HSet(const Value& h, std::string_view cClave, Value xValor) {
  if (const Hash* p = h.HashIf()) {
    Hash hDestino = *p;  // shares the caller's hash
    hDestino.Set(cClave, std::move(xValor));
  }
  return h;
}

Hash DefaultLabelLayout() {
  Hash h;
  // Room is made for the twelve keys set below.
  h.Reserve(12);
  h.Set("nLabelWidth", Value::Num(70.0, 1));
  h.Set("nLabelHeight", Value::Num(37.0, 1));
  h.Set("nColumns", Value(3));
  h.Set("nRows", Value(8));
  h.Set("nMarginLeft", Value::Num(0.0, 1));
  h.Set("nMarginTop", Value::Num(0.0, 1));
  h.Set("nGapHorizontal", Value::Num(0.0, 1));
  h.Set("nGapVertical", Value::Num(0.0, 1));
  h.Set("cFlow", Value("row"));
  h.Set("cLabelFormat", Value("manual"));
  h.Set("nPrintOffsetX", Value::Num(0.0, 1));
  h.Set("nPrintOffsetY", Value::Num(0.0, 1));
  return h;
}

std::string CurrentTimestamp() {
  const Timestamp t = LocalNow();
  // The Julian day of the local timestamp becomes the date part and its milliseconds of the day
  // the time part, joined by a literal "T".
  return DateToDTOS(Date{t.julian}) + "T" + TimeOfDayText(t.millis);
}

}  // namespace zr::plantilla
