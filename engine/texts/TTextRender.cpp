// TTextRender.cpp - one composition of a text: content plan cache, blank
// lines, the full 57-key item and the table prototype.
#include <array>
#include <cmath>

#include "engine/formulas/TContextoEjecucion.h"
#include "engine/objects/ContextoObjeto.h"
#include "engine/texts/TText.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Positions of the full item; the prototype has the same keys without the
// two error keys (every position from kFuente on moves back by two).
enum Pos : std::size_t {
  // The order here must match kClavesItem entry by entry, since Plantilla builds its hashes from
  // that array in this order and every write by position relies on it; kTotalClaves ends up as the
  // key count, 57.
  kId, kTipo, kX, kY, kAncho, kAlto, kTexto, kFormula, kFormulaError, kFormulaErrorMessage,
  kFuente, kTamano, kPrecisionFuente, kFamiliaPitchFuente, kColor, kOpacidadTexto, kAlineacion,
  kPosicionDecimal, kAlineacionVertical, kNegrita, kCursiva, kSubrayado, kTachado,
  kModoAjusteTexto, kAjusteLinea, kForzarParticionPalabra, kPermiteSaltoPagina, kInterlineado,
  kEspaciadoParrafo, kConservarParrafosVacios, kAjustado, kOptimizarEspacios, kGrupoFlujoTexto,
  kOrdenFlujoTexto, kAlturaLineaFlujoTexto, kAlturaSuprimidaFlujoTexto, kColorFondo, kColorBorde,
  kGrosorBorde, kBordeSuperior, kBordeDerecho, kBordeInferior, kBordeIzquierdo, kRedondeo,
  kRotacionOriginal, kRotacion, kOpacidad, kSombraTamano, kSombraTransparencia, kSombraColor,
  kOrdenOriginal, kCapa, kZIndex, kPaddingSuperior, kPaddingDerecho, kPaddingInferior,
  kPaddingIzquierdo, kTotalClaves
};

// Indexed by Pos and sized by kTotalClaves, so a key added here needs its enumerator at the same
// place.
constexpr std::array<std::string_view, kTotalClaves> kClavesItem = {
    "id", "tipo", "x", "y", "ancho", "alto", "texto", "formula", "formulaError",
    "formulaErrorMessage", "fuente", "tamano", "precisionFuente", "familiaPitchFuente", "color",
    "opacidadTexto", "alineacion", "posicionDecimal", "alineacionVertical", "negrita", "cursiva",
    "subrayado", "tachado", "modoAjusteTexto", "ajusteLinea", "forzarParticionPalabra",
    "permiteSaltoPagina", "interlineado", "espaciadoParrafo", "conservarParrafosVacios", "ajustado",
    "optimizarEspacios", "grupoFlujoTexto", "ordenFlujoTexto", "alturaLineaFlujoTexto",
    "alturaSuprimidaFlujoTexto", "colorFondo", "colorBorde", "grosorBorde", "bordeSuperior",
    "bordeDerecho", "bordeInferior", "bordeIzquierdo", "redondeo", "rotacionOriginal", "rotacion",
    "opacidad", "sombraTamano", "sombraTransparencia", "sombraColor", "ordenOriginal", "capa",
    "zIndex", "paddingSuperior", "paddingDerecho", "paddingInferior", "paddingIzquierdo"};

// Hashes of the item's keys with nil values, built once: an item is a copy
// of one filled by position, which spares hashing 57 keys per composition.
// kCompleta: the full build's order; kPrototipo: the prototype's 55 keys;
// kFilaTabla: the prototype's keys followed by the two error keys, the
// order of an item made from the prototype.
enum Plantillas : std::size_t { kCompleta, kPrototipo, kFilaTabla };

// The lambda runs once, on the first call, and the three hashes are then shared; callers Clone one
// before writing into it.
const Hash& Plantilla(Plantillas p) {
  static const std::array<Hash, 3> kPlantillas = [] {
    std::array<Hash, 3> a;
    for (std::size_t p = 0; p < a.size(); ++p) {
      a[p].Reserve(kTotalClaves);
      for (std::size_t i = 0; i < kTotalClaves; ++i) {
        // Both prototype-shaped templates skip the error keys in their usual place, so every later
        // key sits two positions earlier, as En expects.
        if (p != kCompleta && (i == kFormulaError || i == kFormulaErrorMessage)) continue;
        a[p].Set(kClavesItem[i], Value());
      }
      // Only kFilaTabla appends the error keys, at positions 55 and 56, so a clone of it starts
      // with the prototype's 55 keys in the same order.
      if (p == kFilaTabla) {
        a[p].Set(kClavesItem[kFormulaError], Value());
        a[p].Set(kClavesItem[kFormulaErrorMessage], Value());
      }
    }
    return a;
  }();
  return kPlantillas[p];
}

// Maps a full-item position to the prototype layout: positions after kFormulaErrorMessage (9) move
// back by two, so kFuente 10 becomes 8, while positions up to 9 stay; none of the writers here
// passes the two error positions with lPrototipo true.
std::size_t En(std::size_t i, bool lPrototipo) { return lPrototipo && i > kFormulaErrorMessage ? i - 2 : i; }



}  // namespace

// Text is blank when only whitespace remains after Trim; nil is blank, and any other value is
// converted with ValorAString and then trimmed.
bool TText::EnBlanco(const Value& v) {
  if (const std::string* t = v.TextIf()) return Trim(*t).empty();
  return v.IsNil() || Trim(ValorAString(v)).empty();
}

// ---- item layout

void TText::EscribirEstilo(Hash& h, bool p, const EstiloTexto& e) const {
  // Writes by position without checking keys, so h must have the exact template layout for p: a
  // kCompleta clone when p is false, a kPrototipo clone when true.
  auto at = [&h, p](std::size_t i) -> Value& { return h.ValueAt(En(i, p)); };
  at(kTipo) = Value("texto");
  at(kFuente) = cFontFamily;
  at(kTamano) = e.nTamano;
  at(kPrecisionFuente) = nFontOutPrecision;
  at(kFamiliaPitchFuente) = nFontPitchAndFamily;
  at(kColor) = Value(NormalizarTextColor(Value(e.cColor)));
  at(kOpacidadTexto) = Value(NormalizarOpacity(nTextOpacity));
  at(kAlineacion) = cTextAlign;
  at(kPosicionDecimal) = nTextDecimalPosition;
  at(kAlineacionVertical) = Value(NormalizarTextVerticalAlign(cTextVerticalAlign));
  at(kNegrita) = e.lNegrita;
  at(kCursiva) = e.lCursiva;
  at(kSubrayado) = e.lSubrayado;
  at(kTachado) = e.lTachado;
  at(kModoAjusteTexto) = cTextFitMode;
  at(kAjusteLinea) = lTextWrap;
  at(kForzarParticionPalabra) = lForceWrap;
  at(kPermiteSaltoPagina) = lAllowPageBreak;
  at(kInterlineado) = nLineSpacing;
  at(kEspaciadoParrafo) = nParagraphSpacing;
  at(kConservarParrafosVacios) = lKeepEmptyParagraphs;
  at(kAjustado) = lTextAdjusted;
  at(kOptimizarEspacios) = lTrimSpaces;
  at(kGrupoFlujoTexto) = cTextFlowGroup;
  at(kOrdenFlujoTexto) = nTextFlowOrder;
  at(kAlturaLineaFlujoTexto) = nTextFlowLineHeight;
  at(kColorFondo) = Value(e.cFondo);
  at(kColorBorde) = Value(e.cBorde);
  at(kGrosorBorde) = nBorderWidth;
  at(kBordeSuperior) = lBorderTop;
  at(kBordeDerecho) = lBorderRight;
  at(kBordeInferior) = lBorderBottom;
  at(kBordeIzquierdo) = lBorderLeft;
  at(kRedondeo) = nRounded;
  at(kRotacionOriginal) = nRotation;
  at(kRotacion) = nRotation;
  at(kOpacidad) = nOpacity;
  at(kSombraTamano) = nShadowSize;
  at(kSombraTransparencia) = nShadowTransparency;
  at(kSombraColor) = Value(e.cSombra);
  at(kPaddingSuperior) = PaddingDe(nPaddingTop);
  at(kPaddingDerecho) = PaddingDe(nPaddingRight);
  at(kPaddingInferior) = PaddingDe(nPaddingBottom);
  at(kPaddingIzquierdo) = PaddingDe(nPaddingLeft);
}

// Fills the slots that change with each composition; cText is the formula, while cTexto is the
// already evaluated text.
void TText::EscribirDinamicos(Hash& h, bool p, std::string cTexto, long n) const {
  // By position where the item has the expected layout, else by key.
  auto at = [&h, p](std::size_t i) -> Value& {
    const std::size_t j = En(i, p);
    // The fast path is taken when the mapped slot holds the expected key; otherwise the key is
    // looked up and added as nil when absent, so an item with another layout still receives every
    // value.
    if (j < h.Len() && h.KeyAt(j) == kClavesItem[i]) return h.ValueAt(j);
    if (!h.Has(kClavesItem[i])) h.Set(kClavesItem[i], Value());
    return *h.Find(kClavesItem[i]);
  };
  at(kId) = cId;
  at(kX) = nLeft;
  at(kY) = nTop;
  at(kAncho) = nWidth;
  at(kAlto) = nHeight;
  at(kTexto) = Value(std::move(cTexto));
  at(kFormula) = cText;
  // n is the number of empty paragraphs that were removed from the text.
  at(kAlturaSuprimidaFlujoTexto) = AlturaSuprimida(n);
  at(kOrdenOriginal) = nZIndex;
  at(kCapa) = nZIndex;
  at(kZIndex) = nZIndex;
}

// The height taken away for n removed empty paragraphs: n line heights, capped at the box's extent
// across the lines.
Value TText::AlturaSuprimida(long n) const {
  // std::fmod keeps the sign, so -90 stays -90 and keeps the height; only 90 and 270, or those
  // plus multiples of 360 such as 450, use the width instead.
  const double nResto = std::fmod(ValorANumero(nRotation).value, 360.0);
  const Number e = (nResto == 90.0 || nResto == 270.0) ? ValorANumero(nWidth) : ValorANumero(nHeight);
  // A negative line height counts as 0. Example: rotation 0, height 40, line height 12: n = 4
  // gives min(40, 48) = 40, n = 2 gives 24.
  const Number alto = Number::Max(Number{0.0, 0}, ValorANumero(nTextFlowLineHeight));
  return Value(Number::Min(e, Number::Multiply(Number{static_cast<double>(n), 0}, alto)));
}

// ---- prototype

bool TText::CanUseStaticRenderPrototype() const {
  // A prototype is shared only under a parent reporting cType "TTable" and only when all nine
  // style formulas are blank, so every style value comes from members alone.
  if (!oParent) return false;
  Value cTipo;
  // A TObjectBase parent's cType is read directly; other parents are asked by message, and one
  // that answers neither way rules the prototype out.
  if (auto* b = dynamic_cast<TObjectBase*>(oParent.get())) {
    cTipo = b->cType;
  } else if (oParent->RespondsTo("cType")) {
    cTipo = oParent->Send("cType", {});
  } else {
    return false;
  }
  if (!cTipo.IsText() || cTipo.AsText() != "TTable") return false;
  return EnBlanco(cTextColorFormula) && EnBlanco(cFontSizeFormula) && EnBlanco(cBackgroundColorFormula) &&
         EnBlanco(cBorderColorFormula) && EnBlanco(cShadowColorFormula) && EnBlanco(cFontBoldFormula) &&
         EnBlanco(cFontItalicFormula) && EnBlanco(cFontUnderlineFormula) && EnBlanco(cFontStrikeoutFormula);
}

// The style comes from members only, and the dynamic slots hold empty texts and zeros;
// GenerarRenderizable keeps the result and overwrites those slots on each composition.
Hash TText::BuildStaticRenderPrototype() const {
  EstiloTexto e;
  e.cColor = NormalizarColorTexto(cTextColor);
  e.cFondo = ValorAString(cBackgroundColor);
  e.cBorde = ValorAString(cBorderColor);
  e.cSombra = ValorAString(cShadowColor);
  e.lNegrita = lFontBold;
  e.lCursiva = lFontItalic;
  e.lSubrayado = lFontUnderline;
  e.lTachado = lFontStrikeout;
  e.nTamano = nFontSize;
  // Cloned because Plantilla returns a shared template.
  Hash h = Plantilla(kPrototipo).Clone();
  EscribirEstilo(h, true, e);
  auto at = [&h](std::size_t i) -> Value& { return h.ValueAt(En(i, true)); };
  at(kId) = Value("");
  for (std::size_t i : {kX, kY, kAncho, kAlto, kAlturaSuprimidaFlujoTexto, kOrdenOriginal, kCapa, kZIndex}) {
    at(i) = Value(0);
  }
  at(kTexto) = Value("");
  at(kFormula) = Value("");
  return h;
}

// Uses the prototype layout, and falls back to writing by key when hItem has a different layout.
void TText::ApplyDynamicRenderValues(Hash& hItem, std::string cTexto, long nEmptyParagraphs) const {
  EscribirDinamicos(hItem, true, std::move(cTexto), nEmptyParagraphs);
}

// ---- composition

void TText::EvaluarContenido(const ContextoObjeto& ctx, std::string& cTexto, Value& lError,
                             Value& cError) {
  // Recompiles only when cText is no longer identical to the cached plan's source; the cache then
  // holds a hash plan, or false when the context cannot compile or returns no hash.
  if (!Identical(cTextFormulaPlanSource, cText)) {
    Value plan = ctx.Responde("CompilarPlanFormula") ? ctx.CompilarPlanFormula(cText) : Value();
    uTextFormulaPlan = plan.IsHash() ? std::move(plan) : Value(false);
    cTextFormulaPlanSource = cText;
    const std::string cFormula = ValorAString(cText);
    // The page-count reads are reset for each new formula and kept only when it calls the
    // total-pages function; GuardarEstadoComposicion relies on them.
    oLecturasTotalPaginas.reset();
    if (TContextoEjecucion::LlamaFuncionTotalPaginas(cFormula)) oLecturasTotalPaginas.emplace(cFormula);
  }
  if (const Hash* plan = uTextFormulaPlan.HashIf()) {
    const Value* tipo = plan->Find("tipo");
    // A plan of tipo "value" is a constant: its valor is used directly, and lError and cError keep
    // the values the caller passed in.
    if (tipo && tipo->IsText() && tipo->AsText() == "value") {
      cTexto = ValorAString(HashGet(uTextFormulaPlan, "valor", Value("")));
      return;
    }
  }
  auto conEstado = [&](const Value& r) {
    cTexto = ValorAString(HGet(r, "valor"));
    lError = HGet(r, "lError", Value(false));
    cError = HGet(r, "cError", Value(""));
  };
  // Preference runs plan with state, formula with state, plan, formula; only the two state
  // variants report errors, the others leave lError and cError untouched.
  if (ctx.Responde("EvaluarPlanFormulaConEstado")) {
    conEstado(ctx.EvaluarPlanFormulaConEstado(uTextFormulaPlan, cText));
  } else if (ctx.Responde("EvaluarFormulaConEstado")) {
    conEstado(ctx.EvaluarFormulaConEstado(cText));
  } else if (ctx.Responde("EvaluarPlanFormula")) {
    cTexto = ValorAString(ctx.EvaluarPlanFormula(uTextFormulaPlan, cText));
  } else {
    cTexto = ValorAString(ctx.EvaluarFormula(cText));
  }
}

Value TText::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  long n = 0;
  Value lError(false);
  Value cError("");
  // An invisible text yields nil before any formula is evaluated.
  if (!EsVisibleEnEjecucion(ctx)) return Value();

  std::string cTexto;
  EvaluarContenido(ctx, cTexto, lError, cError);
  if (ValorALogico(lTrimSpaces)) cTexto = std::string(Trim(cTexto));
  // Empty paragraphs are counted only inside a text flow group and only when they are not kept,
  // and counting comes before NormalizarParrafosVacios removes them.
  if (!ValorAString(cTextFlowGroup).empty() && !ValorALogico(lKeepEmptyParagraphs)) {
    n = ContarParrafosVacios(cTexto);
  }
  if (!ValorALogico(lKeepEmptyParagraphs)) cTexto = NormalizarParrafosVacios(cTexto);

  if (CanUseStaticRenderPrototype()) {
    // Built on the first table composition and kept in hStaticRenderPrototype for later ones.
    if (!hStaticRenderPrototype.IsHash()) hStaticRenderPrototype = Value(BuildStaticRenderPrototype());
    // A clone of the prototype with the two error keys added last, made in
    // one copy: the prototype's values go into a hash that already has room
    // for all 57 keys, so adding the last two moves nothing.
    const Hash& hPrototipo = hStaticRenderPrototype.AsHash();
    Hash h = Plantilla(kFilaTabla).Clone();
    const std::size_t nClaves = hPrototipo.Len();
    // Copies values by position only while the prototype still holds the template keys in order
    // and 55 + 2 equals the row template's 57 keys.
    bool lMismaForma = nClaves + 2 == h.Len();
    for (std::size_t i = 0; lMismaForma && i < nClaves; ++i) {
      lMismaForma = hPrototipo.KeyAt(i) == h.KeyAt(i);
      if (lMismaForma) h.ValueAt(i) = hPrototipo.ValueAt(i);
    }
    // Otherwise the whole prototype is cloned, and the error keys are added below by key.
    if (!lMismaForma) h = hPrototipo.Clone();  // a prototype reshaped from outside
    ApplyDynamicRenderValues(h, std::move(cTexto), n);
    // Set rather than ValueAt, because the fallback clone may lack the error keys or hold them
    // elsewhere.
    h.Set("formulaError", std::move(lError));
    h.Set("formulaErrorMessage", std::move(cError));
    GuardarEstadoComposicion(ctx, h);
    return Value(std::move(h));
  }

  // Outside the prototype path each style formula is evaluated on every composition, and a blank
  // one falls back to its member.
  EstiloTexto e;
  e.cColor = EvaluarColor(ctx, cTextColorFormula, cTextColor, true);
  e.cFondo = EvaluarColor(ctx, cBackgroundColorFormula, cBackgroundColor, false);
  e.cBorde = EvaluarColor(ctx, cBorderColorFormula, cBorderColor, false);
  e.cSombra = EvaluarColor(ctx, cShadowColorFormula, cShadowColor, false);
  auto logico = [&ctx](const Value& lMiembro, const Value& cFormula) {
    return EnBlanco(cFormula) ? lMiembro : Value(ValorALogico(ctx.EvaluarFormula(cFormula)));
  };
  e.lNegrita = logico(lFontBold, cFontBoldFormula);
  e.lCursiva = logico(lFontItalic, cFontItalicFormula);
  e.lSubrayado = logico(lFontUnderline, cFontUnderlineFormula);
  e.lTachado = logico(lFontStrikeout, cFontStrikeoutFormula);
  // A size formula's result is held to at least 1.
  e.nTamano = EnBlanco(cFontSizeFormula)
                  ? nFontSize
                  : Value(Number::Max(Number{1.0, 0}, ValorANumero(ctx.EvaluarFormula(cFontSizeFormula))));

  // The full layout keeps the error keys at their own positions, 8 and 9, so they are written by
  // position.
  Hash h = Plantilla(kCompleta).Clone();
  EscribirEstilo(h, false, e);
  EscribirDinamicos(h, false, std::move(cTexto), n);
  h.ValueAt(kFormulaError) = std::move(lError);
  h.ValueAt(kFormulaErrorMessage) = std::move(cError);
  GuardarEstadoComposicion(ctx, h);
  return Value(std::move(h));
}

void TText::GuardarEstadoComposicion(const ContextoObjeto& ctx, Hash& hItem) const {
  // Only a text whose formula reads the total page count attaches composition state, and an answer
  // that is not a hash adds nothing.
  if (!oLecturasTotalPaginas) return;
  Value hEstado = ctx.EstadoComposicion(cText, *oLecturasTotalPaginas);
  if (hEstado.IsHash()) hItem.Set(TContextoEjecucion::kClaveEstadoComposicion, std::move(hEstado));
}

}  // namespace zr
