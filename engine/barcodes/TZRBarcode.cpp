// TZRBarcode.cpp - the barcode object: defaults, keys, and its render item.
#include "engine/barcodes/TZRBarcode.h"

#include <array>

#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/objects/ContextoObjeto.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// One name and member pointer per own key. Miembro and Save walk the same table, so they always
// agree on names and order.
struct CampoPropio {
  std::string_view cNombre;
  Value TZRBarcode::*pMiembro;
};

// The own keys of the object entry, in the order Save writes them.
const std::array<CampoPropio, 17> kCamposPropios = {{
    {"cContent", &TZRBarcode::cContent},
    {"cBarcodeType", &TZRBarcode::cBarcodeType},
    {"lShowText", &TZRBarcode::lShowText},
    {"lTrimSpaces", &TZRBarcode::lTrimSpaces},
    {"cColor", &TZRBarcode::cColor},
    {"cColorFormula", &TZRBarcode::cColorFormula},
    {"cFontFamily", &TZRBarcode::cFontFamily},
    {"nFontSize", &TZRBarcode::nFontSize},
    {"cFontSizeFormula", &TZRBarcode::cFontSizeFormula},
    {"lFontBold", &TZRBarcode::lFontBold},
    {"cFontBoldFormula", &TZRBarcode::cFontBoldFormula},
    {"lFontItalic", &TZRBarcode::lFontItalic},
    {"cFontItalicFormula", &TZRBarcode::cFontItalicFormula},
    {"lFontUnderline", &TZRBarcode::lFontUnderline},
    {"cFontUnderlineFormula", &TZRBarcode::cFontUnderlineFormula},
    {"lFontStrikeout", &TZRBarcode::lFontStrikeout},
    {"cFontStrikeoutFormula", &TZRBarcode::cFontStrikeoutFormula},
}};

// A new hash with the same entries in the same order (values shared).
Hash CopiaPlana(const Hash& h) {
  Hash c;
  // The 24 spare slots leave room for the 21 keys GenerarRenderizable sets after the copy. Some of
  // those overwrite descriptor keys, such as mostrarTexto.
  c.Reserve(h.Len() + 24);
  for (const auto& [k, v] : h) c.Set(k, v);
  return c;
}

// Any one of these keys marks the descriptor as finished. "tipo" is not checked here.
bool EsDescriptorTerminado(const Hash& h) { return h.Has("bits") || h.Has("matriz") || h.Has("error"); }

bool EsHashBarcode(const Value& v) {
  const Hash* h = v.HashIf();
  if (!h) return false;
  const Value* tipo = h->Find("tipo");
  return tipo && tipo->IsText() && tipo->AsText() == "barcode";
}

}  // namespace

std::shared_ptr<TZRBarcode> TZRBarcode::New(Object* oOwner) {
  auto o = std::make_shared<TZRBarcode>();
  o->Init(oOwner);
  return o;
}

TZRBarcode& TZRBarcode::Init(Object* oOwner) {
  oParent = oOwner;
  cName = Value("Código de barras");
  cType = Value("TBarcode");
  // The content is a formula whose value is the text 123456789012. EAN13 completes it with check
  // digit 8.
  cContent = Value("\"123456789012\"");
  cBarcodeType = Value("EAN13");
  lShowText = Value(true);
  lTrimSpaces = Value(false);
  cColor = Value("#000000");
  cColorFormula = Value("");
  cFontFamily = Value("Arial");
  nFontSize = Value(12);
  lFontBold = lFontItalic = lFontUnderline = lFontStrikeout = Value(false);
  cFontSizeFormula = cFontBoldFormula = cFontItalicFormula = cFontUnderlineFormula =
      cFontStrikeoutFormula = Value("");
  lBorderTop = lBorderRight = lBorderBottom = lBorderLeft = Value(false);
  return *this;
}

TZRBarcode* TZRBarcode::Create() { return this; }

// Only the pointer is cleared, since the owner is not owned.
void TZRBarcode::End() { oParent = nullptr; }

Value* TZRBarcode::Miembro(std::string_view cNombre) {
  // Own names are searched first, so they win over any base member of the same name.
  for (const auto& c : kCamposPropios)
    if (c.cNombre == cNombre) return &(this->*c.pMiembro);
  return TObjectBase::Miembro(cNombre);
}

Hash TZRBarcode::Save() {
  Hash h = TObjectBase::Save();
  // Values are written as they are held, with no conversion.
  for (const auto& c : kCamposPropios) h.Set(c.cNombre, this->*c.pMiembro);
  return h;
}

TZRBarcode& TZRBarcode::Load(const Value& hEntry) {
  TObjectBase::Load(hEntry);
  const Hash* h = hEntry.HashIf();
  // A non-hash entry leaves every own member as it was.
  if (!h) return *this;
  auto tal_cual = [h](std::string_view cClave, Value& xMiembro) {
    if (const Value* v = h->Find(cClave)) xMiembro = *v;
  };
  auto logico = [h](std::string_view cClave, Value& xMiembro) {
    if (const Value* v = h->Find(cClave)) xMiembro = Value(ValorALogico(*v));
  };
  // Unlike the other two helpers, this one resets the member to "" when the key is absent. Loading
  // an entry without a font formula therefore clears an earlier one.
  auto formula = [h](std::string_view cClave, Value& xMiembro) {
    const Value* v = h->Find(cClave);
    xMiembro = Value(v ? ValorAString(*v) : std::string());
  };
  tal_cual("cContent", cContent);
  tal_cual("cBarcodeType", cBarcodeType);
  tal_cual("cColor", cColor);
  tal_cual("cColorFormula", cColorFormula);
  tal_cual("nFontSize", nFontSize);
  logico("lShowText", lShowText);
  logico("lTrimSpaces", lTrimSpaces);
  logico("lFontBold", lFontBold);
  logico("lFontItalic", lFontItalic);
  logico("lFontUnderline", lFontUnderline);
  logico("lFontStrikeout", lFontStrikeout);
  // cFontName is read only when cFontFamily is absent. With neither key present, the family stays
  // unchanged.
  if (h->Has("cFontFamily")) {
    tal_cual("cFontFamily", cFontFamily);
  } else {
    tal_cual("cFontName", cFontFamily);
  }
  formula("cFontSizeFormula", cFontSizeFormula);
  formula("cFontBoldFormula", cFontBoldFormula);
  formula("cFontItalicFormula", cFontItalicFormula);
  formula("cFontUnderlineFormula", cFontUnderlineFormula);
  formula("cFontStrikeoutFormula", cFontStrikeoutFormula);
  return *this;
}

Value TZRBarcode::LogicoConFormula(const ContextoObjeto& oContexto, const Value& lMiembro,
                                   const Value& cFormula) {
  // A formula of only spaces counts as no formula.
  if (Trim(ValorAString(cFormula)).empty()) return lMiembro;
  return Value(ValorALogico(oContexto.EvaluarFormula(cFormula)));
}

Value TZRBarcode::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  if (!EsVisibleEnEjecucion(ctx)) return Value();

  Value xValor;
  bool lError = false;
  std::string cError;
  // Without this method the status is unknown, so formulaError stays false and its message empty.
  if (ctx.Responde("EvaluarFormulaConEstado")) {
    const Value r = ctx.EvaluarFormulaConEstado(cContent);
    xValor = HGet(r, "valor");
    lError = ValorALogico(HGet(r, "lError", Value(false)));
    cError = ValorAString(HGet(r, "cError", Value("")));
  } else {
    xValor = ctx.EvaluarFormula(cContent);
  }

  // Trimming reaches only what the builder is still to encode: a finished
  // descriptor keeps the text its modules were built from.
  if (ValorALogico(lTrimSpaces)) {
    // The hash is copied, not edited in place, so the evaluated value is left untouched. Any hash
    // with "texto" qualifies, even without "tipo" "barcode".
    if (const Hash* h = xValor.HashIf(); h && h->Has("texto") && !EsDescriptorTerminado(*h)) {
      Hash copia = CopiaPlana(*h);
      copia.Set("texto", std::string(Trim(ValorAString(h->Get("texto")))));
      xValor = Value(std::move(copia));
    } else if (const std::string* t = xValor.TextIf()) {
      // Only plain texts are trimmed; numbers and other values pass as they are.
      xValor = Value(Trim(*t));
    }
  }

  Hash item;
  if (EsHashBarcode(xValor)) {
    const Hash& h = xValor.AsHash();
    if (EsDescriptorTerminado(h)) {
      item = CopiaPlana(h);
    } else {
      // A missing "texto" builds from "", and a missing "barcodeTipo" falls back to the object's
      // own type.
      const Value d = TBarcodeUtil().Crear(h.Get("texto", Value("")), h.Get("barcodeTipo", cBarcodeType));
      item = CopiaPlana(d.AsHash());
    }
  } else {
    // Crear returns a hash on every path, error descriptors included, so AsHash holds here.
    item = CopiaPlana(TBarcodeUtil().Crear(xValor, cBarcodeType).AsHash());
  }

  std::string cColorBarras = EvaluarColor(ctx, cColorFormula, cColor, true);
  std::string cColorFondo = EvaluarColor(ctx, cBackgroundColorFormula, cBackgroundColor, false);
  item.Set("id", cId);
  item.Set("formula", cContent);
  // The status comes from evaluating the content formula. It is reported even when the builder
  // succeeded.
  item.Set("formulaError", lError);
  item.Set("formulaErrorMessage", std::move(cError));
  item.Set("x", nLeft);
  item.Set("y", nTop);
  item.Set("ancho", nWidth);
  item.Set("alto", nHeight);
  item.Set("color", std::move(cColorBarras));
  item.Set("colorFondo", std::move(cColorFondo));
  // The object's own setting replaces the "mostrarTexto" the descriptor carried.
  item.Set("mostrarTexto", lShowText);
  item.Set("optimizarEspacios", lTrimSpaces);
  item.Set("fuente", cFontFamily);
  if (Trim(ValorAString(cFontSizeFormula)).empty()) {
    item.Set("tamano", nFontSize);
  } else {
    // A size formula's result is raised to at least 1.
    item.Set("tamano", Number::Max(Number{1.0, 0}, ValorANumero(ctx.EvaluarFormula(cFontSizeFormula))));
  }
  // Each style flag comes from its formula when that formula is not blank.
  item.Set("negrita", LogicoConFormula(ctx, lFontBold, cFontBoldFormula));
  item.Set("cursiva", LogicoConFormula(ctx, lFontItalic, cFontItalicFormula));
  item.Set("subrayado", LogicoConFormula(ctx, lFontUnderline, cFontUnderlineFormula));
  item.Set("tachado", LogicoConFormula(ctx, lFontStrikeout, cFontStrikeoutFormula));
  item.Set("rotacion", nRotation);
  item.Set("opacidad", nOpacity);
  item.Set("zIndex", nZIndex);
  AgregarPadding(item);
  return Value(std::move(item));
}

}  // namespace zr
