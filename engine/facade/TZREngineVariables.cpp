// TZREngineVariables.cpp - the template's data variables and AskStrings:
// the formula-key walk, the identifier scan, the AskString search and its
// descriptors, the answers and the validation of the sent data.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// These are matched against the part of a normalized name before its first dot. Names with these
// heads, such as PAGE.X, are not registered as data variables. The entries are upper case because
// NormalizarVariable upper-cases that part.
constexpr std::array<std::string_view, 37> kPalabrasReservadas = {
    "AND",        "OR",           "NOT",        "TRUE",          "FALSE",        "NULL",      "NIL",
    "IF",         "IIF",          "COND",       "RGB",           "UPPER",        "LOWER",     "FORMATNUM",
    "FORMATDATE", "TRANSFORM",    "MAX",        "MIN",           "SUM",          "AVG",       "COUNT",
    "PAGE",       "PAGES",        "TOTALPAGES", "LASTPAGE",      "PAGEBY",       "TOTALPAGESBY",
    "LASTPAGEBY", "RECNO",        "RECCOUNT",   "PREVIOUS",      "NEXT",         "GROUPCHANGED",
    "ISFIRSTRECORD", "ISLASTRECORD", "BARCODE", "CRLF"};

// The entries are lower case because EsClaveExpresion lowers and trims a key before comparing. Any
// other key ending in "formula" also counts.
constexpr std::array<std::string_view, 7> kClavesExpresion = {
    "ctext", "ccontent", "csource", "ccondition", "cbreakexpression", "cpagebreakcondition", "formula"};

bool EsPalabraReservada(std::string_view c) {
  return std::find(kPalabrasReservadas.begin(), kPalabrasReservadas.end(), c) != kPalabrasReservadas.end();
}

// Length of the logical operator (".AND." or ".OR.", any letter case) that
// begins at position i, or 0. The formula language needs no blanks around
// them, so A.AND.B holds two names.
std::size_t OperadorLogicoEn(std::string_view s, std::size_t i) {
  // Upper makes the match case-insensitive, so ".and." also matches. The size check keeps substr
  // within the string near its end.
  for (const std::string_view op : {std::string_view(".AND."), std::string_view(".OR.")}) {
    if (s.size() - i >= op.size() && Upper(s.substr(i, op.size())) == op) return op.size();
  }
  return 0;
}

// Position of the quote that closes the literal opened at `i`: the next same
// character not preceded by a backslash; npos when there is none.
std::size_t FinLiteralEscapado(std::string_view s, std::size_t i) {
  // s[i] must be the opening quote. A quote right after a backslash is skipped, so in 'it\'s' the
  // literal ends at the last quote.
  const char q = s[i];
  for (std::size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == q && s[j - 1] != '\\') return j;
  }
  return std::string_view::npos;
}

bool EsComilla(char c) { return c == '"' || c == '\''; }

}  // namespace

// ---- used variables

bool TZREngine::IsUsedVar(const Value& cNombre) const {
  // Both sides use the normalized form, so "datos . nombre" and "DATOS.NOMBRE" find the same
  // entry. An empty name never matches.
  const std::string n = NormalizarVariable(cNombre);
  return !n.empty() && hVariablesUsadas.Has(n);
}

Array TZREngine::GetVariablesUsadas() const {
  // The values are the names as first written in the template, not the normalized keys. std::sort
  // on std::string compares bytes, so lower case sorts after upper case.
  std::vector<std::string> aNombres;
  aNombres.reserve(hVariablesUsadas.Len());
  for (std::size_t i = 0; i < hVariablesUsadas.Len(); ++i) aNombres.push_back(ValueString(hVariablesUsadas.ValueAt(i)));
  std::sort(aNombres.begin(), aNombres.end());  // byte order
  Array a;
  for (std::string& c : aNombres) a.Add(Value(std::move(c)));
  return a;
}

Array TZREngine::GetVariablesFaltantes() const {
  Array aFaltan;
  for (const Value& x : GetVariablesUsadas()) {
    const std::string n = NormalizarVariable(x);
    // A name is missing when its normalized form appears in neither the variable index nor the
    // line index. The list keeps the spelling from the template.
    if (!hStructVarIndex.Has(n) && !hStructLineIndex.Has(n)) aFaltan.Add(x);
  }
  return aFaltan;
}

// lOk is true exactly when nothing is missing, and then the message is empty. RunEngine stops on a
// false lOk and reports cMensaje.
Hash TZREngine::ValidarDatos() const {
  const Array aFaltan = GetVariablesFaltantes();
  std::string cMensaje;
  if (!aFaltan.Empty()) {
    cMensaje = "Faltan variables requeridas por la plantilla:";
    for (const Value& x : aFaltan) {
      cMensaje += "\r\n- ";
      cMensaje += x.AsText();
    }
  }
  Hash h;
  h.Set("lOk", aFaltan.Empty());
  h.Set("aVariablesFaltantes", aFaltan);
  h.Set("cMensaje", cMensaje);
  return h;
}

// Blanks are removed everywhere, so " datos . Nombre " becomes "DATOS.NOMBRE". Only the first dot
// splits the name, and further dots stay in the right part. A dot at either end gives an empty
// result, which callers treat as no variable.
std::string TZREngine::NormalizarVariable(const Value& cNombre) {
  const std::string cTexto = ValueString(cNombre);
  std::string s;
  for (const char c : Trim(cTexto)) {
    if (!IsBlankChar(c)) s += c;
  }
  if (s.empty()) return {};
  const std::size_t p = s.find('.');
  if (p == std::string::npos) return Upper(s);
  const std::string_view cIzq = std::string_view(s).substr(0, p);
  const std::string_view cDer = std::string_view(s).substr(p + 1);
  if (cIzq.empty() || cDer.empty()) return {};
  const std::string cPrefijo = Upper(cIzq);
  // User variables and accumulators keep the case of their names.
  if (cPrefijo == "VAR" || cPrefijo == "SUM") return cPrefijo + "." + std::string(cDer);
  return cPrefijo + "." + Upper(cDer);
}

// ---- template walk and identifier scan

void TZREngine::AnalizarPlantilla(const Value& hData) { AnalizarNodoPlantilla(hData); }

// The walk recurses into every nested hash and array. Text is scanned only when it is a hash value
// under an expression key; text placed directly in an array is not scanned.
void TZREngine::AnalizarNodoPlantilla(const Value& xNodo) {
  if (const Hash* h = xNodo.HashIf()) {
    for (std::size_t i = 0; i < h->Len(); ++i) {
      const Value& v = h->ValueAt(i);
      if (v.IsHash() || v.IsArray()) {
        AnalizarNodoPlantilla(v);
      } else if (v.IsText() && EsClaveExpresion(Value(h->KeyAt(i)))) {
        AnalizarExpresion(v.AsText());
      }
    }
  } else if (const Array* a = xNodo.ArrayIf()) {
    for (const Value& v : *a) {
      if (v.IsHash() || v.IsArray()) AnalizarNodoPlantilla(v);
    }
  }
}

bool TZREngine::EsClaveExpresion(const Value& cClave) {
  const std::string c = Lower(Trim(ValueString(cClave)));
  if (std::find(kClavesExpresion.begin(), kClavesExpresion.end(), c) != kClavesExpresion.end()) return true;
  // The length of 7 is that of "formula" itself, so a key such as "cTotalFormula" also counts.
  return c.size() >= 7 && c.ends_with("formula");
}

// Literals are skipped without honouring backslash escapes, unlike the AskString scan. An unclosed
// literal ends the scan, and the rest of the text is ignored.
void TZREngine::AnalizarExpresion(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (EsComilla(c)) {
      const std::size_t j = s.find(c, i + 1);
      if (j == std::string_view::npos) return;
      i = j + 1;
    } else if (const std::size_t nOp = c == '.' ? OperadorLogicoEn(s, i) : 0; nOp > 0) {
      i += nOp;
    } else if (EsInicioIdentificador(c)) {
      std::size_t j = i + 1;
      while (j < s.size() && EsCaracterIdentificador(s[j]) && !(s[j] == '.' && OperadorLogicoEn(s, j) > 0)) ++j;
      const std::string_view cId = s.substr(i, j - i);
      // Only dotted names not ending in a dot are registered. Plain names such as IF, and "A."
      // before a blank, are ignored.
      if (cId.find('.', 1) != std::string_view::npos && cId.back() != '.') RegistrarVariable(cId);
      i = j;
    } else {
      ++i;
    }
  }
}

void TZREngine::RegistrarVariable(std::string_view cIdentificador) {
  const std::string n = NormalizarVariable(Value(cIdentificador));
  // VAR. and SUM. names are the template's own variables and accumulators, so data need not supply
  // them; ZR.COLOR. names are excluded as well.
  if (n.empty() || n.starts_with("VAR.") || n.starts_with("SUM.") || Upper(n).starts_with("ZR.COLOR.")) return;
  // A reserved word before the first dot excludes the whole name.
  if (EsPalabraReservada(std::string_view(n).substr(0, n.find('.')))) return;
  // The first spelling is kept; later spellings of the same normalized name do not replace it.
  if (hVariablesUsadas.Has(n)) return;
  hVariablesUsadas.Set(n, std::string(Trim(cIdentificador)));
}

// The bytes of a UTF-8 letter (0x80 and above) belong to a name as they do in
// the formula language, which takes every byte that is no operator into its
// operand: DATOS.AÑO is one name there, and must be one here.
bool TZREngine::EsInicioIdentificador(char c) {
  // Every byte from 0x80 up starts or continues a name.
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}

bool TZREngine::EsCaracterIdentificador(char c) {
  // Digits and dots may continue a name but never start one, so "1.5" yields no name.
  return EsInicioIdentificador(c) || (c >= '0' && c <= '9') || c == '.';
}

// ---- AskStrings

void TZREngine::AnalizarAskStringsNodo(const Value& xNodo, const std::string& cVariable) {
  // cVariable carries the user variable whose definition is being walked. An AskString found
  // inside it is keyed "VAR." plus the variable's name, with its case kept.
  if (const Hash* h = xNodo.HashIf()) {
    for (std::size_t i = 0; i < h->Len(); ++i) {
      const Value& v = h->ValueAt(i);
      const std::string cClave = Lower(Trim(h->KeyAt(i)));
      // The keys hUserVars and uservar are matched after trimming and in any case.
      if ((cClave == "huservars" || cClave == "uservar") && v.IsHash()) {
        const Hash& hVars = v.AsHash();
        for (std::size_t k = 0; k < hVars.Len(); ++k) {
          AnalizarAskStringsNodo(hVars.ValueAt(k), "VAR." + std::string(hVars.KeyAt(k)));
        }
      } else if (v.IsHash() || v.IsArray()) {
        AnalizarAskStringsNodo(v, cVariable);
      } else if (v.IsText() && EsClaveExpresion(Value(h->KeyAt(i)))) {
        ExtraerAskStrings(v.AsText(), cVariable);
      }
    }
  } else if (const Array* a = xNodo.ArrayIf()) {
    for (const Value& v : *a) {
      if (v.IsHash() || v.IsArray()) AnalizarAskStringsNodo(v, cVariable);
    }
  }
}

// Finds calls to ASKSTRING or ASKSTRING$ in any case, with blanks allowed before the parenthesis.
// Here, unlike AnalizarExpresion, literals honour backslash escapes.
void TZREngine::ExtraerAskStrings(std::string_view s, const std::string& cVariable) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (EsComilla(c)) {
      const std::size_t j = FinLiteralEscapado(s, i);
      if (j == std::string_view::npos) return;
      i = j + 1;
      continue;
    }
    if (!EsInicioIdentificador(c)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && (EsCaracterIdentificador(s[j]) || s[j] == '$')) ++j;
    const std::string cId = Upper(s.substr(i, j - i));
    if (cId != "ASKSTRING" && cId != "ASKSTRING$") {
      i = j;
      continue;
    }
    std::size_t k = j;
    while (k < s.size() && IsBlankChar(s[k])) ++k;
    if (k >= s.size() || s[k] != '(') {
      i = j;
      continue;
    }
    // The matching parenthesis, skipping literals.
    std::size_t nProf = 0, e = k;
    bool lCerrado = false;
    while (e < s.size()) {
      if (EsComilla(s[e])) {
        const std::size_t f = FinLiteralEscapado(s, e);
        if (f == std::string_view::npos) break;
        e = f + 1;
        continue;
      }
      if (s[e] == '(') ++nProf;
      if (s[e] == ')' && --nProf == 0) {
        lCerrado = true;
        break;
      }
      ++e;
    }
    // When the parentheses are unbalanced or a literal is unterminated, only the name is skipped
    // and the scan goes on after it.
    if (!lCerrado) {
      i = j;
      continue;
    }
    // The call text runs from the name through the closing parenthesis; the arguments are the text
    // between the parentheses.
    RegistrarAskString(s.substr(i, e + 1 - i), SepararArgumentosAskString(s.substr(k + 1, e - k - 1)), cVariable);
    i = e + 1;
  }
}

// The text is split on commas at depth 0 outside literals, and each piece is trimmed. An
// unterminated literal stops the split, and what remains becomes the last argument.
Array TZREngine::SepararArgumentosAskString(std::string_view s) {
  Array a;
  std::size_t nProf = 0, nDesde = 0, i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (EsComilla(c)) {
      const std::size_t f = FinLiteralEscapado(s, i);
      if (f == std::string_view::npos) break;
      i = f + 1;
      continue;
    }
    if (c == '(') ++nProf;
    if (c == ')' && nProf > 0) --nProf;
    if (c == ',' && nProf == 0) {
      a.Add(Value(Trim(s.substr(nDesde, i - nDesde))));
      nDesde = i + 1;
    }
    ++i;
  }
  // Blank text with no commas gives no arguments, while "a," gives "a" and an empty second
  // argument.
  if (!IsBlankText(s) || !a.Empty()) a.Add(Value(Trim(s.substr(nDesde))));
  return a;
}

void TZREngine::RegistrarAskString(std::string_view cLlamada, const Array& aArgumentos,
                                   const std::string& cVariable) {
  // Missing arguments take fixed formulas with their defaults.
  const auto parametro = [&aArgumentos](std::size_t n, std::string_view cFormula, const Value& xDefecto) {
    // Each missing argument is evaluated from fixed formula text, so a call with only a prompt
    // still gets false, an empty default and a length of 0.
    return EvaluarParametroAskString(n < aArgumentos.Len() ? aArgumentos[n] : Value(cFormula), xDefecto);
  };
  const Value xPrompt = parametro(0, "\"\"", Value(""));
  const Value xCadaRegistro = parametro(1, ".F.", Value(false));
  const Value xDefecto = parametro(2, "\"\"", Value(""));
  const Value xLongitud = parametro(3, "0", Value(0));

  const std::string cPrompt = ValueString(xPrompt);
  // The key is the owning variable, else the prompt, else AskString_ followed by the count plus
  // one. A repeated key replaces the earlier descriptor.
  std::string cClave = !cVariable.empty() ? cVariable : cPrompt;
  if (cClave.empty()) cClave = "AskString_" + std::to_string(hAskStrings.Len() + 1);
  std::int64_t nLongitud = 0;
  // Only finite numbers of at least 1 are used, and they are truncated, so 12.7 gives 12. From
  // 9.2e18 up the value saturates at INT64_MAX instead of casting out of range; anything else
  // gives 0.
  if (xLongitud.IsNumber() && std::isfinite(xLongitud.Num()) && xLongitud.Num() >= 1) {
    nLongitud = xLongitud.Num() >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(xLongitud.Num());
  }

  Hash h;
  h.Set("cKey", cClave);
  h.Set("cVariable", cVariable);
  h.Set("cPrompt", cPrompt);
  h.Set("lAskEveryRecord", xCadaRegistro.IsLogical() && xCadaRegistro.AsLogical());
  h.Set("cDefault", ValueString(xDefecto));
  h.Set("nMaxLength", Value(nLongitud));
  h.Set("cFormula", cLlamada);
  h.Set("aArguments", aArgumentos);
  hAskStrings.Set(cClave, Value(h));
}

Value TZREngine::EvaluarParametroAskString(const Value& cFormula, const Value& xDefecto) {
  auto oEvaluador = TEvaluadorFormulas::New();
  oEvaluador->Create();
  // Evaluation gets an empty hash as its context.
  Value x = oEvaluador->Evaluar(cFormula, Value(Hash()));
  oEvaluador->End();
  // A text result starting with '[' is replaced by the default.
  if (const std::string* p = x.TextIf(); p && p->starts_with("[")) return xDefecto;
  return x;
}

Hash TZREngine::GetAskStrings() {
  // The template is scanned only once per engine. The runtime template is used when present;
  // otherwise one is built for the scan and ended afterwards.
  if (!lAskStringsAnalizados) {
    const bool lPropia = !oPlantillaRuntime;
    PlantillaRef o = lPropia ? CrearPlantilla() : oPlantillaRuntime;
    AnalizarAskStringsNodo(DatosPlantilla(o), "");
    if (lPropia && o) TerminarPlantilla(o);
    lAskStringsAnalizados = true;
  }
  return hAskStrings.Clone();
}

// The first call also runs the scan.
bool TZREngine::HasAskStrings() { return !GetAskStrings().Empty(); }

TZREngine& TZREngine::SetAskStringValue(const Value& cClave, const Value& xValor) {
  // Keys and answers come from the host, in its input encoding; prompts are
  // template text (UTF-8).
  const std::string c(Trim(ValueString(ConvertirEntradaUtf8(cClave))));
  // A key that is empty after conversion and trimming is ignored.
  if (c.empty()) return *this;
  const Hash hDescriptores = GetAskStrings();
  const Value* pDescriptor = hDescriptores.Find(c);
  // Answers are stored under the descriptor's prompt, and under the key itself when no descriptor
  // has that key.
  const std::string cPrompt = pDescriptor != nullptr ? ValueString(HGet(*pDescriptor, "cPrompt", Value(""))) : c;
  ValoresAskString().Set(cPrompt, NormalizarValorEntrada(xValor));
  return *this;
}

TZREngine& TZREngine::SetAskStringValues(const Value& hValores) {
  const Hash* h = hValores.HashIf();
  if (h == nullptr) return *this;
  // Non-hash input is ignored; each pair goes through SetAskStringValue.
  for (std::size_t i = 0; i < h->Len(); ++i) SetAskStringValue(Value(h->KeyAt(i)), h->ValueAt(i));
  return *this;
}

Hash TZREngine::ValoresAskString() {
  // An existing hAskStringValues hash is returned; otherwise a new empty one is installed under
  // that key first.
  if (const Value* p = hOpcionesRuntime.Find("hAskStringValues"); p != nullptr && p->IsHash()) return p->AsHash();
  Hash h;
  hOpcionesRuntime.Set("hAskStringValues", h);
  return h;
}

}  // namespace zr
