// TTable.cpp - life cycle, persistence and the table's value routines.
#include "engine/tables/TTable.h"

#include <algorithm>
#include <cctype>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/values/TextForms.h"

namespace zr {

// Builds the object as a shared instance and runs Init on it; Create is not called here, so the
// caller must call it before the table's header is normalised.
std::shared_ptr<TTable> TTable::New(Object* oParent) {
  auto t = std::make_shared<TTable>();
  t->Init(oParent);
  return t;
}

TTable::~TTable() = default;

// Resets every member to its default after the base Init. The sections cache is set to nil, not to
// an empty hash, so that RunSections normalises again on its first use.
TTable& TTable::Init(Object* oParent) {
  TRectangle::Init(oParent);
  cName = Value("Tabla");
  cType = Value("TTable");
  nWidth = Value(80);
  nHeight = Value(45);
  cBackgroundColor = Value("#f8fafc");
  hHeader = Hash();
  hSections = Hash();
  hGroup = Hash();
  cPageBreakCondition.clear();
  lFixedSeparators = false;
  lFooterOnBottom = true;
  cHeightMode = "fixed";
  hCellObjectCache = Hash();
  hCellRenderCache = Hash();
  hNormalizedSectionsCache = Value();
  hPerformanceDiagnostics = Hash();
  return *this;
}

// After the base Create, the header is normalised. The copy in hSections is replaced only when
// hSections already holds a header hash, which keeps the two header copies the same.
TTable* TTable::Create() {
  TRectangle::Create();
  NormalizeHeader();
  if (hSections.Get("header").IsHash()) hSections.Set("header", hHeader);
  return this;
}

// Cell objects and both caches are released before the base End, while the table is still whole.
void TTable::End() {
  ClearCellObjectCache();
  hCellRenderCache.Clear();
  hNormalizedSectionsCache = Value();
  hPerformanceDiagnostics = Hash();
  TRectangle::End();
}

// Cell objects and the sections cache are dropped before anything is read, so objects built from
// the previous template are never reused for the new one.
TTable& TTable::Load(const Value& hEntry) {
  ClearCellObjectCache();
  hNormalizedSectionsCache = Value();
  TRectangle::Load(hEntry);
  if (hEntry.IsHash()) {
    const Hash& e = hEntry.AsHash();
    const Value pageBreak = e.Get("cPageBreakCondition");
    cPageBreakCondition = pageBreak.IsText() ? pageBreak.AsText() : "";
    const Value fixed = e.Get("lFixedSeparators");
    // Only a logical true turns this on; a missing key or a value of any other kind leaves it off.
    lFixedSeparators = fixed.IsLogical() && fixed.AsLogical();
    const Value onBottom = e.Get("lFooterOnBottom", true);
    // Defaults to true. Only a logical false turns it off, so a number 0 or a text "false" keeps
    // the footer on the bottom.
    lFooterOnBottom = !(onBottom.IsLogical() && !onBottom.AsLogical());
    // Any value other than "content" falls back to "fixed" once trimmed and lowered. For example,
    // " Content " becomes "content" and "auto" becomes "fixed".
    cHeightMode = Lower(Trim(StringValue(e.Get("cHeightMode")))) == "content" ? "content" : "fixed";
    // A shallow copy: storing the header below must not change the entry.
    hSections = Hash();
    for (const auto& [key, value] : AsHash(e.Get("hSections"))) hSections.Set(key, value);
    const Value sectionHeader = hSections.Get("header");
    const Value entryHeader = e.Get("hHeader");
    // The header inside hSections takes precedence over the entry's separate hHeader key.
    hHeader = sectionHeader.IsHash() ? sectionHeader.AsHash() : AsHash(entryHeader);
    hGroup = NormalizeGroupSettings(Value(AsHash(e.Get("hGroup"))));
    // The entry's hHeader is copied into the sections only when the sections had no header of
    // their own.
    if (!sectionHeader.IsHash() && entryHeader.IsHash()) hSections.Set("header", entryHeader);
  }
  // The sections are normalised and cached here, so every later run reads this form.
  hNormalizedSectionsCache = Value(NormalizeSections());
  return *this;
}

Hash TTable::Save() {
  // NormalizeSections runs before the members are written; its returned hash is not used here.
  NormalizeSections();
  Hash h = TRectangle::Save();
  h.Set("hSections", hSections);
  h.Set("cPageBreakCondition", cPageBreakCondition);
  h.Set("lFixedSeparators", lFixedSeparators);
  h.Set("lFooterOnBottom", lFooterOnBottom);
  h.Set("cHeightMode", cHeightMode == "content" ? "content" : "fixed");
  h.Set("hHeader", hHeader);
  h.Set("hGroup", hGroup);
  return h;
}

// Returns a clone, so a caller cannot change the table's own diagnostics.
Hash TTable::GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

bool TTable::RespondsTo(std::string_view operation) const {
  return operation == "GenerarDatosExportables" || operation == "GetPerformanceDiagnostics" ||
         operation == "ImprimeUltimaPaginaSinRegistros" || operation == "LineasRegistroSegunPaginas" ||
         TRectangle::RespondsTo(operation);
}

Value TTable::Send(std::string_view operation, std::span<const Value> args) {
  if (operation == "GenerarDatosExportables") {
    // The context is taken from the first argument only when that argument is an object; otherwise
    // it is null.
    Object* ctx = !args.empty() && args[0].IsObject() ? args[0].AsObject().get() : nullptr;
    return Value(GenerarDatosExportables(ctx));
  }
  if (operation == "GetPerformanceDiagnostics") return Value(GetPerformanceDiagnostics());
  if (operation == "ImprimeUltimaPaginaSinRegistros") return Value(ImprimeUltimaPaginaSinRegistros());
  if (operation == "LineasRegistroSegunPaginas") return Value(LineasRegistroSegunPaginas());
  return TRectangle::Send(operation, args);
}

// Texts are lowered and stripped of blanks before the search, so "LastPage ()" matches
// "lastpage(".
bool TTable::ImprimeUltimaPaginaSinRegistros() {
  const Hash sections = RunSections();
  return AnyText(Value(sections),
                 [](const std::string& c) { return LowerWithoutBlanks(c).find("lastpage(") != std::string::npos; }) ||
         AlgunaCondicion(sections, {"header", "footer"}, DistingueUltimaPagina);
}

bool TTable::LineasRegistroSegunPaginas() {
  return AlgunaCondicion(RunSections(), {"detail", "groupHeader", "groupFooter"},
                         TContextoEjecucion::LlamaFuncionTotalPaginas);
}

// Stops at the first line that passes. A section, or its "aLines", that is missing or of the wrong
// kind reads as an empty array and adds nothing.
bool TTable::AlgunaCondicion(const Hash& sections, std::initializer_list<std::string_view> names,
                             bool (*test)(std::string_view)) {
  for (const std::string_view section : names) {
    for (const Value& line : AsArray(HGet(sections.Get(section), "aLines"))) {
      for (const std::string_view key : {"cConditionFormula", "cSuppressCondition"}) {
        const Value condition = HGet(line, key);
        if (condition.IsText() && test(condition.AsText())) return true;
      }
    }
  }
  return false;
}

// Worked example: "Page() = TotalPages()" becomes "page()=totalpages()". It has no "lastpage(", it
// has "pages(", and "page(" sits at position 0, so the result is true. "TotalPages() > 1" has no
// standalone "page(", so it is false.
bool TTable::DistingueUltimaPagina(std::string_view formula) {
  const std::string c = LowerWithoutBlanks(formula);
  if (c.find("lastpage(") != std::string::npos) return true;
  if (c.find("pages(") == std::string::npos) return false;  // PAGES and TOTALPAGES, not their BY forms
  // PAGE itself, not the end of a longer name such as LASTPAGE.
  for (std::size_t p = c.find("page("); p != std::string::npos; p = c.find("page(", p + 1)) {
    // A match at position 0 is treated as if a blank preceded it.
    const unsigned char before = p == 0 ? ' ' : static_cast<unsigned char>(c[p - 1]);
    // A letter, digit, '_' or '.' before the match makes it part of a longer name or a member, for
    // example "mypage(" or "x.page(", and it is skipped.
    if (!(std::isalnum(before) || before == '_' || before == '.')) return true;
  }
  return false;
}

// Returns the cached form when there is one. Load and End clear the cache.
Hash TTable::RunSections() {
  if (hNormalizedSectionsCache.IsHash()) return hNormalizedSectionsCache.AsHash();
  hNormalizedSectionsCache = Value(NormalizeSections());
  return hNormalizedSectionsCache.AsHash();
}

// ---- shared value routines

Value TTable::HGet(const Value& h, std::string_view key, const Value& def) { return zr::HGet(h, key, def); }

// Returns false for anything that is not a hash.
bool TTable::HHas(const Value& h, std::string_view key) { return h.IsHash() && h.AsHash().Has(key); }

Array TTable::AsArray(const Value& x) { return x.IsArray() ? x.AsArray() : Array(); }

Hash TTable::AsHash(const Value& x) { return x.IsHash() ? x.AsHash() : Hash(); }

// Keys come out in the hash's iteration order. A value that is not a hash gives an empty array.
Array TTable::HashKeys(const Value& x) {
  Array keys;
  if (x.IsHash()) {
    for (const auto& [key, value] : x.AsHash()) keys.Add(Value(key));
  }
  return keys;
}

bool TTable::BoolValue(const Value& x) { return ValorALogico(x); }

// Commas become dots before parsing, so the text "3,5" reads as 3.5. Values of any other kind give
// zero.
Number TTable::NumValue(const Value& x) {
  if (x.IsNumber()) return x.AsNumber();
  if (x.IsText()) {
    std::string t = x.AsText();
    std::replace(t.begin(), t.end(), ',', '.');
    return TextToNumber(t);
  }
  return Number{0, 0};
}

std::string TTable::StringValue(const Value& x) { return ValorAString(x); }

bool TTable::ObjHas(const Value& x, const Value& name) {
  // Gives false for a non-object, a null object or a name that is not text. Otherwise it tries the
  // name as written and then in upper case.
  if (!x.IsObject() || !x.AsObject() || !name.IsText()) return false;
  return x.AsObject()->RespondsTo(name.AsText()) || x.AsObject()->RespondsTo(Upper(name.AsText()));
}

bool TTable::IsHexColor6(const Value& x) {
  // Accepts only "#" followed by exactly six hex digits in either case; "#abc" is rejected.
  if (!x.IsText() || x.AsText().size() != 7 || x.AsText()[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = x.AsText()[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

double TTable::SumColumnWidth(const Array& aCells) {
  double sum = 0;
  // A cell whose "nWidth" is missing or not numeric adds 0.
  for (const Value& cell : aCells) sum += NumValue(HGet(cell, "nWidth")).value;
  return sum;
}

// On duplicate keys the later hash wins: c over b, and b over a. The reserve is an upper bound on
// the size.
Hash TTable::TableMerge(const Hash& a, const Hash& b, const Value& c) {
  Hash m;
  m.Reserve(a.Len() + b.Len() + (c.IsHash() ? c.AsHash().Len() : 0));
  for (const auto& [key, value] : a) m.Set(key, value);
  for (const auto& [key, value] : b) m.Set(key, value);
  if (c.IsHash()) {
    for (const auto& [key, value] : c.AsHash()) m.Set(key, value);
  }
  return m;
}

std::string TTable::NormalizeHashKeyName(const Value& xKey) {
  if (xKey.IsText()) return xKey.AsText();
  // A text key is returned unchanged. Any other key uses its expression text: "NIL" gives an empty
  // name, and one pair of surrounding quotes is stripped, so "\"A\"" gives A.
  std::string t(Trim(ExpressionText(xKey)));
  if (t == "NIL") return "";
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
  return t;
}

}  // namespace zr
