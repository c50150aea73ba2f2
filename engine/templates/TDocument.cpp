// TDocument.cpp - life cycle, loading and saving of the template document,
// and the operations it answers by name.
#include "engine/templates/TDocument.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/templates/ValoresPlantilla.h"
#include "engine/values/TextForms.h"

namespace zr {

// A template document that keeps page, paper and variable settings plus a list of owned objects,
// and also answers a fixed set of operation names through RespondsTo and Send. New makes a shared
// instance and calls Init, which fills the modified timestamp and the label layout only when they
// are still empty. Save asks each object that responds to "Save" for its entry and writes those
// entries into a hash of normalized settings. Load first ends the current objects, reads each
// setting with a fallback, rebuilds the objects through CreateObjectFromData and finishes with
// NormalizeZIndex.
std::shared_ptr<TDocument> TDocument::New(const Value& xIgnorado) {
  auto o = std::make_shared<TDocument>();
  o->Init(xIgnorado);
  return o;
}

TDocument::TDocument() = default;
// A document that goes away without End still ends its objects, as End
// would; any object kept beyond it reads its owner as nil (see TObjectBase).
TDocument::~TDocument() { End(); }

namespace {

// Holds exactly the names Send dispatches, nineteen in all. A name added to Send but not here
// would be reported as unsupported by RespondsTo.
constexpr std::array<std::string_view, 19> kOperaciones = {
    "Create",          "End",
    "Save",            "Load",
    "MarkDirty",       "MarkSaved",
    "IsLabelDocument", "IsReportDocument",
    "IsContinuousDocument", "IsListDocument",
    "GetDefaultExtension", "GetLayer",
    "GetLayerCondition", "IsLayerVisibleInDesign",
    "CreateObjectByType", "CreateObjectFromData",
    "NormalizeZIndex", "ToJSON",
    "FromJSON"};

}  // namespace

bool TDocument::RespondsTo(std::string_view op) const {
  for (auto o : kOperaciones) {
    if (o == op) return true;
  }
  return false;
}

Value TDocument::Send(std::string_view op, std::span<const Value> args) {
  // A missing argument reads as a default Value, so Load with no arguments works from an empty
  // hash.
  const Value arg0 = args.empty() ? Value() : args[0];
  // weak_from_this needs the document to be owned by a shared_ptr, as New arranges. Otherwise lock
  // yields an empty pointer.
  const auto self = [this] { return Value(weak_from_this().lock()); };
  // The comma operator runs the action first and then returns the document itself, so calls can
  // chain.
  if (op == "Create") return Create(), self();
  if (op == "End") return End(), Value();
  // ToJSON and FromJSON are aliases of Save and Load.
  if (op == "Save" || op == "ToJSON") return Value(Save());
  if (op == "Load" || op == "FromJSON") return Load(arg0), self();
  if (op == "MarkDirty") return MarkDirty(), self();
  if (op == "MarkSaved") return MarkSaved(arg0), self();
  if (op == "IsLabelDocument") return Value(IsLabelDocument());
  if (op == "IsReportDocument") return Value(IsReportDocument());
  if (op == "IsContinuousDocument") return Value(IsContinuousDocument());
  if (op == "IsListDocument") return Value(IsListDocument());
  if (op == "GetDefaultExtension") return Value(GetDefaultExtension());
  if (op == "GetLayer") return Value(GetLayer(arg0));
  if (op == "GetLayerCondition") return Value(GetLayerCondition(arg0));
  if (op == "IsLayerVisibleInDesign") return Value(IsLayerVisibleInDesign(arg0));
  if (op == "CreateObjectByType") return CreateObjectByType(arg0);
  if (op == "CreateObjectFromData") return CreateObjectFromData(arg0);
  if (op == "NormalizeZIndex") return NormalizeZIndex(), self();
  // Unknown names return a default Value rather than failing.
  return Value();
}

TDocument& TDocument::Init(const Value&) {
  if (tModifiedAt.empty()) tModifiedAt = CurrentTimestamp();
  if (hLabelLayout.Empty()) hLabelLayout = DefaultLabelLayout();
  return *this;
}

TDocument* TDocument::Create() { return this; }

void TDocument::End() {
  // Only entries that are objects and respond to "End" are told to end. Clear then drops every
  // entry, whether it was ended or not.
  for (const Value& x : aObjects) {
    if (!x.IsObject()) continue;
    const ObjectRef& o = x.AsObject();
    if (o->RespondsTo("End")) o->Send("End", {});
  }
  aObjects.Clear();
}

Hash TDocument::Save() {
  Array aEntradas;
  aEntradas.Reserve(aObjects.Len());
  for (const Value& x : aObjects) {
    // Objects that cannot save are left out, so a later Load of this hash will not restore them.
    if (!x.IsObject() || !x.AsObject()->RespondsTo("Save")) continue;
    aEntradas.Add(x.AsObject()->Send("Save", {}));
  }
  Hash h;
  // Reserves room for the 21 keys set below.
  h.Reserve(21);
  h.Set("cType", Value("TDocument"));
  h.Set("cFormatVersion", Value(cFormatVersion));
  h.Set("cTemplateId", Value(cTemplateId));
  h.Set("cTemplateName", Value(cTemplateName));
  h.Set("cDocumentKind", Value(NormalizarDocumentKind(Value(cDocumentKind))));
  h.Set("cPaperFormat", Value(NormalizarPaperFormat(Value(cPaperFormat))));
  h.Set("cPaperOrientation", Value(NormalizarPaperOrientation(Value(cPaperOrientation))));
  h.Set("tModifiedAt", Value(tModifiedAt));
  h.Set("cFileName", Value(cFileName));
  h.Set("nPaperWidth", Value(nPaperWidth));
  h.Set("nPaperHeight", Value(nPaperHeight));
  h.Set("cPaperHeightMode", Value(NormalizarPaperHeightMode(Value(cPaperHeightMode))));
  // Clamped on write as well as on load: a stored 0.5 is saved as 1, and a margin of -3 is saved
  // as 0.
  h.Set("nDesignHeight", Value(Number::Max(nDesignHeight, Number{1.0, 1})));
  h.Set("nContinuousBottomMargin", Value(Number::Max(nContinuousBottomMargin, Number{0.0, 1})));
  h.Set("lShowGrid", Value(lShowGrid));
  h.Set("hUserVars", Value(hUserVars));
  h.Set("hAcumVars", Value(hAcumVars));
  h.Set("hImportMetadata", Value(hImportMetadata));
  h.Set("hLabelLayout", Value(NormalizarLabelLayout(Value(hLabelLayout))));
  h.Set("hLayers", Value(NormalizarCapas(Value(hLayers))));
  h.Set("aObjects", Value(std::move(aEntradas)));
  return h;
}

TDocument& TDocument::Load(const Value& hDocumento) {
  // Ending first means the old objects are ended and cleared; without this, loaded objects would
  // be added after the old ones.
  End();
  // A non-hash input is read as an empty hash. hD refers into this local h, so it stays valid for
  // the whole method.
  const Value h = hDocumento.IsHash() ? hDocumento : Value(Hash());
  const Hash& hD = h.AsHash();

  cFormatVersion = ValueString(HGet(h, "cFormatVersion", Value(cFormatVersion)));
  cTemplateId = ValueString(HGet(h, "cTemplateId", Value(cTemplateId)));
  cTemplateName = ValueString(HGet(h, "cTemplateName", Value(cTemplateName)));
  // A size that is no finite number (a JSON 1e400 reads as infinity) counts
  // as absent: the page keeps its current size.
  const auto tamano = [&h](std::string_view cClave, const Number& nActual) {
    const Number n = ValueNumber(HGet(h, cClave, Value(nActual)));
    return std::isfinite(n.value) ? n : nActual;
  };
  // The sizes are read before the paper format and orientation because inference needs them. They
  // are stored in the members only further down.
  const Number nAncho = tamano("nPaperWidth", nPaperWidth);
  const Number nAlto = tamano("nPaperHeight", nPaperHeight);
  // An absent kind resets to "report", whereas the text fields above keep their current value.
  cDocumentKind = NormalizarDocumentKind(HGet(h, "cDocumentKind", Value("report")));
  const Value* pFormato = hD.Find("cPaperFormat");
  // Find tells an absent key from a present one. A present value, even an invalid one, goes
  // through normalization, while only an absent key is inferred from the sizes just read.
  cPaperFormat = pFormato ? NormalizarPaperFormat(*pFormato) : InferirPaperFormat(nAncho, nAlto);
  const Value* pOrientacion = hD.Find("cPaperOrientation");
  cPaperOrientation = pOrientacion ? NormalizarPaperOrientation(*pOrientacion)
                                   : InferirPaperOrientation(nAncho, nAlto);
  tModifiedAt = ValueString(HGet(h, "tModifiedAt", Value(tModifiedAt)));
  cFileName = ValueString(HGet(h, "cFileName", Value(cFileName)));
  // The current file name follows the loaded name.
  cCurrentFileName = cFileName;
  nPaperWidth = nAncho;
  nPaperHeight = nAlto;
  cPaperHeightMode = NormalizarPaperHeightMode(HGet(h, "cPaperHeightMode", Value("fixed")));
  // Example: a stored 0 becomes 1. An infinite value keeps the current height, which is then
  // clamped the same way.
  nDesignHeight = Number::Max(tamano("nDesignHeight", nDesignHeight), Number{1.0, 1});
  nContinuousBottomMargin = Number::Max(tamano("nContinuousBottomMargin", nContinuousBottomMargin), Number{0.0, 1});
  lShowGrid = ValueBool(HGet(h, "lShowGrid", Value(lShowGrid)));
  // The older "UserVar"/"AcumVar" count only when the current key is absent:
  // a present "hUserVars", even null, wins.
  hUserVars = NormalizarDefinicionesVariables(HGet(h, "hUserVars", HGet(h, "UserVar", Value(Hash()))));
  hAcumVars = NormalizarDefinicionesVariables(HGet(h, "hAcumVars", HGet(h, "AcumVar", Value(Hash()))));
  const Value xMetadatos = HGet(h, "hImportMetadata");
  // Metadata that is not a hash is replaced by an empty hash.
  hImportMetadata = xMetadatos.IsHash() ? xMetadatos.AsHash() : Hash();
  hLabelLayout = NormalizarLabelLayout(HGet(h, "hLabelLayout"));
  hLayers = NormalizarCapas(HGet(h, "hLayers"));

  // An absent or non-array "aObjects" leaves the document with no objects. Non-hash entries, and
  // entries that yield no object, are skipped.
  if (const Value* pObjetos = hD.Find("aObjects"); pObjetos && pObjetos->IsArray()) {
    const Array& aEntradas = pObjetos->AsArray();
    aObjects.Reserve(aEntradas.Len());
    for (const Value& xEntrada : aEntradas) {
      if (!xEntrada.IsHash()) continue;
      Value oObjeto = CreateObjectFromData(xEntrada);
      if (oObjeto.IsObject()) aObjects.Add(std::move(oObjeto));
    }
  }
  // Runs after every object is in place so that the z-order is renumbered over the full list.
  NormalizeZIndex();
  return *this;
}

TDocument& TDocument::MarkDirty() {
  lDirty = true;
  return *this;
}

TDocument& TDocument::MarkSaved(const Value& cFichero) {
  // An empty or non-text name keeps the previous file name but still marks the document as saved.
  if (cFichero.IsText() && !cFichero.AsText().empty()) {
    cFileName = cFichero.AsText();
    cCurrentFileName = cFileName;
  }
  lDirty = false;
  lSaving = false;
  tLastSavedAt = CurrentTimestamp();
  return *this;
}

bool TDocument::IsLabelDocument() const { return cDocumentKind == "label"; }
bool TDocument::IsReportDocument() const { return cDocumentKind == "report"; }
// Continuity depends only on the height mode, never on the document kind.
bool TDocument::IsContinuousDocument() const { return cPaperHeightMode == "content"; }
bool TDocument::IsListDocument() const { return false; }
// ".lbl" is returned for every document kind.
std::string TDocument::GetDefaultExtension() const { return ".lbl"; }

// ---- private coercions: the rules shared with the template loader

Hash TDocument::DefaultLabelLayout() { return plantilla::DefaultLabelLayout(); }
std::string TDocument::CurrentTimestamp() { return plantilla::CurrentTimestamp(); }
Value TDocument::HGet(const Value& h, std::string_view cClave, const Value& xDefecto) {
  return zr::HGet(h, cClave, xDefecto);
}
Value TDocument::HSet(const Value& h, std::string_view cClave, Value xValor) {
  return plantilla::HSet(h, cClave, std::move(xValor));
}
Array TDocument::HashKeys(const Value& h) { return plantilla::HashKeys(h); }
// Goes through ValueText, unlike the number and bool coercions, which use the plantilla helpers.
std::string TDocument::ValueString(const Value& x) { return ValueText(x); }
Number TDocument::ValueNumber(const Value& x) { return plantilla::ValueNumber(x); }
Number TDocument::ValueInt(const Value& x) { return plantilla::ValueInt(x); }
bool TDocument::ValueBool(const Value& x) { return plantilla::ValueBool(x); }
bool TDocument::IsHexColor(const Value& x) { return plantilla::IsHexColor(x); }

}  // namespace zr
