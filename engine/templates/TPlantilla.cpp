// TPlantilla.cpp - reading a template file, converting the older template
// layout, and serving the loaded document.
#include "engine/templates/TPlantilla.h"

#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/templates/ValoresPlantilla.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// A leading copy of these bytes is stripped once in LeerJson. The existing comment there names it
// a byte-order mark.
constexpr std::string_view kMarcaOrdenBytes = "\xEF\xBB\xBF";

// These are the names RespondsTo accepts. Each one has a matching branch in Send, so a new
// operation needs both a row here and a branch there.
constexpr std::array<std::string_view, 11> kOperaciones = {
    "Create",      "End",         "SetRuta",         "SetData",        "GetPagina",
    "GetObjetos",  "GetUserVars", "GetAcumVars",     "IsLabelDocument", "GetLabelLayout",
    "GetData"};

}  // namespace

std::shared_ptr<TPlantilla> TPlantilla::New(const Value& cRutaIn) {
  auto o = std::make_shared<TPlantilla>();
  o->Init(cRutaIn);
  return o;
}

TPlantilla::TPlantilla() = default;
TPlantilla::~TPlantilla() = default;

bool TPlantilla::RespondsTo(std::string_view op) const {
  for (auto o : kOperaciones) {
    if (o == op) return true;
  }
  return false;
}

// A missing argument counts as nil, so SetData with no argument leaves an empty template hash, and
// SetRuta with none switches to content mode. Operations that change the loader answer the loader
// itself through weak_from_this. End and unknown names answer nil.
Value TPlantilla::Send(std::string_view op, std::span<const Value> args) {
  const Value arg0 = args.empty() ? Value() : args[0];
  const auto self = [this] { return Value(weak_from_this().lock()); };
  if (op == "Create") return Create(), self();
  if (op == "End") return End(), Value();
  if (op == "SetRuta") return SetRuta(arg0), self();
  if (op == "SetData") return SetData(arg0), self();
  if (op == "GetPagina") return Value(GetPagina());
  if (op == "GetObjetos") return Value(GetObjetos());
  if (op == "GetUserVars") return Value(GetUserVars());
  if (op == "GetAcumVars") return Value(GetAcumVars());
  if (op == "IsLabelDocument") return Value(IsLabelDocument());
  if (op == "GetLabelLayout") return Value(GetLabelLayout());
  if (op == "GetData") return Value(GetData());
  return Value();
}

// Init resets the path, the template hash and the document, but keeps nMaxBytesFichero_. The
// dropped document is not sent End here.
TPlantilla& TPlantilla::Init(const Value& cRutaIn) {
  cRuta = cRutaIn.IsText() ? cRutaIn.AsText() : std::string();
  hPlantilla = Hash();
  oDocumento = nullptr;
  return *this;
}

// In content mode (empty cRuta), hPlantilla keeps what SetData stored, so Create can be repeated
// on the same data. In path mode a failed read leaves an empty hash, which NormalizarDocumento
// turns into the default 210 x 297 document with no objects.
TPlantilla* TPlantilla::Create() {
  if (!cRuta.empty()) hPlantilla = CargarJson(Value(cRuta), nMaxBytesFichero_);
  // A second Create replaces the document: the objects of the first are
  // ended, so that none is left pointing at a document that is gone.
  if (oDocumento) oDocumento->End();
  auto oDoc = TDocument::New();
  oDoc->Create();
  // The document receives the normalised hash, while hPlantilla keeps the raw layout that GetData
  // returns.
  oDoc->Load(Value(NormalizarDocumento(Value(hPlantilla))));
  oDocumento = std::move(oDoc);
  return this;
}

// Clearing cRuta means that a later Create without SetRuta or SetData builds the default document.
void TPlantilla::End() {
  if (oDocumento) oDocumento->End();
  hPlantilla = Hash();
  oDocumento = nullptr;
  cRuta.clear();
}

TPlantilla& TPlantilla::SetRuta(const Value& cRutaIn) {
  cRuta = cRutaIn.IsText() ? cRutaIn.AsText() : std::string();
  return *this;
}

TPlantilla& TPlantilla::SetMaxBytesFichero(std::uint64_t nBytes) {
  nMaxBytesFichero_ = nBytes;
  return *this;
}

// Only the template hash changes here; the current document stays as it is until the next Create.
TPlantilla& TPlantilla::SetData(const Value& hDatos) {
  hPlantilla = hDatos.IsHash() ? hDatos.AsHash() : Hash();
  return *this;
}

Hash TPlantilla::GetPagina() const {
  Hash h;
  h.Reserve(6);
  if (oDocumento) {
    h.Set("ancho", Value(oDocumento->nPaperWidth));
    h.Set("alto", Value(oDocumento->nPaperHeight));
    h.Set("modoAlto", Value(oDocumento->cPaperHeightMode));
    h.Set("altoDiseno", Value(oDocumento->nDesignHeight));
    h.Set("margenInferiorContinuo", Value(oDocumento->nContinuousBottomMargin));
  } else {
    h.Set("ancho", Value::Num(210.0, 1));
    h.Set("alto", Value::Num(297.0, 1));
    h.Set("modoAlto", Value("fixed"));
    h.Set("altoDiseno", Value::Num(250.0, 1));
    h.Set("margenInferiorContinuo", Value::Num(5.0, 1));
  }
  h.Set("unidad", Value("mm"));
  return h;
}

// The array is the document's own, shared, so its entries are the live objects.
Array TPlantilla::GetObjetos() const { return oDocumento ? oDocumento->aObjects : Array(); }
Hash TPlantilla::GetUserVars() const { return oDocumento ? oDocumento->hUserVars : Hash(); }
Hash TPlantilla::GetAcumVars() const { return oDocumento ? oDocumento->hAcumVars : Hash(); }
bool TPlantilla::IsLabelDocument() const { return oDocumento && oDocumento->IsLabelDocument(); }
Hash TPlantilla::GetLabelLayout() const {
  return oDocumento ? oDocumento->hLabelLayout : DefaultLabelLayout();
}
Hash TPlantilla::GetData() const { return hPlantilla; }

// ---- private

Hash TPlantilla::CargarJson(const Value& cFichero, std::uint64_t nBytesMax) {
  const std::string cPath = ValueString(cFichero);
  // An empty path or a missing file gives an empty hash without attempting a read.
  if (cPath.empty() || !FileExists(cPath)) return Hash();
  // A template for which memory cannot be had is an unreadable template: the
  // failed allocation ends here, its buffers already released.
  try {
    // Allocation and length failures from reading or decoding give an empty hash; any other
    // exception passes to the caller.
    return LeerJson(cPath, nBytesMax);
  } catch (const std::bad_alloc&) {
    return Hash();
  } catch (const std::length_error&) {
    return Hash();
  }
}

Hash TPlantilla::LeerJson(const std::string& cPath, std::uint64_t nBytesMax) {
  std::string cBytes;
  // Any result other than kDone, including a file over nBytesMax, gives an empty hash.
  if (ReadRegularFileUpTo(cPath, nBytesMax, cBytes) != PieceRead::kDone) return Hash();
  std::string_view cTexto = cBytes;
  // Only one trailing 0x1A is dropped, and this happens before the front of the text is checked.
  if (cTexto.ends_with('\x1A')) cTexto.remove_suffix(1);
  // A UTF-8 byte-order mark is no JSON: without this a file saved by an
  // editor that writes one would load as an empty template.
  if (cTexto.starts_with(kMarcaOrdenBytes)) cTexto.remove_prefix(kMarcaOrdenBytes.size());
  // Text that is blank after trimming gives an empty hash without calling the decoder.
  if (IsBlankText(cTexto)) return Hash();
  Value xDecodificado = JsonRead(cTexto);
  // A decoded array or scalar is not a template, so it also gives an empty hash.
  return xDecodificado.IsHash() ? std::move(xDecodificado).AsHash() : Hash();
}

Hash TPlantilla::NormalizarDocumento(const Value& hDocumento) {
  const Value h = hDocumento.IsHash() ? hDocumento : Value(Hash());
  // A hash whose "aObjects" is an array passes through unchanged for TDocument::Load to normalise;
  // anything else is read as the older layout.
  if (HGet(h, "aObjects").IsArray()) return h.AsHash();

  const Value hPagina = HGet(h, "pagina");
  const Value hPag = hPagina.IsHash() ? hPagina : Value(Hash());
  Array aEntradas;
  const Value xObjetos = HGet(h, "objetos");
  if (const Array* pObjetos = xObjetos.ArrayIf()) {
    aEntradas.Reserve(pObjetos->Len());
    // Entries that are not hashes are skipped. For example, {"id":"t1","x":5} becomes cId "t1",
    // cName "t1" (because "nombre" is absent), cType "TText", nLeft 5, nTop 0, nWidth 0, nHeight
    // 0, cText "".
    for (const Value& xLegado : *pObjetos) {
      if (!xLegado.IsHash()) continue;
      Hash e;
      e.Reserve(9);
      e.Set("cId", Value(ValueString(HGet(xLegado, "id", Value("")))));
      e.Set("cName", Value(ValueString(HGet(xLegado, "nombre", HGet(xLegado, "id", Value(""))))));
      // Only the exact text "TRectangle" keeps that type. Any other "tipo", including a missing
      // one, becomes "TText".
      const bool lRectangulo = ValueString(HGet(xLegado, "tipo")) == "TRectangle";
      e.Set("cType", Value(lRectangulo ? "TRectangle" : "TText"));
      e.Set("nLeft", Value(ValueNumber(HGet(xLegado, "x", Value(0)))));
      e.Set("nTop", Value(ValueNumber(HGet(xLegado, "y", Value(0)))));
      e.Set("nWidth", Value(ValueNumber(HGet(xLegado, "ancho", Value(0)))));
      e.Set("nHeight", Value(ValueNumber(HGet(xLegado, "alto", Value(0)))));
      e.Set("cText", Value(ValueString(HGet(xLegado, "valor", Value("")))));
      e.Set("cCondition", Value(ValueString(HGet(xLegado, "condicion", Value("")))));
      aEntradas.Add(Value(std::move(e)));
    }
  }
  Hash hConvertido;
  hConvertido.Reserve(6);
  // The converted hash holds only these six keys, so every other document member takes its
  // TDocument default at Load. Keys of "pagina" other than "ancho" and "alto" are dropped.
  hConvertido.Set("cType", Value("TDocument"));
  hConvertido.Set("cFormatVersion", Value("1.0"));
  hConvertido.Set("cTemplateName", Value(ValueString(HGet(h, "nombre", Value("Documento")))));
  hConvertido.Set("nPaperWidth", Value(ValueNumber(HGet(hPag, "ancho", Value(210)))));
  hConvertido.Set("nPaperHeight", Value(ValueNumber(HGet(hPag, "alto", Value(297)))));
  hConvertido.Set("aObjects", Value(std::move(aEntradas)));
  return hConvertido;
}

Hash TPlantilla::DefaultLabelLayout() { return plantilla::DefaultLabelLayout(); }
Value TPlantilla::HGet(const Value& h, std::string_view cClave, const Value& xDefecto) {
  return zr::HGet(h, cClave, xDefecto);
}
Array TPlantilla::HashKeys(const Value& h) { return plantilla::HashKeys(h); }
// This helper is ValueText directly, whereas the neighbouring helpers forward to the plantilla
// versions.
std::string TPlantilla::ValueString(const Value& x) { return ValueText(x); }
Number TPlantilla::ValueNumber(const Value& x) { return plantilla::ValueNumber(x); }

}  // namespace zr
