// TRichText.cpp - the rich-text object: defaults, keys and render item.
#include "engine/texts/TRichText.h"

#include "engine/objects/ContextoObjeto.h"
#include "engine/texts/RichTextContent.h"
#include "engine/texts/RichTextHtmlToRtf.h"
#include "engine/values/TextForms.h"

namespace zr {

std::shared_ptr<TRichText> TRichText::New(Object* oOwner) {
  auto o = std::make_shared<TRichText>();
  o->Init(oOwner);
  return o;
}

TRichText& TRichText::Init(Object* oOwner) {
  TObjectBase::Init(oOwner);
  cName = Value("Texto enriquecido");
  cType = Value("richText");
  return *this;
}

TRichText* TRichText::Create() { return this; }

void TRichText::End() {
  // Clears the content formula to an empty text, not to the class default.
  cContent = Value("");
  TObjectBase::End();
}

Value* TRichText::Miembro(std::string_view cNombre) {
  if (cNombre == "cContent") return &cContent;
  if (cNombre == "cVerticalAlign") return &cVerticalAlign;
  if (cNombre == "cOverflow") return &cOverflow;
  return TObjectBase::Miembro(cNombre);
}

namespace {

// Any letter case of "visible" is kept as "visible". Everything else, including an empty text,
// becomes "hidden".
std::string Desbordamiento(const std::string& cTexto) {
  return Lower(cTexto) == "visible" ? "visible" : "hidden";
}

}  // namespace

Hash TRichText::Save() {
  Hash h = TObjectBase::Save();
  h.Set("cType", Value("richText"));
  h.Set("cContent", cContent);
  // Alignment and overflow are normalised only in the saved entry; the members themselves stay as
  // held.
  h.Set("cVerticalAlign", Value(ZRRICHTEXTVERTICALALIGN(cVerticalAlign)));
  h.Set("cOverflow", Value(Desbordamiento(ValorAString(cOverflow))));
  return h;
}

TRichText& TRichText::Load(const Value& hEntry) {
  TObjectBase::Load(hEntry);
  cType = Value("richText");
  // A non-hash entry leaves content, alignment and overflow as they were.
  if (const Hash* h = hEntry.HashIf()) {
    cContent = ZRRICHTEXTMIGRATECONTENT(hEntry);
    const Value* alineacion = h->Find("cVerticalAlign");
    // A missing "cVerticalAlign" is read as "top" before it is normalised.
    cVerticalAlign = Value(ZRRICHTEXTVERTICALALIGN(alineacion ? *alineacion : Value("top")));
    const Value* desborde = h->Find("cOverflow");
    cOverflow = Value(desborde ? Desbordamiento(ValorAString(*desborde)) : "hidden");
  }
  return *this;
}

bool TRichText::EsLiteralDeTexto(std::string_view cFormula) {
  // Each pass trims, then accepts a quoted literal or peels off one pair of enclosing parentheses
  // and tries again. Example: ( "a""b" ) becomes "a""b", whose doubled quote is skipped, and its
  // closing quote is the last byte, so the result is true. A formula like "a" & "b" closes at byte
  // 2 and gives false.
  for (std::string_view t = Trim(cFormula);; t = Trim(t.substr(1, t.size() - 2))) {
    if (t.size() >= 2 && (t[0] == '"' || t[0] == '\'')) {
      // A doubled quote stands for one; the first single quote must be the last byte.
      const char q = t[0];
      for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] != q) continue;
        if (i + 1 < t.size() && t[i + 1] == q) {
          ++i;
          continue;
        }
        // The first quote that is not doubled closes the literal. The formula counts as a literal
        // only if that quote is its last byte.
        return i + 1 == t.size();
      }
      // The opening quote was never closed.
      return false;
    }
    // Text that is not quoted and not wrapped in parentheses, including "()" once it has been
    // peeled down to nothing, is not a literal.
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
  }
}

Value TRichText::GenerarRenderizable(Object* oContext) {
  const ContextoObjeto ctx(oContext);
  // An object that is not visible yields a nil Value and no item.
  if (!EsVisibleEnEjecucion(ctx)) return Value();

  std::string k = ZRRICHTEXTNORMALIZEINPUT(Value(ValorAString(ctx.EvaluarFormula(cContent))));
  // The format of the content as the template gave it: filling the
  // placeholders inserts escaped values and never changes it.
  const std::string f = ZRRICHTEXTDETECTFORMAT(Value(k));
  // The test looks at the formula itself, not at its value, so content that a field or expression
  // yields is never interpolated.
  if (EsLiteralDeTexto(ValorAString(cContent))) {
    // The evaluator captures ctx by reference, and ctx lives only until this method returns. A
    // placeholder call with no arguments evaluates a nil Value.
    const Value evaluador = Value::Fn([&ctx](std::span<const Value> a) -> Value {
      return Value(ValorAString(ctx.EvaluarFormula(a.empty() ? Value() : a[0])));
    });
    k = ZRRICHTEXTINTERPOLATE(Value(std::move(k)), Value(f), evaluador);
  }
  std::string p = ZRRICHTEXTPLAINTEXT(Value(k), Value(f));
  // hasVisibleContent is true only when the plain text has a character that is not blank.
  const bool lVisible = !Trim(p).empty();
  std::string rtf = ZRRICHTEXTTORTF(Value(k), Value(f));

  Hash h;
  h.Reserve(34);
  h.Set("id", cId);
  h.Set("tipo", Value("texto_enriquecido"));
  h.Set("x", nLeft);
  h.Set("y", nTop);
  h.Set("ancho", nWidth);
  h.Set("alto", nHeight);
  h.Set("contentFormat", Value(f));
  // k is moved only after the plain text and the RTF have been derived from it.
  h.Set("content", Value(std::move(k)));
  h.Set("plainContent", Value(std::move(p)));
  h.Set("hasVisibleContent", Value(lVisible));
  h.Set("rtfContent", Value(std::move(rtf)));
  h.Set("alineacionVertical", Value(ZRRICHTEXTVERTICALALIGN(cVerticalAlign)));
  // Overflow is written as held, whereas the alignment is normalised again here.
  h.Set("overflow", cOverflow);
  h.Set("colorFondo", Value(EvaluarColor(ctx, cBackgroundColorFormula, cBackgroundColor, false)));
  h.Set("colorBorde", Value(EvaluarColor(ctx, cBorderColorFormula, cBorderColor, false)));
  h.Set("grosorBorde", nBorderWidth);
  h.Set("bordeSuperior", lBorderTop);
  h.Set("bordeDerecho", lBorderRight);
  h.Set("bordeInferior", lBorderBottom);
  h.Set("bordeIzquierdo", lBorderLeft);
  h.Set("redondeo", nRounded);
  h.Set("rotacionOriginal", nRotation);
  // The same rotation is written as both the original and the current value. Z-index is likewise
  // written three times below.
  h.Set("rotacion", nRotation);
  h.Set("opacidad", nOpacity);
  h.Set("sombraTamano", nShadowSize);
  h.Set("sombraTransparencia", nShadowTransparency);
  h.Set("sombraColor", Value(EvaluarColor(ctx, cShadowColorFormula, cShadowColor, false)));
  AgregarPadding(h);
  h.Set("ordenOriginal", nZIndex);
  h.Set("capa", nZIndex);
  h.Set("zIndex", nZIndex);
  return Value(std::move(h));
}

}  // namespace zr
