// TText.cpp - members, own keys, persistence and the value normalisations of
// the text object.
#include "engine/texts/TText.h"

#include <algorithm>
#include <array>

#include "engine/values/TextForms.h"

namespace zr {

namespace {

// How Load turns an own key's value into the member.
enum class Lectura : std::uint8_t {
  Texto,      // ValorAString
  Crudo,      // as it comes
  Entero,     // ValorAEntero
  Logico,     // ValorALogico
  Numero,     // ValorANumero
  Color,      // NormalizarTextColor
  Opacidad,   // NormalizarOpacity
  Vertical,   // NormalizarTextVerticalAlign
  Especial,   // cText, lTextWrap and cTextFitMode: read by Load itself
};

// One row per own key. Each row gives the key name, the member it fills, an optional alias, how
// Load converts the value, and whether a missing key clears the member.
struct CampoTexto {
  std::string_view cNombre;
  Value TText::*pMiembro;
  std::string_view cAlias;  // read when the key itself is absent ("" for none)
  Lectura eLectura;
  bool lLimpiaSiFalta;  // a missing key clears the member ("" or 0)
};

// The own keys in member order, which is also the order of Save.
const std::array<CampoTexto, 34> kCamposTexto = {{
    {"cText", &TText::cText, "", Lectura::Especial, false},
    {"cFontFamily", &TText::cFontFamily, "cFontName", Lectura::Texto, false},
    {"nFontSize", &TText::nFontSize, "", Lectura::Crudo, false},
    {"cFontSizeFormula", &TText::cFontSizeFormula, "", Lectura::Texto, true},
    {"nFontOutPrecision", &TText::nFontOutPrecision, "", Lectura::Entero, true},
    {"nFontPitchAndFamily", &TText::nFontPitchAndFamily, "", Lectura::Entero, true},
    {"lFontBold", &TText::lFontBold, "", Lectura::Logico, false},
    {"cFontBoldFormula", &TText::cFontBoldFormula, "", Lectura::Texto, true},
    {"lFontItalic", &TText::lFontItalic, "", Lectura::Logico, false},
    {"cFontItalicFormula", &TText::cFontItalicFormula, "", Lectura::Texto, true},
    {"lFontUnderline", &TText::lFontUnderline, "", Lectura::Logico, false},
    {"cFontUnderlineFormula", &TText::cFontUnderlineFormula, "", Lectura::Texto, true},
    {"lFontStrikeout", &TText::lFontStrikeout, "", Lectura::Logico, false},
    {"cFontStrikeoutFormula", &TText::cFontStrikeoutFormula, "", Lectura::Texto, true},
    {"cTextFitMode", &TText::cTextFitMode, "", Lectura::Especial, false},
    {"lTextWrap", &TText::lTextWrap, "", Lectura::Especial, false},
    {"lForceWrap", &TText::lForceWrap, "", Lectura::Logico, false},
    {"lAllowPageBreak", &TText::lAllowPageBreak, "", Lectura::Logico, false},
    {"nLineSpacing", &TText::nLineSpacing, "", Lectura::Numero, false},
    {"nParagraphSpacing", &TText::nParagraphSpacing, "", Lectura::Numero, false},
    {"lKeepEmptyParagraphs", &TText::lKeepEmptyParagraphs, "", Lectura::Logico, false},
    {"lTextAdjusted", &TText::lTextAdjusted, "", Lectura::Logico, false},
    {"lTrimSpaces", &TText::lTrimSpaces, "", Lectura::Logico, false},
    {"cTextFlowGroup", &TText::cTextFlowGroup, "", Lectura::Texto, false},
    {"nTextFlowOrder", &TText::nTextFlowOrder, "", Lectura::Entero, false},
    {"nTextFlowLineHeight", &TText::nTextFlowLineHeight, "", Lectura::Numero, false},
    {"cTextColor", &TText::cTextColor, "", Lectura::Color, false},
    {"cTextColorFormula", &TText::cTextColorFormula, "", Lectura::Texto, false},
    {"nTextOpacity", &TText::nTextOpacity, "", Lectura::Opacidad, false},
    {"cTextAlign", &TText::cTextAlign, "", Lectura::Texto, false},
    {"nTextDecimalPosition", &TText::nTextDecimalPosition, "", Lectura::Numero, false},
    {"cTextVerticalAlign", &TText::cTextVerticalAlign, "cVerticalAlign", Lectura::Vertical, false},
    {"cZr12SourceType", &TText::cZr12SourceType, "", Lectura::Texto, true},
    {"cZr12SourceJson", &TText::cZr12SourceJson, "", Lectura::Texto, true},
}};

// The names are derived from kCamposTexto, so ClavesPropias returns them in Save order without a
// second list to keep in step.
const std::array<std::string_view, 34> kClavesTexto = [] {
  std::array<std::string_view, 34> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = kCamposTexto[i].cNombre;
  return a;
}();

// Only lowercase hex digits are accepted. NormalizarTextColor lowers the text first, so "#ABC"
// still passes.
bool EsDigitoHexMinuscula(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Only a logical true counts. The text "true" or the number 1 are false here.
bool EsVerdad(const Value& v) { return v.IsLogical() && v.AsLogical(); }

}  // namespace

std::shared_ptr<TText> TText::New(Object* oOwner) {
  auto o = std::make_shared<TText>();
  o->Init(oOwner);
  return o;
}

std::span<const std::string_view> TText::ClavesPropias() { return kClavesTexto; }

// ---- life cycle

TText& TText::Init(Object* oOwner) {
  // A TText built once with its default member initialisers. Copying from it resets the 34 table
  // members to their initial values.
  static const TText kInicial;
  oParent = oOwner;
  for (const auto& c : kCamposTexto) this->*c.pMiembro = kInicial.*c.pMiembro;
  uTextFormulaPlan = Value();
  cTextFormulaPlanSource = Value("");
  oLecturasTotalPaginas.reset();
  hStaticRenderPrototype = Value();
  cName = Value("Texto");
  cType = Value("TText");
  // The borders are switched off after the base members are set.
  lBorderTop = lBorderRight = lBorderBottom = lBorderLeft = Value(false);
  return *this;
}

TText* TText::Create() { return this; }

void TText::End() {
  // Only the owner and the caches are cleared; the data members keep their values.
  oParent = nullptr;
  uTextFormulaPlan = Value();
  cTextFormulaPlanSource = Value("");
  oLecturasTotalPaginas.reset();
  hStaticRenderPrototype = Value();
}

Value* TText::Miembro(std::string_view cNombre) {
  // Names here must match exactly in case, unlike the case-insensitive lookups Load uses. Table
  // keys are tried first, then the caches, then the base.
  for (const auto& c : kCamposTexto) {
    if (c.cNombre == cNombre) return &(this->*c.pMiembro);
  }
  if (cNombre == "uTextFormulaPlan") return &uTextFormulaPlan;
  if (cNombre == "cTextFormulaPlanSource") return &cTextFormulaPlanSource;
  if (cNombre == "hStaticRenderPrototype") return &hStaticRenderPrototype;
  return TObjectBase::Miembro(cNombre);
}

// ---- key lookup

const Value* TText::BuscarClave(const Hash& h, std::string_view cKey) {
  // Lookup order is the exact name, then the all-uppercase name, then the first key equal ignoring
  // ASCII case in hash order. Example: "cText" finds "CTEXT" at the second step and "ctext" at the
  // third.
  if (const Value* v = h.Find(cKey)) return v;
  if (const Value* v = h.Find(Upper(cKey))) return v;
  // The first key equal but for ASCII case, compared in place: entries are
  // loaded by the thousand and most keys asked for are absent.
  const auto minuscula = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  // The length test comes first, so most keys are rejected without comparing any characters.
  for (const auto& [k, v] : h) {
    if (k.size() == cKey.size() &&
        std::equal(k.begin(), k.end(), cKey.begin(), [&](char a, char b) { return minuscula(a) == minuscula(b); }))
      return &v;
  }
  return nullptr;
}

bool TText::HashHasKey(const Value& hHash, std::string_view cKey) {
  const Hash* h = hHash.HashIf();
  // A value that is not a hash has no keys.
  return h && BuscarClave(*h, cKey) != nullptr;
}

Value TText::HashGet(const Value& hHash, std::string_view cKey, const Value& uDefault) {
  const Hash* h = hHash.HashIf();
  const Value* v = h ? BuscarClave(*h, cKey) : nullptr;
  // A non-hash value or a missing key gives uDefault.
  return v ? *v : uDefault;
}

// ---- persistence

TText& TText::Load(const Value& hEntry) {
  std::string cF;
  bool lFormula = false;
  if (const Hash* h = hEntry.HashIf()) {
    // "cFormula" is looked up only by its exact name. A value that is blank after trimming does
    // not count.
    if (const Value* f = h->Find("cFormula")) {
      cF = ValorAString(*f);
      lFormula = !Trim(cF).empty();
    }
  }
  TObjectBase::Load(hEntry);
  if (const Hash* h = hEntry.HashIf()) {
    // cText: a non-blank "cFormula" (untrimmed) wins over "cText".
    if (lFormula) {
      // The formula is stored untrimmed. Example: " =A " stays " =A ".
      cText = Value(std::move(cF));
    } else if (const Value* v = BuscarClave(*h, "cText")) {
      // Without a usable "cFormula" or any "cText" key, cText keeps its current value.
      cText = Value(ValorAString(*v));
    }
    for (const auto& c : kCamposTexto) {
      if (c.eLectura == Lectura::Especial) {
        // Of the three special rows, cText was handled above and cTextFitMode is read together
        // with lTextWrap, so only the lTextWrap row does any work.
        if (c.pMiembro != &TText::lTextWrap) continue;
        // lTextWrap before the fit mode: only the logical true wraps.
        if (const Value* v = BuscarClave(*h, "lTextWrap")) lTextWrap = Value(EsVerdad(*v));
        const Value* m = BuscarClave(*h, "cTextFitMode");
        // A known mode is kept; any other value falls back to "wrap" or "truncate" according to
        // lTextWrap. Example: "shrink" with lTextWrap true stays "shrink", and the next line then
        // makes lTextWrap false.
        cTextFitMode = Value(NormalizarTextFitMode(m ? *m : Value(), lTextWrap));
        lTextWrap = Value(cTextFitMode.AsText() == "wrap");
        continue;
      }
      const Value* v = BuscarClave(*h, c.cNombre);
      // The alias is consulted only when the key itself is absent. Example: "cFontName" fills
      // cFontFamily only when there is no "cFontFamily".
      if (!v && !c.cAlias.empty()) v = BuscarClave(*h, c.cAlias);
      Value& m = this->*c.pMiembro;
      if (!v) {
        // A missing key empties only the rows marked to clear: text rows become "" and integer
        // rows become 0. The other members keep the values from Init or an earlier Load.
        if (c.lLimpiaSiFalta) m = c.eLectura == Lectura::Texto ? Value("") : Value(0);
        continue;
      }
      switch (c.eLectura) {
        case Lectura::Texto: m = Value(ValorAString(*v)); break;
        // nFontSize is the only raw row: it keeps the loaded value and its type.
        case Lectura::Crudo: m = *v; break;
        case Lectura::Entero: m = Value(ValorAEntero(*v)); break;
        case Lectura::Logico: m = Value(ValorALogico(*v)); break;
        case Lectura::Numero: m = Value(ValorANumero(*v)); break;
        case Lectura::Color: m = Value(NormalizarTextColor(*v)); break;
        case Lectura::Opacidad: m = Value(NormalizarOpacity(*v)); break;
        case Lectura::Vertical: m = Value(NormalizarTextVerticalAlign(*v)); break;
        case Lectura::Especial: break;
      }
    }
  }
  // The caches are cleared, so a plan or prototype built for an earlier cText is never reused.
  uTextFormulaPlan = Value();
  cTextFormulaPlanSource = Value("");
  oLecturasTotalPaginas.reset();
  hStaticRenderPrototype = Value();
  return *this;
}

Hash TText::Save() {
  Hash e = TObjectBase::Save();
  // Save updates the fit mode and lTextWrap on the object itself, not only in the entry.
  cTextFitMode = Value(NormalizarTextFitMode(cTextFitMode, lTextWrap));
  lTextWrap = Value(cTextFitMode.AsText() == "wrap");
  e.Reserve(e.Len() + kCamposTexto.size());
  for (const auto& c : kCamposTexto) {
    const Value& m = this->*c.pMiembro;
    switch (c.eLectura) {
      // Colour, opacity and vertical alignment are normalised only in the entry written; the
      // members stay as held.
      case Lectura::Color: e.Set(c.cNombre, Value(NormalizarTextColor(m))); break;
      case Lectura::Opacidad: e.Set(c.cNombre, Value(NormalizarOpacity(m))); break;
      case Lectura::Vertical: e.Set(c.cNombre, Value(NormalizarTextVerticalAlign(m))); break;
      default: e.Set(c.cNombre, m); break;
    }
  }
  return e;
}

// ---- normalisations

bool TText::EsHex6(std::string_view t) {
  // The text must be exactly "#" followed by six lowercase hex digits.
  return t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), EsDigitoHexMinuscula);
}

bool TText::EsHex3(std::string_view t) {
  return t.size() == 4 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), EsDigitoHexMinuscula);
}

bool TText::EsHex8Transparente(std::string_view t) {
  // Eight digits whose last two are "00".
  return t.size() == 9 && t.substr(7) == "00" && EsHex6(t.substr(0, 7));
}

bool TText::EsRgbaTransparente(std::string_view t) {
  if (t.size() < 6 || t.substr(0, 5) != "rgba(" || t.back() != ')') return false;
  const std::size_t coma = t.rfind(',');
  if (coma == std::string_view::npos) return false;
  // The alpha is the trimmed text between the last comma and the closing parenthesis. Example:
  // "rgba(1,2,3, 0.0)" gives "0.0", which is true; "0.000" is not in the list and gives false.
  const std::string_view alfa = Trim(t.substr(coma + 1, t.size() - coma - 2));
  return alfa == "0" || alfa == "0.0" || alfa == ".0" || alfa == "0.00" || alfa == ".00";
}

std::string TText::NormalizarTextColor(const Value& x) {
  const std::string t = Lower(Trim(ValorAString(x)));
  if (EsHex6(t)) return t;
  // A short colour doubles each digit: "#abc" becomes "#aabbcc".
  if (EsHex3(t)) return std::string{'#', t[1], t[1], t[2], t[2], t[3], t[3]};
  // Texts are never transparent: "transparent", #rrggbb00 and rgba(..., 0)
  // fall back to black like any other unusable colour.
  return "#000000";
}

std::string TText::NormalizarTextVerticalAlign(const Value& x) {
  const std::string t = Lower(Trim(ValorAString(x)));
  // Spanish and English spellings are accepted. Anything else, including an empty text, becomes
  // "top".
  if (t == "bottom" || t == "inferior") return "bottom";
  if (t == "center" || t == "middle" || t == "centro") return "center";
  return "top";
}

std::string TText::NormalizarTextFitMode(const Value& x, const Value& lWrap) {
  std::string t = Lower(Trim(ValorAString(x)));
  if (t == "truncate" || t == "wrap" || t == "shrink" || t == "condense") return t;
  return EsVerdad(lWrap) ? "wrap" : "truncate";
}

Number TText::NormalizarOpacity(const Value& x) {
  Number n;
  if (x.IsNumber()) {
    n = x.AsNumber();
  } else {
    std::string t = ValorAString(x);
    // Only text values have commas turned into dots, so "0,5" reads as 0.5.
    if (x.IsText()) std::replace(t.begin(), t.end(), ',', '.');
    n = TextToNumber(t);
  }
  // The result is clamped to the range 0 to 1. Example: "1,5" reads as 1.5 and becomes 1.
  return Number::Min(Number::Max(n, Number{0.0, 1}), Number{1.0, 1});
}

// ---- blank lines

namespace {

// Calls f(line) for every line of the text, CR LF and lone CR read as LF.
template <class F>
void RecorrerLineas(std::string_view t, F&& f) {
  std::size_t inicio = 0;
  // The loop runs one step past the end so that the last line is always reported. Example:
  // "a\r\nb\n" reports "a", "b" and an empty line, and an empty text reports one empty line.
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size()) {
      f(t.substr(inicio));
      break;
    }
    if (t[i] == '\r' || t[i] == '\n') {
      f(t.substr(inicio, i - inicio));
      // A CR LF pair counts as a single break.
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      inicio = i + 1;
    }
  }
}

// Calls f(nDesde, nBytes, lSalto) for the pieces of the text without its
// blank lines, in order: each kept line, and before every kept line but the
// first the LF that stands for the break ending the kept line before it
// (lSalto; positions offset by nBase).
template <class F>
void RecorrerTramosSinParrafosVacios(std::string_view t, std::size_t nBase, F&& f) {
  bool lPrimera = true;
  std::size_t nSalto = 0;  // where the break after the last kept line begins
  RecorrerLineas(t, [&](std::string_view l) {
    // Lines that are empty after trimming are skipped entirely and produce no piece.
    if (Trim(l).empty()) return;
    // The offset comes from pointer arithmetic, which is valid because each line is a view into t.
    const auto nDesde = static_cast<std::size_t>(l.data() - t.data());
    if (!lPrimera) f(nBase + nSalto, std::size_t{0}, true);
    f(nBase + nDesde, l.size(), false);
    lPrimera = false;
    // The next join is placed where the break after this line begins. Example: "a\n\nb" gives the
    // pieces (0,1), the join at 1, then (3,1).
    nSalto = nDesde + l.size();
  });
}

}  // namespace

long TText::ContarParrafosVacios(const std::string& cTexto) {
  long n = 0;
  RecorrerLineas(cTexto, [&n](std::string_view l) {
    // A text ending in a line break counts its final empty line, so "a\n" gives 1.
    if (Trim(l).empty()) ++n;
  });
  return n;
}

std::string TText::NormalizarParrafosVacios(const std::string& cTexto) const {
  // When blank lines are kept, the text is returned unchanged.
  if (ValorALogico(lKeepEmptyParagraphs)) return cTexto;
  std::string r;
  r.reserve(cTexto.size());
  RecorrerTramosSinParrafosVacios(cTexto, 0, [&](std::size_t nDesde, std::size_t nBytes, bool lSalto) {
    if (lSalto) {
      // Whatever breaks and blank lines are removed, each join becomes one LF. Example:
      // "a\r\n\r\nb" becomes "a\nb".
      r += '\n';
    } else {
      r.append(cTexto, nDesde, nBytes);
    }
  });
  return r;
}

std::vector<TText::TramoTexto> TText::TramosTextoImpreso(std::string_view cTexto) const {
  const std::string_view cVista = ValorALogico(lTrimSpaces) ? Trim(cTexto) : cTexto;
  // nBase is the offset of the trimmed view inside cTexto, so every position refers to the
  // untrimmed text. Example: "  ab" gives nBase 2.
  const auto nBase = static_cast<std::size_t>(cVista.data() - cTexto.data());
  std::vector<TramoTexto> aTramos;
  if (ValorALogico(lKeepEmptyParagraphs)) {
    // With blank lines kept, the whole view is one piece, and there is no piece at all when it is
    // empty.
    if (!cVista.empty()) aTramos.push_back({nBase, cVista.size(), false});
  } else {
    RecorrerTramosSinParrafosVacios(cVista, nBase, [&aTramos](std::size_t nDesde, std::size_t nBytes, bool lSalto) {
      aTramos.push_back({nDesde, nBytes, lSalto});
    });
  }
  return aTramos;
}

}  // namespace zr
