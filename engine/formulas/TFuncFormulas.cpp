// TFuncFormulas.cpp - life cycle, the dispatcher, the argument conventions and
// the few functions that belong to no family (Empty, IsNull, NULL, Max,
// Barcode).
#include "engine/formulas/TFuncFormulas.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

using Handler = Value (*)(TFuncFormulas&, const Array&);

struct Entry {
  std::string_view key;      // upper-case name the dispatcher matches
  std::string_view display;  // name shown in the catalogue and error texts
  Handler run;
};

// Argument i (1-based) or `def` when the call gave fewer arguments.
const Value& ArgAt(const Array& a, std::size_t i, const Value& def) {
  return i >= 1 && i <= a.Len() ? a[i - 1] : def;
}

const Value kNil;
const Value kEmptyText{std::string()};
const Value kZero{0};
const Value kOne{1};

// The catalogue, in its documented order. The first-argument default is ""
// for the text functions and nil for the others; later arguments are nil
// unless a default is written here.
const Entry kEntries[] = {
    {"ABS", "Abs", [](TFuncFormulas& f, const Array& a) { return f.Abs(ArgAt(a, 1, kNil)); }},
    {"ADDDAYS", "AddDays",
     [](TFuncFormulas& f, const Array& a) { return f.AddDays(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil)); }},
    {"ALLTRIM", "AllTrim",
     [](TFuncFormulas& f, const Array& a) { return f.AllTrim(ArgAt(a, 1, kEmptyText)); }},
    {"AT", "At",
     [](TFuncFormulas& f, const Array& a) { return f.At(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil)); }},
    {"BARCODE", "Barcode",
     [](TFuncFormulas& f, const Array& a) { return f.Barcode(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil)); }},
    {"CHR", "Chr", [](TFuncFormulas& f, const Array& a) { return f.Chr(ArgAt(a, 1, kNil)); }},
    {"CONTAINS", "Contains",
     [](TFuncFormulas& f, const Array& a) {
       return f.Contains(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil));
     }},
    {"CTOD", "CToD", [](TFuncFormulas& f, const Array& a) { return f.CToD(ArgAt(a, 1, kEmptyText)); }},
    {"DATE", "Date", [](TFuncFormulas& f, const Array&) { return f.Date(); }},
    {"DATEYMD", "DateYMD",
     [](TFuncFormulas& f, const Array& a) {
       return f.DateYMD(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil), ArgAt(a, 3, kNil));
     }},
    {"DOW", "Dow", [](TFuncFormulas& f, const Array& a) { return f.Dow(ArgAt(a, 1, kNil)); }},
    {"DTOC", "DToC", [](TFuncFormulas& f, const Array& a) { return f.DToC(ArgAt(a, 1, kNil)); }},
    {"DTOS", "DToS", [](TFuncFormulas& f, const Array& a) { return f.DToS(ArgAt(a, 1, kNil)); }},
    {"EMPTY", "Empty", [](TFuncFormulas& f, const Array& a) { return f.Empty(ArgAt(a, 1, kNil)); }},
    {"EXP10", "Exp10", [](TFuncFormulas& f, const Array& a) { return f.Exp10(ArgAt(a, 1, kNil)); }},
    {"HB_MEMOREAD", "hb_MemoRead",
     [](TFuncFormulas& f, const Array& a) { return f.hb_MemoRead(ArgAt(a, 1, kEmptyText)); }},
    {"HOUR", "Hour", [](TFuncFormulas& f, const Array& a) { return f.Hour(ArgAt(a, 1, kNil)); }},
    {"INT", "Int", [](TFuncFormulas& f, const Array& a) { return f.Int(ArgAt(a, 1, kNil)); }},
    {"ISNULL", "IsNull", [](TFuncFormulas& f, const Array& a) { return f.IsNull(ArgAt(a, 1, kNil)); }},
    {"LEFT", "Left",
     [](TFuncFormulas& f, const Array& a) { return f.Left(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil)); }},
    {"LEN", "Len", [](TFuncFormulas& f, const Array& a) { return f.Len(ArgAt(a, 1, kEmptyText)); }},
    {"LOADFILE", "LoadFile",
     [](TFuncFormulas& f, const Array& a) {
       return f.LoadFile(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kEmptyText));
     }},
    {"LOWER", "Lower", [](TFuncFormulas& f, const Array& a) { return f.Lower(ArgAt(a, 1, kEmptyText)); }},
    {"LTRIM", "LTrim", [](TFuncFormulas& f, const Array& a) { return f.LTrim(ArgAt(a, 1, kEmptyText)); }},
    {"MAX", "Max", [](TFuncFormulas& f, const Array& a) { return f.Max(a); }},
    {"MONTH", "Month", [](TFuncFormulas& f, const Array& a) { return f.Month(ArgAt(a, 1, kNil)); }},
    {"NOW", "Now", [](TFuncFormulas& f, const Array&) { return f.Now(); }},
    {"NULL", "NULL", [](TFuncFormulas& f, const Array&) { return f.Null(); }},
    {"RAT", "RAt",
     [](TFuncFormulas& f, const Array& a) { return f.RAt(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil)); }},
    {"STRPOS", "StrPos",
     [](TFuncFormulas& f, const Array& a) {
       return f.StrPos(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil), ArgAt(a, 3, kOne));
     }},
    {"RIGHT", "Right",
     [](TFuncFormulas& f, const Array& a) { return f.Right(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil)); }},
    {"RGB", "RGB",
     [](TFuncFormulas& f, const Array& a) {
       return f.RGB(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil), ArgAt(a, 3, kNil));
     }},
    {"ROUND", "Round",
     [](TFuncFormulas& f, const Array& a) { return f.Round(ArgAt(a, 1, kNil), ArgAt(a, 2, kZero)); }},
    {"RTRIM", "RTrim", [](TFuncFormulas& f, const Array& a) { return f.RTrim(ArgAt(a, 1, kEmptyText)); }},
    {"STOD", "SToD", [](TFuncFormulas& f, const Array& a) { return f.SToD(ArgAt(a, 1, kEmptyText)); }},
    {"STR", "Str",
     [](TFuncFormulas& f, const Array& a) {
       return f.Str(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil), ArgAt(a, 3, kNil));
     }},
    {"STRTRAN", "StrTran",
     [](TFuncFormulas& f, const Array& a) {
       return f.StrTran(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil), ArgAt(a, 3, kEmptyText),
                        ArgAt(a, 4, kOne), ArgAt(a, 5, kNil));
     }},
    {"SUBSTR", "SubStr",
     [](TFuncFormulas& f, const Array& a) {
       return f.SubStr(ArgAt(a, 1, kEmptyText), ArgAt(a, 2, kNil), ArgAt(a, 3, kNil));
     }},
    {"TRANSFORM", "Transform",
     [](TFuncFormulas& f, const Array& a) { return f.Transform(ArgAt(a, 1, kNil), ArgAt(a, 2, kNil)); }},
    {"UPPER", "Upper", [](TFuncFormulas& f, const Array& a) { return f.Upper(ArgAt(a, 1, kEmptyText)); }},
    {"VAL", "Val", [](TFuncFormulas& f, const Array& a) { return f.Val(ArgAt(a, 1, kEmptyText)); }},
    {"YEAR", "Year", [](TFuncFormulas& f, const Array& a) { return f.Year(ArgAt(a, 1, kNil)); }},
};

const std::unordered_map<std::string_view, const Entry*>& EntryIndex() {
  static const std::unordered_map<std::string_view, const Entry*> index = [] {
    std::unordered_map<std::string_view, const Entry*> m;
    for (const Entry& e : kEntries) m.emplace(e.key, &e);
    return m;
  }();
  return index;
}

// The installed barcode builder. A call takes its own reference under the
// lock and builds outside it, so a builder installed meanwhile never changes
// or ends one that is running.
struct BarcodeBuilderSlot {
  std::mutex guard;
  std::shared_ptr<const TFuncFormulas::BarcodeBuilder> builder;
};
BarcodeBuilderSlot& InstalledBarcodeBuilder() {
  static BarcodeBuilderSlot slot;
  return slot;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

std::shared_ptr<TFuncFormulas> TFuncFormulas::New() {
  auto lib = std::make_shared<TFuncFormulas>();
  lib->Init();
  return lib;
}
TFuncFormulas::TFuncFormulas() = default;
TFuncFormulas::~TFuncFormulas() = default;

TFuncFormulas& TFuncFormulas::Init() {
  hFunciones = Hash();
  hFunciones.Reserve(std::size(kEntries));
  for (const Entry& e : kEntries) hFunciones.Set(e.key, Value(e.display));
  hTransformPlanCache = Hash();
  lCreated = false;
  return *this;
}

TFuncFormulas* TFuncFormulas::Create() {
  lCreated = true;
  return this;
}

void TFuncFormulas::End() {
  hFunciones.Clear();
  hTransformPlanCache.Clear();
  lCreated = false;
}

void TFuncFormulas::SetBarcodeBuilder(BarcodeBuilder fn) {
  auto builder = fn ? std::make_shared<const BarcodeBuilder>(std::move(fn)) : nullptr;
  BarcodeBuilderSlot& slot = InstalledBarcodeBuilder();
  std::lock_guard<std::mutex> lock(slot.guard);
  slot.builder = std::move(builder);
}

// ---------------------------------------------------------------- dispatch

Value TFuncFormulas::Ejecutar(const std::string& cNombre, const Array& aArgumentos) {
  std::string_view key = Trim(cNombre);
  std::string upper;
  for (char c : key) {
    if (c >= 'a' && c <= 'z') {
      upper = zr::Upper(key);
      key = upper;
      break;
    }
  }
  const auto& index = EntryIndex();
  auto it = index.find(key);
  if (it == index.end()) return Value("[Funcion no implementada: " + cNombre + "]");
  return it->second->run(*this, aArgumentos);
}

// ---------------------------------------------------------------- argument helpers

std::string TFuncFormulas::ValorAString(const Value& v) { return ValueTextWhole(v); }

std::string_view TFuncFormulas::VistaTexto(const Value& v, std::string& buffer) {
  if (const std::string* t = v.TextIf()) return *t;
  buffer = ValorAString(v);
  return buffer;
}

bool TFuncFormulas::EsNumerico(const Value& v) {
  if (v.IsNumber()) return true;
  const std::string* text = v.TextIf();
  if (text == nullptr) return false;
  std::string_view t = Trim(*text);
  bool digit = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '+' || c == '-') {
      if (i != 0) return false;
    } else if (c != '.' && c != ',') {
      return false;
    }
  }
  return digit;
}

// The number of an argument is its text form read back, so a number counts
// with the digits it shows: 10 / 3 carries 2 decimals and reads as 3.33, and
// an infinite or NaN number, which shows no digits, reads as 0. A finite whole
// value is written in full and reads back unchanged, so it skips the round trip.
double TFuncFormulas::NumeroDe(const Value& v) {
  if (v.IsNumber()) {
    double n = v.Num();
    if (std::isfinite(n) && n == std::trunc(n)) return n;
  }
  return TextToNumber(ValorAString(v)).value;
}

bool TFuncFormulas::EsNuloOBlanco(const Value& v) {
  if (v.IsNil()) return true;
  const std::string* text = v.TextIf();
  return text != nullptr && IsBlankText(*text);
}

double TFuncFormulas::EnteroDe(const Value& v) {
  double n = NumeroDe(v);
  return std::isfinite(n) ? std::trunc(n) : n;  // TextToNumber may give infinity
}

std::int64_t TFuncFormulas::EnteroAcotado(double v, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(v)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(std::trunc(v));
}

std::string TFuncFormulas::ErrorFuncion(std::string_view display) {
  std::string out = "[Funcion ";
  out += display;
  out += " no valida]";
  return out;
}

// ---------------------------------------------------------------- miscellany

Value TFuncFormulas::Empty(const Value& x) {
  switch (x.kind()) {
    case Kind::Nil: return true;
    case Kind::Logical: return !x.AsLogical();
    case Kind::Text: return IsBlankText(x.AsText());
    case Kind::Number: return x.Num() == 0.0;
    case Kind::Array: return x.AsArray().Empty();
    case Kind::Hash: return x.AsHash().Empty();
    default: return false;  // dates (even the empty date), timestamps, objects, callables
  }
}

Value TFuncFormulas::IsNull(const Value& x) { return x.IsNil(); }

Value TFuncFormulas::Null() { return Value(); }

namespace {

// Whether b is greater than a for Max. Values of different kinds (and kinds
// without an order) are never greater, so the earlier argument stays.
bool MaxGreater(const Value& b, const Value& a) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Number: return b.Num() > a.Num();
    case Kind::Date: return b.AsDate().julian > a.AsDate().julian;
    case Kind::Timestamp: {
      Timestamp ta = a.AsTimestamp(), tb = b.AsTimestamp();
      return tb.julian > ta.julian || (tb.julian == ta.julian && tb.millis > ta.millis);
    }
    case Kind::Logical: return b.AsLogical() && !a.AsLogical();
    case Kind::Text: return TextGreater(b.AsText(), a.AsText());
    default: return false;
  }
}

}  // namespace

Value TFuncFormulas::Max(const Array& aValores) { return MaxArray(aValores); }

Value TFuncFormulas::MaxArray(const Array& a) {
  if (a.Empty()) return Value();
  std::size_t best = 0;
  for (std::size_t i = 1; i < a.Len(); ++i)
    if (MaxGreater(a[i], a[best])) best = i;
  return a[best];
}

Value TFuncFormulas::Barcode(const Value& type, const Value& content) {
  if (type.IsNil() || content.IsNil()) {
    Hash h;
    h.Set("tipo", "barcode");
    h.Set("error", "Funcion Barcode no valida");
    return h;
  }
  // The arguments go to the builder by position, as Crear(type, content); the
  // builder's first place is its content, so BARCODE's first argument is what
  // gets encoded and its second names the symbology.
  std::shared_ptr<const BarcodeBuilder> builder;
  {
    BarcodeBuilderSlot& slot = InstalledBarcodeBuilder();
    std::lock_guard<std::mutex> lock(slot.guard);
    builder = slot.builder;
  }
  if (builder) return (*builder)(type, content);
  // No builder linked in: the same four keys as any builder error.
  Hash h;
  h.Set("tipo", "barcode");
  h.Set("barcodeTipo", "");
  h.Set("texto", "");
  h.Set("error", "Generador de codigos de barras no disponible");
  return h;
}

}  // namespace zr
