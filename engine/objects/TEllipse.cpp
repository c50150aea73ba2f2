// TEllipse.cpp - a box drawn as an ellipse: defaults, keys and render item.
#include "engine/objects/TEllipse.h"

#include "engine/objects/ContextoObjeto.h"

namespace zr {

std::shared_ptr<TEllipse> TEllipse::New(Object* oOwner) {
  auto o = std::make_shared<TEllipse>();
  o->Init(oOwner);
  return o;
}

// The owner is set here directly. Members not assigned here keep the values they already held.
TEllipse& TEllipse::Init(Object* oOwner) {
  oParent = oOwner;
  cName = Value("Elipse");
  cType = Value("TEllipse");
  nLeft = Value(20);
  nTop = Value(20);
  nWidth = Value(50);
  nHeight = Value(30);
  nBorderWidth = Value::Num(0.1, 1);
  nRounded = Value(50);
  return *this;
}

TEllipse* TEllipse::Create() { return this; }

// Only the owner link is dropped.
void TEllipse::End() { oParent = nullptr; }

Value TEllipse::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();
  // An invisible ellipse gives nil, not an item.
  return Value(RenderizableCaja(ctx, "elipse", Value(50)));
}

}  // namespace zr
