// Lines: defaults, own keys kept as loaded, the 19-key item and its colours.
#include "engine/objects/TLine.h"

#include <gtest/gtest.h>

#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using test::H;

// A fresh line renders to exactly these 19 keys, compared as one whole hash; "grosor" keeps its
// one decimal as 0.1, and "alto" is 1.
TEST(TLineRender, ANewLineGivesTheDefaultItem) {
  auto l = TLine::New();
  ContextoGrabador ctx;
  const Value esperado = H({{"id", Value("")},
                            {"tipo", Value("linea")},
                            {"x", Value(20)},
                            {"y", Value(20)},
                            {"ancho", Value(50)},
                            {"alto", Value(1)},
                            {"color", Value("#000000")},
                            {"grosor", Value::Num(0.1, 1)},
                            {"orientacion", Value("horizontal")},
                            {"estilo", Value("solid")},
                            {"rotacionOriginal", Value(0)},
                            {"rotacion", Value(0)},
                            {"opacidad", Value(1)},
                            {"sombraTamano", Value(0)},
                            {"sombraTransparencia", Value(50)},
                            {"sombraColor", Value("#000000")},
                            {"ordenOriginal", Value(1)},
                            {"capa", Value(1)},
                            {"zIndex", Value(1)}});
  EXPECT_EQ(l->GenerarRenderizable(&ctx), esperado);
  // Besides the item, the new line starts with its own name, a transparent background and no left
  // border.
  EXPECT_EQ(l->cName, Value("Línea"));
  EXPECT_EQ(l->cBackgroundColor, Value("transparent"));
  EXPECT_EQ(l->lBorderLeft, Value(false));
}

// The line colour is strict. A border of "transparent" renders as "#000000", and a formula result
// that is no hex colour ("red") warns and keeps the border colour. The shadow is not strict:
// "Transparent" passes as "transparent", while "red" warns and falls back to the shadow's
// "#000000".
TEST(TLineRender, ColoursStrictForTheLineNonStrictForTheShadow) {
  const struct {
    const char* borde;
    const char* formulaBorde;
    const char* formulaSombra;
    const char* color;
    const char* sombra;
    std::vector<std::string> avisos;
  } casos[] = {
      {"transparent", "", "", "#000000", "#000000", {}},
      {"#ABCDEF", "", "", "#abcdef", "#000000", {}},
      {"#000000", "ROJO", "TRANSP", "#000000", "transparent", {"Color no valido en l1: ROJO"}},
      {"#00FF00", "ROJO", "ROJO", "#00ff00", "#000000",
       {"Color no valido en l1: ROJO", "Color no valido en l1: ROJO"}},
      {"#000000", "AZUL", "", "#0000ff", "#000000", {}},
  };
  // Each row gets a new line and a new context, so warnings from one row never reach the next.
  for (const auto& c : casos) {
    auto l = TLine::New();
    l->Load(H({{"cId", Value("l1")},
               {"cBorderColor", Value(c.borde)},
               {"cBorderColorFormula", Value(c.formulaBorde)},
               {"cShadowColorFormula", Value(c.formulaSombra)}}));
    ContextoGrabador ctx;
    ctx.hFormulas.Set("ROJO", Value("red"));
    ctx.hFormulas.Set("AZUL", Value("#0000FF"));
    ctx.hFormulas.Set("TRANSP", Value("Transparent"));
    const Hash item = l->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(item.Get("color"), Value(c.color)) << c.borde << c.formulaBorde;
    EXPECT_EQ(item.Get("sombraColor"), Value(c.sombra)) << c.formulaSombra;
    // The fourth row expects two identical warnings, one for the border and one for the shadow,
    // both naming the line's cId "l1".
    EXPECT_EQ(ctx.aAvisos, c.avisos);
  }
}

// Save lists the 46 common keys and then the line's two own keys at indexes 46 and 47. Loaded
// values are kept raw, so the number 5 and the text "7,5" reach the render item unchanged.
TEST(TLinePersistencia, OwnKeysFollowTheCommonOnesAsLoaded) {
  auto l = TLine::New();
  l->Load(H({{"cOrientation", Value("vertical")}, {"cLineStyle", Value(5)}, {"nWidth", Value("7,5")}}));
  const Hash e = l->Save();
  ASSERT_EQ(e.Len(), 48u);
  EXPECT_EQ(e.KeyAt(46), "cOrientation");
  EXPECT_EQ(e.KeyAt(47), "cLineStyle");
  EXPECT_EQ(e.Get("cOrientation"), Value("vertical"));
  EXPECT_EQ(e.Get("cLineStyle"), Value(5));
  EXPECT_EQ(e.Get("cType"), Value("TLine"));
  ContextoGrabador ctx;
  const Hash item = l->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(item.Get("estilo"), Value(5));
  EXPECT_EQ(item.Get("ancho"), Value("7,5"));
  // Send with no arguments reads an own key by its name.
  EXPECT_EQ(l->Send("cOrientation", {}), Value("vertical"));
}

// An invisible line renders as nil and records its discard reason in the context.
TEST(TLineRender, AnInvisibleLineGivesNothing) {
  auto l = TLine::New();
  l->lVisible = Value(false);
  ContextoGrabador ctx;
  EXPECT_TRUE(l->GenerarRenderizable(&ctx).IsNil());
  EXPECT_EQ(ctx.aDescartes, std::vector<std::string>{"visible=false"});
}

}  // namespace
}  // namespace zr
