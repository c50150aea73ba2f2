// TZRImage.cpp - the image object's keys and render item.
#include "engine/objects/TZRImage.h"

#include "engine/objects/ContextoObjeto.h"
#include "engine/objects/TImageUtil.h"
#include "engine/values/TextForms.h"

namespace zr {

// Builds an image object. New makes a shared TZRImage and runs Init, which runs the base Init and
// then sets the image defaults with the borders off. Load and Save add four keys after the common
// ones, and Load converts only lKeepRatio. GenerarRenderizable checks visibility, evaluates the
// source as a formula and hands it with cSourceType to TImageUtil's Resolver. It then builds a
// 29-key "imagen" item from that result and the non-strict colours.
std::shared_ptr<TZRImage> TZRImage::New(Object* oParent) {
  auto o = std::make_shared<TZRImage>();
  o->Init(oParent);
  return o;
}

TZRImage& TZRImage::Init(Object* oOwner) {
  // The base Init stores the owner; the lines below then replace the name, type tag and source
  // defaults and turn all four borders off.
  TObjectBase::Init(oOwner);
  cName = Value("Imagen");
  cType = Value("TImage");
  cSource = Value("RUTA_LOGO");
  cSourceType = Value("auto");
  lKeepRatio = Value(true);
  cFit = Value("contain");
  lBorderTop = Value(false);
  lBorderRight = Value(false);
  lBorderBottom = Value(false);
  lBorderLeft = Value(false);
  return *this;
}

void TZRImage::End() { TObjectBase::End(); }

Value* TZRImage::Miembro(std::string_view cNombre) {
  if (cNombre == "cSource") return &cSource;
  if (cNombre == "cSourceType") return &cSourceType;
  if (cNombre == "lKeepRatio") return &lKeepRatio;
  if (cNombre == "cFit") return &cFit;
  return TObjectBase::Miembro(cNombre);
}

Hash TZRImage::Save() {
  Hash h = TObjectBase::Save();
  h.Set("cSource", cSource);
  h.Set("cSourceType", cSourceType);
  h.Set("lKeepRatio", lKeepRatio);
  h.Set("cFit", cFit);
  return h;
}

TZRImage& TZRImage::Load(const Value& hEntry) {
  TObjectBase::Load(hEntry);
  const Hash* h = hEntry.HashIf();
  if (!h) return *this;
  if (const Value* v = h->Find("cSource")) cSource = *v;
  if (const Value* v = h->Find("cSourceType")) cSourceType = *v;
  // Only lKeepRatio is converted on load, to a logical, so "si" becomes true; the other image keys
  // are stored as given.
  if (const Value* v = h->Find("lKeepRatio")) lKeepRatio = Value(ValorALogico(*v));
  if (const Value* v = h->Find("cFit")) cFit = *v;
  return *this;
}

// A non-hash value or an absent key gives xDefault; a key that is present is returned even when it
// holds nil.
Value TZRImage::HashValueOrDefault(const Value& hHash, std::string_view cKey, const Value& xDefault) {
  const Hash* h = hHash.HashIf();
  if (!h) return xDefault;
  const Value* v = h->Find(cKey);
  return v ? *v : xDefault;
}

Value TZRImage::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();

  // A source that is no text or only blanks is taken as given (and then
  // fails to resolve); anything else is a formula.
  const Value xSource = Trim(ValorAString(cSource)).empty() ? cSource : ctx.EvaluarFormula(cSource);
  // Only the resolver hash's "dataUri", "mime" and "error" keys are read; any that is missing
  // becomes empty text.
  Hash hResolver = TImageUtil::New()->Resolver(xSource, cSourceType);
  // The data URI may be as large as the picture: it moves into the item.
  Value* pDataUri = hResolver.Find("dataUri");
  // The data URI is moved out before hResolver is wrapped, and hResult's own "dataUri" is not read
  // afterwards.
  Value xDataUri = pDataUri ? std::move(*pDataUri) : Value("");
  const Value hResult(std::move(hResolver));

  // The colours are evaluated after the source is resolved, so a source formula's effects on the
  // context come first.
  const std::string cFondo = EvaluarColor(ctx, cBackgroundColorFormula, cBackgroundColor, false);
  const std::string cBorde = EvaluarColor(ctx, cBorderColorFormula, cBorderColor, false);
  const std::string cSombra = EvaluarColor(ctx, cShadowColorFormula, cShadowColor, false);

  Hash h;
  h.Reserve(29);
  h.Set("id", cId);
  h.Set("tipo", "imagen");
  h.Set("x", nLeft);
  h.Set("y", nTop);
  h.Set("ancho", nWidth);
  h.Set("alto", nHeight);
  h.Set("dataUri", std::move(xDataUri));
  h.Set("mime", HashValueOrDefault(hResult, "mime", Value("")));
  h.Set("error", HashValueOrDefault(hResult, "error", Value("")));
  h.Set("ajuste", cFit);
  h.Set("mantenerProporcion", lKeepRatio);
  h.Set("colorFondo", cFondo);
  h.Set("colorBorde", cBorde);
  h.Set("grosorBorde", nBorderWidth);
  h.Set("bordeSuperior", lBorderTop);
  h.Set("bordeDerecho", lBorderRight);
  h.Set("bordeInferior", lBorderBottom);
  h.Set("bordeIzquierdo", lBorderLeft);
  h.Set("redondeo", nRounded);
  h.Set("rotacion", nRotation);
  h.Set("opacidad", nOpacity);
  h.Set("sombraTamano", nShadowSize);
  h.Set("sombraTransparencia", nShadowTransparency);
  h.Set("sombraColor", cSombra);
  h.Set("zIndex", nZIndex);
  // The four padding keys bring the item to the 29 reserved; unlike the box item, it has one
  // rotation key and one ordering key.
  AgregarPadding(h);
  return Value(std::move(h));
}

}  // namespace zr
