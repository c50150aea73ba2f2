// TDocumentObjetos.cpp - the report objects of a document: the type tags it
// knows, building an object from its entry, and the stacking order.
#include <string_view>

#include "engine/barcodes/TZRBarcode.h"
#include "engine/objects/TChart.h"
#include "engine/objects/TZRImage.h"
#include "engine/templates/TDocument.h"
#include "engine/texts/TRichText.h"

namespace zr {

namespace {

// Builds a new object owned by the given document (a non-owning reference).
using FabricaObjeto = ObjectRef (*)(Object* oParent);

struct ClaseObjeto {
  std::string_view cTipo;  // compared exactly
  FabricaObjeto fNuevo;
};

template <class T>
ObjectRef Nuevo(Object* oParent) {
  return T::New(oParent);
}

// Every object class a template may name. A class joins by adding its row.
constexpr ClaseObjeto kClasesObjeto[] = {
    {"TImage", &Nuevo<TZRImage>},
    {"TBarcode", &Nuevo<TZRBarcode>},
    {"TChart", &Nuevo<TChart>},
    {"richText", &Nuevo<TRichText>},
};

// Report objects take a member by name when it is sent with an argument.
constexpr std::string_view kAsignarZIndex = "nZIndex";

}  // namespace

Value TDocument::CreateObjectByType(const Value& cTipo) {
  if (!cTipo.IsText()) return Value();
  for (const ClaseObjeto& c : kClasesObjeto) {
    if (c.cTipo == cTipo.AsText()) return Value(c.fNuevo(this));
  }
  return Value();
}

Value TDocument::CreateObjectFromData(const Value& hEntrada) {
  const Value oNuevo = CreateObjectByType(Value(ValueString(HGet(hEntrada, "cType", Value("")))));
  if (!oNuevo.IsObject()) return Value();
  const Value args[] = {hEntrada};
  const Value oCargado = oNuevo.AsObject()->Send("Load", args);
  if (!oCargado.IsObject()) return Value();
  return oCargado.AsObject()->Send("Create", {});
}

TDocument& TDocument::NormalizeZIndex() {
  for (std::size_t i = 0; i < aObjects.Len(); ++i) {
    const Value& x = aObjects[i];
    if (!x.IsObject() || !x.AsObject()->RespondsTo(kAsignarZIndex)) continue;
    const Value args[] = {Value(static_cast<int>(i + 1))};
    x.AsObject()->Send(kAsignarZIndex, args);
  }
  return *this;
}

}  // namespace zr
