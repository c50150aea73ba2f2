// TLine.cpp - a straight line: defaults, keys and render item.
#include "engine/objects/TLine.h"

#include "engine/objects/ContextoObjeto.h"

namespace zr {

// Builds and serves a straight line. New makes a shared TLine and runs Init, which stores the
// owner and puts line defaults over the base's member initialisers. Miembro, Save and Load add the
// line's two keys after the common ones. GenerarRenderizable asks the context whether the line is
// visible and, only then, composes a 19-key "linea" item whose colour comes from the border colour
// under the strict rule.
std::shared_ptr<TLine> TLine::New(Object* oOwner) {
  auto o = std::make_shared<TLine>();
  o->Init(oOwner);
  return o;
}

TLine& TLine::Init(Object* oOwner) {
  oParent = oOwner;
  // Init assigns only these members; cOrientation, cLineStyle and the other common members keep
  // whatever values they already hold.
  cName = Value("Línea");
  cType = Value("TLine");
  nLeft = Value(20);
  nTop = Value(20);
  nWidth = Value(50);
  nHeight = Value(1);
  cBackgroundColor = Value("transparent");
  lBorderTop = lBorderRight = lBorderBottom = lBorderLeft = Value(false);
  return *this;
}

TLine* TLine::Create() { return this; }

void TLine::End() { oParent = nullptr; }

Value* TLine::Miembro(std::string_view cNombre) {
  if (cNombre == "cOrientation") return &cOrientation;
  if (cNombre == "cLineStyle") return &cLineStyle;
  // Any other name falls to the base table, so Send can read or set the two line keys and every
  // common one.
  return TObjectBase::Miembro(cNombre);
}

Hash TLine::Save() {
  Hash h = TObjectBase::Save();
  h.Set("cOrientation", cOrientation);
  h.Set("cLineStyle", cLineStyle);
  return h;
}

TLine& TLine::Load(const Value& hEntry) {
  TObjectBase::Load(hEntry);
  if (const Hash* h = hEntry.HashIf()) {
    if (const Value* v = h->Find("cOrientation")) cOrientation = *v;
    if (const Value* v = h->Find("cLineStyle")) cLineStyle = *v;
  }
  return *this;
}

Value TLine::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();
  // Under the strict rule, a blank formula or an unusable result gives the default lower-cased, so
  // "#FF0000" becomes "#ff0000"; a default that is not "#rrggbb" gives "#000000".
  std::string cColor = EvaluarColor(ctx, cBorderColorFormula, cBorderColor, true);
  std::string cSombra = EvaluarColor(ctx, cShadowColorFormula, cShadowColor, false);
  Hash h;
  h.Reserve(19);
  h.Set("id", cId);
  h.Set("tipo", Value("linea"));
  h.Set("x", nLeft);
  h.Set("y", nTop);
  h.Set("ancho", nWidth);
  h.Set("alto", nHeight);
  h.Set("color", Value(std::move(cColor)));
  h.Set("grosor", nBorderWidth);
  h.Set("orientacion", cOrientation);
  h.Set("estilo", cLineStyle);
  // Both rotation keys carry the same held nRotation, and the three ordering keys all carry
  // nZIndex.
  h.Set("rotacionOriginal", nRotation);
  h.Set("rotacion", nRotation);
  h.Set("opacidad", nOpacity);
  h.Set("sombraTamano", nShadowSize);
  h.Set("sombraTransparencia", nShadowTransparency);
  h.Set("sombraColor", Value(std::move(cSombra)));
  h.Set("ordenOriginal", nZIndex);
  h.Set("capa", nZIndex);
  h.Set("zIndex", nZIndex);
  return Value(std::move(h));
}

}  // namespace zr
