// Ellipses: the rectangle's box item with a fixed rounding.
#include "engine/objects/TEllipse.h"

#include "engine/objects/TRectangle.h"

#include <gtest/gtest.h>

#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using test::H;

// Loading an nRounded of 10 changes only what Save writes back: the render item still carries 50
// under "redondeo", and the shadow colour comes from the formula "T" in the context.
TEST(TEllipseRender, DefaultsAndARoundingThatIsAlwaysFifty) {
  auto e = TEllipse::New();
  EXPECT_EQ(e->cName, Value("Elipse"));
  EXPECT_EQ(e->nRounded, Value(50));
  e->Load(H({{"nRounded", Value(10)}, {"cShadowColorFormula", Value("T")}}));
  ContextoGrabador ctx;
  ctx.hFormulas.Set("T", Value("transparent"));
  const Hash item = e->GenerarRenderizable(&ctx).AsHash();
  // There are 29 keys in a fixed order: "tipo" sits at index 1 and "redondeo" at index 19, the
  // places taken from the rectangle's box layout.
  ASSERT_EQ(item.Len(), 29u);
  EXPECT_EQ(item.KeyAt(1), "tipo");
  EXPECT_EQ(item.Get("tipo"), Value("elipse"));
  EXPECT_EQ(item.KeyAt(19), "redondeo");
  EXPECT_EQ(item.Get("redondeo"), Value(50));
  EXPECT_EQ(item.Get("sombraColor"), Value("transparent"));
  for (const char* k : {"x", "y"}) EXPECT_EQ(item.Get(k), Value(20)) << k;
  EXPECT_EQ(item.Get("ancho"), Value(50));
  EXPECT_EQ(item.Get("alto"), Value(30));
  EXPECT_EQ(e->Save().Get("nRounded"), Value(10));

  // Same keys in the same order as the rectangle's box.
  const Hash caja = TRectangle::New()->GenerarRenderizable(&ctx).AsHash();
  ASSERT_EQ(caja.Len(), item.Len());
  // Comparing index by index checks the order as well as the set of keys.
  for (std::size_t i = 0; i < caja.Len(); ++i) EXPECT_EQ(item.KeyAt(i), caja.KeyAt(i));
}

}  // namespace
}  // namespace zr
