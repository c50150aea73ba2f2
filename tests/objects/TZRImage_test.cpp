// The image object: defaults, keys, and its render item through a recording context.
#include "engine/objects/TZRImage.h"

#include <gtest/gtest.h>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"

namespace zr {
namespace {

using prueba::H;

// A new image starts with name "Imagen", type "TImage" and its top and left borders off. Load
// keeps the text "12" for nLeft as text but turns "no" for lKeepRatio into a logical false.
TEST(TZRImageTest, DefaultsLoadAndSave) {
  auto o = TZRImage::New();
  EXPECT_EQ(o->cName.AsText(), "Imagen");
  EXPECT_EQ(o->cType.AsText(), "TImage");
  EXPECT_FALSE(o->lBorderTop.AsLogical());
  EXPECT_FALSE(o->lBorderLeft.AsLogical());
  o->Load(Value(H({{"nLeft", "12"}, {"lKeepRatio", "no"}, {"cFit", 3}, {"lBorderTop", true}})));
  EXPECT_EQ(o->nLeft.AsText(), "12");
  EXPECT_EQ(o->lKeepRatio.kind(), Kind::Logical);
  EXPECT_FALSE(o->lKeepRatio.AsLogical());
  const Hash h = o->Save();
  // Save writes 50 keys, with cSource at index 46 and cFit at the last index, 49. The number 3
  // loaded into cFit keeps its number form in the saved hash.
  ASSERT_EQ(h.Len(), 50u);
  EXPECT_EQ(h.KeyAt(46), "cSource");
  EXPECT_EQ(h.KeyAt(49), "cFit");
  EXPECT_EQ(ExpressionText(h.Get("cFit")), "3");
}

// The temp file's path is handed to the context only as the result of formula RUTA_LOGO. The test
// expects the render to read that file into dataUri and to report the mime image/png for these
// bytes.
TEST(TZRImageTest, RenderItemKeysAndResolvedPicture) {
  const std::string path = CreateTempFile("zr_logo_", ".png");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(WriteFile(path, "\x89PNG\r\n\x1A\n"));
  prueba::ContextoGrabador ctx;
  ctx.hFormulas.Set("RUTA_LOGO", Value(path));
  ctx.hFormulas.Set("COLOR", Value("red"));
  auto o = TZRImage::New();
  o->Load(Value(H({{"cId", "img"}, {"cBackgroundColorFormula", "COLOR"}, {"cBackgroundColor", "transparent"}})));
  const Value item = o->GenerarRenderizable(&ctx);
  // The file is deleted before any check, so the data URI must already hold the bytes read during
  // GenerarRenderizable.
  DeleteFile(path);
  ASSERT_TRUE(item.IsHash());
  std::vector<std::string> keys;
  for (const auto& [k, v] : item.AsHash()) keys.push_back(k.str());
  // The item keys are compared as an ordered list, so the render must set them in exactly this
  // order.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "tipo", "x", "y", "ancho", "alto", "dataUri", "mime", "error", "ajuste",
                      "mantenerProporcion", "colorFondo", "colorBorde", "grosorBorde", "bordeSuperior",
                      "bordeDerecho", "bordeInferior", "bordeIzquierdo", "redondeo", "rotacion", "opacidad",
                      "sombraTamano", "sombraTransparencia", "sombraColor", "zIndex", "paddingSuperior",
                      "paddingDerecho", "paddingInferior", "paddingIzquierdo"}));
  const Hash& h = item.AsHash();
  EXPECT_EQ(h.Get("tipo").AsText(), "imagen");
  EXPECT_EQ(h.Get("mime").AsText(), "image/png");
  EXPECT_EQ(h.Get("dataUri").AsText(), "data:image/png;base64," + Base64Encode("\x89PNG\r\n\x1A\n"));
  EXPECT_EQ(h.Get("error").AsText(), "");
  // Non-strict colour: an invalid value warns and keeps the default unchanged.
  EXPECT_EQ(h.Get("colorFondo").AsText(), "transparent");
  // There is exactly one warning: the result "red" of formula COLOR counts as an invalid colour,
  // and the loaded "transparent" is kept.
  ASSERT_EQ(ctx.aAvisos.size(), 1u);
  EXPECT_EQ(ctx.aAvisos[0], "Color no valido en img: COLOR");
  // Image border flags stay off in the item, unlike the rectangle's default box, where they are
  // on.
  EXPECT_FALSE(h.Get("bordeSuperior").AsLogical());
}

// N gives a number, "" and "   " are blank, and NOEXISTE has no result in the context. Every case
// must end with the same error text and an empty dataUri, and none may warn.
TEST(TZRImageTest, MissingPicturesGiveTheErrorWithoutWarning) {
  prueba::ContextoGrabador ctx;
  ctx.hFormulas.Set("N", Value(5));
  for (const char* src : {"N", "", "   ", "NOEXISTE"}) {
    auto o = TZRImage::New();
    o->cSource = Value(src);
    const Value item = o->GenerarRenderizable(&ctx);
    ASSERT_TRUE(item.IsHash()) << src;
    EXPECT_EQ(item.AsHash().Get("error").AsText(), "Imagen no disponible") << src;
    EXPECT_EQ(item.AsHash().Get("dataUri").AsText(), "") << src;
  }
  EXPECT_TRUE(ctx.aAvisos.empty());
  // Blank sources are never evaluated.
  std::vector<std::string> evaluadas;
  // Only the evaluation calls are kept, since the recorder also logs other context queries.
  for (const auto& c : ctx.aLlamadas) {
    if (c.starts_with("EvaluarFormula")) evaluadas.push_back(c);
  }
  // Only two evaluations happen, so a source that is empty after trimming is rejected before any
  // formula call.
  EXPECT_EQ(evaluadas, (std::vector<std::string>{"EvaluarFormula(\"N\")", "EvaluarFormula(\"NOEXISTE\")"}));
}

// lVisible set to the text "no" reads as false. The render returns nil and records exactly one
// discard reason.
TEST(TZRImageTest, HiddenImageGivesNothing) {
  prueba::ContextoGrabador ctx;
  auto o = TZRImage::New();
  o->lVisible = Value("no");
  EXPECT_TRUE(o->GenerarRenderizable(&ctx).IsNil());
  ASSERT_EQ(ctx.aDescartes.size(), 1u);
  EXPECT_EQ(ctx.aDescartes[0], "visible=false");
}

}  // namespace
}  // namespace zr
