// TZREngine.cpp - life cycle, job, template source and kinds, encodings,
// label layout and the facade's value routines.
#include "engine/facade/TZREngine.h"

#include <algorithm>
#include <cmath>

#include "engine/run/TDocumentoRenderizable.h"
#include "engine/templates/TPlantilla.h"
#include "engine/values/Encoding.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// The two values cPlantillaMode takes: a template named by a file, or the template JSON text held
// in cPlantillaContent. The member's default is the same text as kModoNombre.
constexpr std::string_view kModoNombre = "PlantillaName";
constexpr std::string_view kModoContenido = "PlantillaContent";
// The only encoding names stored. Every spelling NormalizarEncoding accepts is turned into one of
// these two.
constexpr std::string_view kEncodingWin = "WINDOWS-1252";
constexpr std::string_view kEncodingUtf8 = "UTF-8";
// A line holding only this marker ends the JSON part of a content text (see ExtraerJsonPlantilla).
constexpr std::string_view kMarcaUserSection = "[UserSection]";
// The two lookup messages of MensajePlantillaNoEncontrada. OlvidarAvisoPlantilla clears cLastError
// only when it holds one of these; the second is followed by the path.
constexpr std::string_view kAvisoSinPlantilla = "No se ha indicado ninguna plantilla.";
constexpr std::string_view kAvisoPlantillaNoEncontrada = "No se ha encontrado la plantilla: ";

// The answer of the reserved operations: a failed result with the state "no_implementado" and its
// message, in that key order.
Hash NoImplementado(std::string_view cMensaje) {
  Hash h;
  h.Set("lOk", false);
  h.Set("cEstado", "no_implementado");
  h.Set("cMensaje", cMensaje);
  return h;
}

// The whole part of a number, held to the 64-bit range (infinities
// included), or `nDefecto` for anything else and for NaN.
std::int64_t ParteEntera(const Value& x, std::int64_t nDefecto) {
  if (!x.IsNumber() || std::isnan(x.Num())) return nDefecto;
  const double v = std::trunc(x.Num());
  // 9.2e18 lies just under the 64-bit limit, so the cast below only sees values it can hold. For
  // example 1e19 gives INT64_MAX and -3.7 gives -3.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

}  // namespace

TZREngine::TZREngine() = default;
TZREngine::~TZREngine() = default;

// ---- life cycle and job

std::shared_ptr<TZREngine> TZREngine::New(const Value& cPlantillaNombre) {
  // Init runs on the new object, so a facade from New starts in the same state as one after End.
  auto o = std::make_shared<TZREngine>();
  o->Init(cPlantillaNombre);
  return o;
}

TZREngine& TZREngine::Init(const Value& cPlantillaNombre) {
  // The encodings go back to Windows-1252, and SetPlantillaName puts the facade in name mode and
  // drops the AskStrings.
  SetEncodingWIN();
  SetPlantillaName(cPlantillaNombre);
  lJobAbierto = false;
  cLastError.clear();
  hOpcionesRuntime = Hash();
  hVariablesUsadas = Hash();
  hAskStrings = Hash();
  lAskStringsAnalizados = false;
  lInputDiagnostics = false;
  // The three diagnostics hashes go back to their zero forms; the performance one is marked
  // "not-started".
  hInputDiagnostics = DiagnosticoEntradaInicial();
  hPaginationDiagnostics = DiagnosticoPaginacionInicial();
  hPerformanceDiagnostics = DiagnosticoRendimientoInicial("not-started");
  oPlantillaRuntime.reset();
  oDocumento.reset();
  bProgressCallback = Value();
  hLogicalDocumentBreak = Hash();
  lLogicalDocumentBreakDisabled = false;
  ResetProgress();
  ResetBuffersDatos();
  return *this;
}

TZREngine* TZREngine::Create() { return this; }

void TZREngine::End() {
  // The document is ended before the template. Init("") then leaves an empty template name in name
  // mode.
  if (oDocumento) TerminarDocumento(oDocumento);
  if (oPlantillaRuntime) TerminarPlantilla(oPlantillaRuntime);
  Init(Value(""));
}

TZREngine& TZREngine::OpenJob(const Value& cPlantillaNombre) {
  // Only a non-empty text replaces the source. A nil or empty argument keeps the current one,
  // content mode included.
  if (const std::string* s = cPlantillaNombre.TextIf(); s && !s->empty()) SetPlantillaName(cPlantillaNombre);
  // In name mode the name is replaced by the resolved path: for "a.json" that exists only under
  // "lbl", later lookups use "lbl" plus the separator plus "a.json".
  if (cPlantillaMode == kModoNombre) cPlantilla = RutaPlantilla(Value(cPlantilla));
  hVariablesUsadas = Hash();
  hAskStrings = Hash();
  lAskStringsAnalizados = false;
  // The previous template is ended before the new one is loaded, and the used variables and
  // AskStrings are rescanned from the new template's data.
  if (oPlantillaRuntime) TerminarPlantilla(oPlantillaRuntime);
  oPlantillaRuntime = CrearPlantilla();
  hLogicalDocumentBreak = Hash();
  lLogicalDocumentBreakDisabled = false;
  // The logical-document break is cleared and then loaded from the new template.
  LoadLogicalDocumentBreak(oPlantillaRuntime);
  const Value hData = DatosPlantilla(oPlantillaRuntime);
  AnalizarPlantilla(hData);
  AnalizarAskStringsNodo(hData, "");
  lAskStringsAnalizados = true;
  // The data buffers are emptied after the template loads, so nothing sent before this OpenJob
  // reaches the new job.
  ResetBuffersDatos();
  lJobAbierto = true;
  // A template that is not there still gives an (empty) job; the host is told.
  // A lookup message of an earlier source goes once this one is found.
  if (std::string cAviso = MensajePlantillaNoEncontrada(); !cAviso.empty()) {
    cLastError = std::move(cAviso);
  } else {
    OlvidarAvisoPlantilla();
  }
  return *this;
}

Hash TZREngine::CloseJob() {
  // Clearing the flag first means data sends that follow are ignored, as the header says.
  lJobAbierto = false;
  Hash h;
  h.Set("cPlantilla", cPlantilla);
  h.Set("aStructVar", aStructVar);
  // Value rows are reported only when a variable structure exists; without aStructVar the summary
  // shows an empty aRegVar.
  h.Set("aRegVar", aStructVar.Empty() ? Array() : aRegVar);
  h.Set("aDataVarChanges", aDataVarChanges);
  h.Set("aStructLine", aStructLine);
  h.Set("aRegLine", aRegLine);
  h.Set("aUsedVar", GetVariablesUsadas());
  h.Set("aMissingVar", GetVariablesFaltantes());
  h.Set("hAskStrings", GetAskStrings());
  h.Set("hOpcionesRuntime", hOpcionesRuntime);
  return h;
}

// ---- reserved operations

Hash TZREngine::Print() { return NoImplementado("La impresion del Runtime se implementara en una fase posterior."); }

Hash TZREngine::Export(const Value& cFormato) {
  Hash h = NoImplementado("La exportacion del Runtime se implementara en una fase posterior.");
  // "cFormato" goes before the message.
  h.Del("cMensaje");
  // A format that is not text is reported as an empty string.
  h.Set("cFormato", cFormato.IsText() ? cFormato.AsText() : std::string());
  h.Set("cMensaje", "La exportacion del Runtime se implementara en una fase posterior.");
  return h;
}

// ---- encodings

TZREngine& TZREngine::SetEncodingWIN() {
  // Both directions change together, and any earlier refusal message is cleared.
  cInputEncoding = kEncodingWin;
  cOutputEncoding = kEncodingWin;
  cEncodingError.clear();
  return *this;
}

TZREngine& TZREngine::SetEncodingUTF8() {
  cInputEncoding = kEncodingUtf8;
  cOutputEncoding = kEncodingUtf8;
  cEncodingError.clear();
  return *this;
}

TZREngine* TZREngine::SetEncoding(const Value& cEntrada, const Value& cSalida) {
  // Both names are normalised before anything is stored. One refused name therefore leaves both
  // encodings as they were.
  std::string cIn = NormalizarEncoding(cEntrada);
  std::string cOut = NormalizarEncoding(cSalida);
  if (cIn.empty() || cOut.empty()) {
    cEncodingError = "Codificacion no admitida. Use WINDOWS-1252, CP1252, WIN, UTF-8 o UTF8.";
    return nullptr;
  }
  cInputEncoding = std::move(cIn);
  cOutputEncoding = std::move(cOut);
  cEncodingError.clear();
  return this;
}

TZREngine* TZREngine::SetInputEncoding(const Value& cEncoding) {
  std::string c = NormalizarEncoding(cEncoding);
  if (c.empty()) {
    cEncodingError = "Codificacion de entrada no admitida: " + ValueString(cEncoding);
    return nullptr;
  }
  cInputEncoding = std::move(c);
  cEncodingError.clear();
  return this;
}

TZREngine* TZREngine::SetOutputEncoding(const Value& cEncoding) {
  std::string c = NormalizarEncoding(cEncoding);
  if (c.empty()) {
    cEncodingError = "Codificacion de salida no admitida: " + ValueString(cEncoding);
    return nullptr;
  }
  cOutputEncoding = std::move(c);
  cEncodingError.clear();
  return this;
}

std::string TZREngine::NormalizarEncoding(const Value& cNombre) {
  // Trimmed, with underscores turned to hyphens, then upper-cased: " utf_8 " gives "UTF-8" and
  // "windows_1252" gives "WINDOWS-1252". "CP-1252" matches nothing, and the empty result means a
  // refusal.
  std::string c(Trim(ValueString(cNombre)));
  std::replace(c.begin(), c.end(), '_', '-');
  c = Upper(c);
  if (c == "WIN" || c == "WINDOWS-1252" || c == "CP1252") return std::string(kEncodingWin);
  if (c == "UTF8" || c == "UTF-8") return std::string(kEncodingUtf8);
  return {};
}

// ---- template source

TZREngine& TZREngine::SetPlantillaName(const Value& cNombre) {
  // A name that is not text gives an empty name, which OpenJob reports with kAvisoSinPlantilla.
  // The AskStrings are dropped because they belong to the previous template.
  cPlantilla = cNombre.IsText() ? cNombre.AsText() : std::string();
  cPlantillaContent.clear();
  cPlantillaMode = kModoNombre;
  hAskStrings = Hash();
  lAskStringsAnalizados = false;
  return *this;
}

TZREngine& TZREngine::SetPlantillaContent(const Value& cContenido) {
  cPlantilla.clear();
  cPlantillaContent = ExtraerJsonPlantilla(cContenido);
  cPlantillaMode = kModoContenido;
  hAskStrings = Hash();
  lAskStringsAnalizados = false;
  // Content mode has no file lookup, so a lookup message left by an earlier name is cleared at
  // once.
  OlvidarAvisoPlantilla();
  return *this;
}

std::string TZREngine::GetPlantillaContent() const {
  // Content mode gives the stored text. Name mode resolves the path and reads the file anew on
  // each call, or gives "" when it is absent.
  if (cPlantillaMode == kModoContenido) return cPlantillaContent;
  const std::string cRuta = RutaPlantilla(Value(cPlantilla));
  if (cRuta.empty() || !FileExists(cRuta)) return {};
  // Bounded as the loader bounds it: a file the job would not load is not
  // read here either.
  std::string cTexto;
  ReadRegularFileUpTo(cRuta, TPlantilla::kMaxBytesFicheroDefecto, cTexto);
  return cTexto;
}

std::string TZREngine::RutaPlantilla(const Value& cNombre) {
  std::string s = ValueString(cNombre);
  // The lookup keeps the name when it is empty or the file exists. Otherwise it tries the "lbl"
  // directory, and failing that returns the name unchanged so the not-found message shows it.
  if (s.empty() || FileExists(s)) return s;
  std::string cEnLbl = "lbl";
  cEnLbl += kPathSeparator;
  cEnLbl += s;
  if (FileExists(cEnLbl)) return cEnLbl;
  return s;
}

std::string TZREngine::ExtraerJsonPlantilla(const Value& cTexto) {
  const std::string* p = cTexto.TextIf();
  // Nil, non-text or empty input gives an empty text.
  if (p == nullptr || p->empty()) return {};
  const std::string& s = *p;
  std::size_t nDesde = 0;
  while (true) {
    const std::size_t n = s.find(kMarcaUserSection, nDesde);
    if (n == std::string::npos) return s;
    const std::size_t nFin = n + kMarcaUserSection.size();
    // The marker counts only alone on its line. For "{...}\r\n[UserSection]\r\nx" the result is
    // "{...}", while "a[UserSection]" is passed over and the search goes on after it.
    const bool lInicioLinea = n == 0 || s[n - 1] == '\n';
    const bool lFinLinea = nFin == s.size() || s[nFin] == '\r' || s[nFin] == '\n';
    if (lInicioLinea && lFinLinea) {
      std::size_t nCorte = n;
      while (nCorte > 0 && (s[nCorte - 1] == '\r' || s[nCorte - 1] == '\n')) --nCorte;
      return s.substr(0, nCorte);
    }
    nDesde = nFin;
  }
}

void TZREngine::OlvidarAvisoPlantilla() {
  if (cLastError.starts_with(kAvisoPlantillaNoEncontrada) || cLastError == kAvisoSinPlantilla) cLastError.clear();
}

std::string TZREngine::MensajePlantillaNoEncontrada() const {
  // Content mode never reports a missing template.
  if (cPlantillaMode != kModoNombre) return {};
  const std::string cRuta = RutaPlantilla(Value(cPlantilla));
  if (cRuta.empty()) return std::string(kAvisoSinPlantilla);
  if (!FileExists(cRuta)) return std::string(kAvisoPlantillaNoEncontrada) + cRuta;
  return {};
}

// ---- template kinds

bool TZREngine::IsPlantillaZRBrisdel(const Value& cTexto) const {
  const std::string* p = cTexto.TextIf();
  // A text that is not valid UTF-8 is never taken for this kind; no conversion is tried.
  if (p == nullptr || p->empty() || !Utf8Valid(*p)) return false;
  const Value x = JsonRead(*p);
  const Hash* h = x.HashIf();
  if (h == nullptr) return false;
  const Value* pVersion = h->Find("cFormatVersion");
  const Value* pObjetos = h->Find("aObjects");
  // cFormatVersion is read through its text form, so a number such as 2 counts as long as it is
  // not blank.
  return pVersion != nullptr && !Trim(ValueString(*pVersion)).empty() && pObjetos != nullptr &&
         pObjetos->IsArray();
}

bool TZREngine::IsPlantillaZR12(const Value& cTexto) const {
  const std::string* p = cTexto.TextIf();
  if (p == nullptr || p->empty()) return false;
  // Unlike the JSON check, this test converts the text from the input encoding first.
  const Value xTexto = ConvertirEntradaUtf8(cTexto);
  bool lPrimera = true, lCabecera = false, lDescripcion = false, lLayout = false, lUnidades = false;
  for (std::string cLinea : Split(xTexto.AsText(), '\n')) {
    std::erase(cLinea, '\r');
    const std::string_view c = Trim(cLinea);
    if (lPrimera && !c.empty()) {
      lPrimera = false;
      // Only the first non-blank line can be the header; the other three markers may appear on any
      // line, and only the units line ignores letter case.
      lCabecera = c == "[List description]" || c == "[Label description]";
    }
    lDescripcion = lDescripcion || c == "[Description]";
    lLayout = lLayout || c == "[Layout]";
    lUnidades = lUnidades || Upper(c) == "UNITS=SCM-UNITS";
  }
  return lCabecera && lDescripcion && lLayout && lUnidades;
}

std::string TZREngine::GetTipoPlantilla(const Value& cTexto) const {
  // The JSON kind is checked first, so a text that passes both tests is reported as ZRBRISDEL.
  if (IsPlantillaZRBrisdel(cTexto)) return "ZRBRISDEL";
  if (IsPlantillaZR12(cTexto)) return "ZR12";
  return "DESCONOCIDO";
}

// ---- labels, build id and document

TZREngine& TZREngine::SetEtiquetaInicial(const Value& nEtiqueta) {
  // A value that is not a number, or is NaN, gives 1, and the whole part is kept at 1 or more: 3.9
  // gives 3, and 0 or -5 give 1.
  hOpcionesRuntime.Set("nEtiquetaInicial", Value(std::max<std::int64_t>(1, ParteEntera(nEtiqueta, 1))));
  return *this;
}

Hash TZREngine::GetLabelPrintLayout() {
  // Without a job template, one is built from the current source only for this answer and ended
  // afterwards; the job's own template is used and kept.
  const bool lPropia = !oPlantillaRuntime;
  PlantillaRef o = lPropia ? CrearPlantilla() : oPlantillaRuntime;
  Hash h = DisposicionEtiquetas(o);
  if (lPropia && o) TerminarPlantilla(o);
  return h;
}

std::string TZREngine::GetBuildId() const { return "20260830-logical-documents-v2"; }

TZREngine::DocumentoRef TZREngine::GetDocumento() const { return oDocumento; }

// ---- value routines

Value TZREngine::HGet(const Value& h, std::string_view cClave, const Value& xDefecto) {
  return zr::HGet(h, cClave, xDefecto);
}

std::string TZREngine::ValueString(const Value& xValor) {
  switch (xValor.kind()) {
    case Kind::Nil: return {};
    case Kind::Text: return xValor.AsText();
    case Kind::Number: return NumberTextTrim(xValor.AsNumber());
    // A logical value becomes "1" for true and "" for false.
    case Kind::Logical: return xValor.AsLogical() ? "1" : "";
    case Kind::Date: return DateToDTOS(xValor.AsDate());
    default: return std::string(Trim(GenericText(xValor)));
  }
}

// ---- template and document glue

TZREngine::PlantillaRef TZREngine::CrearPlantilla() const {
  if (cPlantillaMode == kModoContenido) {
    // Empty content, or JSON that is not an object, gives an empty hash, so a template is still
    // created.
    Value hDatos = cPlantillaContent.empty() ? Value() : JsonRead(cPlantillaContent);
    if (!hDatos.IsHash()) hDatos = Value(Hash());
    auto o = TPlantilla::New();
    o->SetData(hDatos);
    o->Create();
    return o;
  }
  // The same lookup as OpenJob, so that a template read before the job
  // opens is the one the job will use.
  auto o = TPlantilla::New(Value(RutaPlantilla(Value(cPlantilla))));
  o->Create();
  return o;
}

Value TZREngine::DatosPlantilla(const PlantillaRef& oPlantilla) {
  return oPlantilla ? Value(oPlantilla->GetData()) : Value(Hash());
}

Hash TZREngine::DisposicionEtiquetas(const PlantillaRef& oPlantilla) {
  Hash h;
  if (!oPlantilla || !oPlantilla->IsLabelDocument()) {
    h.Set("lLabelDocument", false);
    h.Set("nPaperWidth", Value::Num(0.0, 1));
    h.Set("nPaperHeight", Value::Num(0.0, 1));
    h.Set("nCapacity", 0);
    return h;
  }
  // Template values are read through their text form.
  const auto numero = [](const Value& x) { return TextToNumber(ValueString(x)); };
  const Value hPagina(oPlantilla->GetPagina());
  const Hash hDisposicion = oPlantilla->GetLabelLayout();
  // Rows and columns are read through their text form and truncated. 2 rows by 3 columns gives a
  // capacity of 6, and 0 rows gives 1; std::max also gives 1 when the product is NaN.
  const double nFilas = std::trunc(numero(hDisposicion.Get("nRows", Value(1))).value);
  const double nColumnas = std::trunc(numero(hDisposicion.Get("nColumns", Value(1))).value);
  const double nCapacidad = std::max(1.0, nFilas * nColumnas);
  h.Set("lLabelDocument", true);
  h.Set("nPaperWidth", Value(numero(HGet(hPagina, "ancho", Value(0)))));
  h.Set("nPaperHeight", Value(numero(HGet(hPagina, "alto", Value(0)))));
  // An infinite product is reported as a capacity of 1.
  h.Set("nCapacity", Value::Num(std::isfinite(nCapacidad) ? nCapacidad : 1.0, 0));
  // The layout's own entries are set after the computed ones, so a layout key of the same name
  // takes their place.
  for (const auto& [k, v] : hDisposicion) h.Set(k, v);
  return h;
}

void TZREngine::TerminarPlantilla(PlantillaRef& oPlantilla) {
  // The reference passed in is reset as well, so the facade member given here no longer holds the
  // ended object.
  if (oPlantilla) oPlantilla->End();
  oPlantilla.reset();
}

void TZREngine::TerminarDocumento(DocumentoRef& oDoc) {
  if (oDoc) oDoc->End();
  oDoc.reset();
}

}  // namespace zr
