// TRectangle.cpp - a box: defaults, keys and render item.
#include "engine/objects/TRectangle.h"

#include "engine/objects/ContextoObjeto.h"

namespace zr {

// Builds a box. New makes a shared TRectangle and runs Init, which sets only the owner, name and
// type tag over the base defaults. GenerarRenderizable gives nil when the context finds it hidden,
// otherwise the base box item with nRounded as "redondeo".
std::shared_ptr<TRectangle> TRectangle::New(Object* oOwner) {
  auto o = std::make_shared<TRectangle>();
  o->Init(oOwner);
  return o;
}

TRectangle& TRectangle::Init(Object* oOwner) {
  oParent = oOwner;
  cName = Value("Rectángulo");
  cType = Value("TRectangle");
  return *this;
}

TRectangle* TRectangle::Create() { return this; }

void TRectangle::End() { oParent = nullptr; }

Value TRectangle::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();
  return Value(RenderizableCaja(ctx, "rectangulo", nRounded));
}

}  // namespace zr
