// Rectangles: the 29-key box item, colour order and values as held.
#include "engine/objects/TRectangle.h"

#include <gtest/gtest.h>

#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using test::H;

// Builds the item a rectangle renders when only defaults apply. The same x argument fills both "x"
// and "y", so every expected default box has equal coordinates. The other keys carry fixed
// colours, border flags, fill settings and ordering values.
Value CajaPorDefecto(const char* tipo, Value x, Value ancho, Value alto, Value redondeo) {
  return H({{"id", Value("")},
            {"tipo", Value(tipo)},
            {"x", x},
            {"y", x},
            {"ancho", ancho},
            {"alto", alto},
            {"colorBorde", Value("#000000")},
            {"grosorBorde", Value::Num(0.1, 1)},
            {"bordeSuperior", Value(true)},
            {"bordeDerecho", Value(true)},
            {"bordeInferior", Value(true)},
            {"bordeIzquierdo", Value(true)},
            {"colorFondo", Value("#ffffff")},
            {"estiloRelleno", Value("solid")},
            {"patronRelleno", Value(1)},
            {"colorRelleno2", Value("#ffffff")},
            {"colorRelleno3", Value("#ffffff")},
            {"opacidadRelleno", Value(1)},
            {"factorGradienteRelleno", Value(50)},
            {"redondeo", redondeo},
            {"rotacionOriginal", Value(0)},
            {"rotacion", Value(0)},
            {"opacidad", Value(1)},
            {"sombraTamano", Value(0)},
            {"sombraTransparencia", Value(50)},
            {"sombraColor", Value("#000000")},
            {"ordenOriginal", Value(1)},
            {"capa", Value(1)},
            {"zIndex", Value(1)}});
}

// Loading only cType leaves every other field at its default. The render must therefore equal the
// default box with zero position, size and rounding, and the name must be the default. Save must
// still write 46 keys.
TEST(TRectangleRender, AnEntryWithOnlyItsTypeGivesTheDefaultBox) {
  auto r = TRectangle::New();
  r->Load(H({{"cType", Value("TRectangle")}}));
  ContextoGrabador ctx;
  EXPECT_EQ(r->GenerarRenderizable(&ctx), CajaPorDefecto("rectangulo", Value(0), Value(0), Value(0), Value(0)));
  EXPECT_EQ(r->cName, Value("Rectángulo"));
  EXPECT_EQ(r->Save().Len(), 46u);
}

// The formulas are loaded in roughly the reverse of their evaluation order. The recorded calls
// therefore show that the render fixes the order itself: background fill, fill 2, fill 3, border,
// then shadow. Two context queries come before any formula.
TEST(TRectangleRender, ColoursAreEvaluatedFillsFirstThenBorderThenShadow) {
  auto r = TRectangle::New();
  r->Load(H({{"cId", Value("r1")},
             {"cShadowColorFormula", Value("S")},
             {"cBorderColorFormula", Value("B")},
             {"cFillColor3Formula", Value("F3")},
             {"cFillColor2Formula", Value("F2")},
             {"cBackgroundColorFormula", Value("F1")},
             {"cFillColor2", Value("no es color")}}));
  ContextoGrabador ctx;
  // Only F1 and B get results here. The test expects F2, F3 and S each to give one warning that
  // names the item id r1 and the formula.
  ctx.hFormulas.Set("F1", Value("Transparent"));
  ctx.hFormulas.Set("B", Value(" #ABCDEF "));
  const Hash item = r->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(ctx.aLlamadas,
            (std::vector<std::string>{"EsModoDisenador(NIL)", "CapaActiva({TRectangle})",
                                      "EvaluarFormula(\"F1\")", "EvaluarFormula(\"F2\")",
                                      "EvaluarFormula(\"F3\")", "EvaluarFormula(\"B\")",
                                      "EvaluarFormula(\"S\")"}));
  EXPECT_EQ(ctx.aAvisos, (std::vector<std::string>{"Color no valido en r1: F2", "Color no valido en r1: F3",
                                                   "Color no valido en r1: S"}));
  // "Transparent" comes back lower-cased, and " #ABCDEF " comes back trimmed and lower-cased, so
  // accepted colours are normalised before they are stored.
  EXPECT_EQ(item.Get("colorFondo"), Value("transparent"));
  EXPECT_EQ(item.Get("colorRelleno2"), Value("no es color"));  // non-strict: default as held
  EXPECT_EQ(item.Get("colorBorde"), Value("#abcdef"));
}

// Loaded values keep their kind. The text "true" and the text "12" pass into the item as text, not
// as a logical or a number.
TEST(TRectangleRender, ValuesPassAsHeldAndTheLayerNeverShows) {
  auto r = TRectangle::New();
  r->Load(H({{"cBorderColor", Value("transparent")},
             {"lBorderTop", Value("true")},
             {"nRounded", Value(10)},
             {"nLayerId", Value(7)},
             {"nZIndex", Value(4)},
             {"nLeft", Value("12")}}));
  ContextoGrabador ctx;
  const Hash item = r->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(item.Get("colorBorde"), Value("transparent"));
  EXPECT_EQ(item.Get("bordeSuperior"), Value("true"));
  EXPECT_EQ(item.Get("redondeo"), Value(10));
  EXPECT_EQ(item.Get("x"), Value("12"));
  // nZIndex (4) feeds all three ordering keys.
  for (const char* k : {"ordenOriginal", "capa", "zIndex"}) EXPECT_EQ(item.Get(k), Value(4)) << k;
  // nLayerId (7) must not turn up as any value of the item.
  for (const auto& [k, v] : item) EXPECT_FALSE(Identical(v, Value(7))) << k;
}

// A table draws its box through the rectangle, whatever its own render does.
class CajaDerivada : public TRectangle {
 public:
  // This override lets the test show that calling TRectangle's version by qualified name skips the
  // derived render.
  Value GenerarRenderizable(Object*) override { return Value("otra cosa"); }
};

// With cType set to TTable, the qualified call still gives a hash of tipo "rectangulo". Once
// condition C has a context result built by prueba::Oculta, the same call gives nil, so the
// condition check runs inside the rectangle's own render.
TEST(TRectangleRender, DerivedObjectsReachTheBoxDirectly) {
  auto t = std::make_shared<CajaDerivada>();
  t->Init(nullptr);
  t->cType = Value("TTable");
  ContextoGrabador ctx;
  const Value box = t->TRectangle::GenerarRenderizable(&ctx);
  ASSERT_TRUE(box.IsHash());
  EXPECT_EQ(box.AsHash().Get("tipo"), Value("rectangulo"));
  t->cCondition = Value("C");
  ctx.hCondiciones.Set("C", prueba::Oculta(""));
  EXPECT_TRUE(t->TRectangle::GenerarRenderizable(&ctx).IsNil());
}

}  // namespace
}  // namespace zr
