// The rich-text object: keys, render item, and placeholders filled only in
// the content the template holds.
#include "engine/texts/TRichText.h"

#include <gtest/gtest.h>

#include "engine/templates/TDocument.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using test::H;

// The RTF header that plain-text content is expected to start with. Content with markup gets a
// colour table group in addition.
const std::string kRtfTexto = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}\viewkind4\uc1\pard\f0\fs24 )";

// Checks the defaults, the saved key order, and the normalising Save does to the alignment and
// overflow values.
TEST(TRichTextPersistencia, DefaultsAndSavedKeys) {
  auto o = TRichText::New();
  EXPECT_EQ(o->cName, Value("Texto enriquecido"));
  EXPECT_EQ(o->cType, Value("richText"));
  EXPECT_EQ(o->cContent, Value("\"<p>Texto enriquecido</p>\""));
  EXPECT_EQ(o->lBorderTop, Value(true));
  EXPECT_EQ(o->cBackgroundColor, Value("#ffffff"));

  // Save writes cType as richText whatever the member holds.
  o->cType = Value("otro");
  o->cVerticalAlign = Value(" Center ");
  o->cOverflow = Value("VISIBLE");
  const Hash e = o->Save();
  // Save writes 49 keys, with cType at index 2 and cContent at index 46.
  ASSERT_EQ(e.Len(), 49u);
  EXPECT_EQ(e.KeyAt(2), "cType");
  EXPECT_EQ(e.Get("cType"), Value("richText"));
  EXPECT_EQ(e.KeyAt(46), "cContent");
  // Save trims and lower-cases the alignment, so " Center " becomes "center", and lower-cases the
  // overflow, so "VISIBLE" becomes "visible".
  EXPECT_EQ(e.Get("cVerticalAlign"), Value("center"));
  EXPECT_EQ(e.Get("cOverflow"), Value("visible"));
  o->cOverflow = Value(" visible");
  // Overflow is not trimmed: " visible" with a leading blank is not recognised and is saved as
  // "hidden".
  EXPECT_EQ(o->Save().Get("cOverflow"), Value("hidden"));
  EXPECT_TRUE(o->RespondsTo("cContent"));
  // Send reads the member as stored; Save normalised only the entry it wrote.
  EXPECT_EQ(o->Send("cOverflow", {}), Value(" visible"));

  // End empties cContent.
  o->End();
  EXPECT_EQ(o->cContent, Value(""));
}

// Load takes cContent as given and wraps an older cHtml value in double quotes as a literal. With
// contentSource formula it takes contentFormula as given. With no content key the content is the
// empty literal.
TEST(TRichTextPersistencia, LoadReadsOwnKeysAndOlderContentKeys) {
  struct Case {
    Value entry;
    Value content;
    const char* align;
    const char* overflow;
  };
  // Alignment accepts center in any case but not "middle" or "cent", which fall back to top.
  // Overflow accepts visible in any case but not with a blank, and non-text values fall back to
  // top and hidden.
  const Case cases[] = {
      {H({{"cType", Value("x")}}), Value("\"\""), "top", "hidden"},
      {H({{"cContent", Value("NOMBRE")}, {"cVerticalAlign", Value("Center")}, {"cOverflow", Value("VISIBLE")}}),
       Value("NOMBRE"), "center", "visible"},
      {H({{"cHtml", Value("<p>x</p>")}, {"cVerticalAlign", Value("middle")}, {"cOverflow", Value(" visible")}}),
       Value("\"<p>x</p>\""), "top", "hidden"},
      {H({{"contentSource", Value("formula")}, {"contentFormula", Value("F")}, {"cVerticalAlign", Value("cent")}}),
       Value("F"), "top", "hidden"},
      {H({{"cVerticalAlign", Value(3)}, {"cOverflow", Value(true)}}), Value("\"\""), "top", "hidden"},
  };
  for (const Case& c : cases) {
    auto o = TRichText::New();
    o->Load(c.entry);
    EXPECT_EQ(o->cType, Value("richText"));
    EXPECT_EQ(o->cContent, c.content) << test::Expr(c.entry);
    EXPECT_EQ(o->cVerticalAlign, Value(c.align)) << test::Expr(c.entry);
    EXPECT_EQ(o->cOverflow, Value(c.overflow)) << test::Expr(c.entry);
  }
  // An entry that is not a hash leaves every member as it was, including a changed overflow and
  // the default content.
  auto o = TRichText::New();
  o->cOverflow = Value("visible");
  o->Load(Value("no hash"));
  EXPECT_EQ(o->cOverflow, Value("visible"));
  EXPECT_EQ(o->cContent, Value("\"<p>Texto enriquecido</p>\""));
}

// Checks the 34 item keys in order, the content forms made from one HTML value, how colours are
// normalised, and the order of the formula calls.
TEST(TRichTextRender, ItemKeysValuesAndColourOrder) {
  auto o = TRichText::New();
  o->Load(H({{"cId", Value("r1")},
             {"nLeft", Value(5)},
             {"nPaddingLeft", Value(-3)},
             {"nZIndex", Value(4)},
             {"cContent", Value("F")},
             {"cShadowColorFormula", Value("SH")},
             {"cBorderColorFormula", Value("BO")},
             {"cBackgroundColorFormula", Value("BG")},
             {"cOverflow", Value("Visible")}}));
  // ContextoGrabador logs each call, warning and discard, and answers a formula with the value set
  // for its text in hFormulas.
  ContextoGrabador ctx;
  ctx.hFormulas.Set("F", Value("<p>Hola <b>{{X}}</b></p>"));
  ctx.hFormulas.Set("BG", Value(" #ABCDEF "));
  ctx.hFormulas.Set("BO", Value("Transparent"));
  ctx.hFormulas.Set("SH", Value("red"));
  const Value item = o->GenerarRenderizable(&ctx);
  ASSERT_TRUE(item.IsHash());
  const Hash& h = item.AsHash();
  const char* claves[] = {"id", "tipo", "x", "y", "ancho", "alto", "contentFormat", "content", "plainContent",
                          "hasVisibleContent", "rtfContent", "alineacionVertical", "overflow", "colorFondo",
                          "colorBorde", "grosorBorde", "bordeSuperior", "bordeDerecho", "bordeInferior",
                          "bordeIzquierdo", "redondeo", "rotacionOriginal", "rotacion", "opacidad", "sombraTamano",
                          "sombraTransparencia", "sombraColor", "paddingSuperior", "paddingDerecho",
                          "paddingInferior", "paddingIzquierdo", "ordenOriginal", "capa", "zIndex"};
  // Every key is checked by position, so the item must come out with exactly these keys in this
  // order.
  ASSERT_EQ(h.Len(), std::size(claves));
  for (std::size_t i = 0; i < std::size(claves); ++i) EXPECT_EQ(h.KeyAt(i), claves[i]);
  EXPECT_EQ(h.Get("id"), Value("r1"));
  EXPECT_EQ(h.Get("tipo"), Value("texto_enriquecido"));
  EXPECT_EQ(h.Get("x"), Value(5));
  // The content holds markup, so it is read as HTML.
  EXPECT_EQ(h.Get("contentFormat"), Value("html"));
  // The content came from a formula, not a literal: its placeholder stays.
  EXPECT_EQ(h.Get("content"), Value("<p>Hola <b>{{X}}</b></p>"));
  // plainContent is the HTML with its tags removed.
  EXPECT_EQ(h.Get("plainContent"), Value("Hola {{X}}"));
  EXPECT_EQ(h.Get("hasVisibleContent"), Value(true));
  // In the RTF form the placeholder braces are escaped and the bold tag becomes a bold group.
  EXPECT_EQ(h.Get("rtfContent"),
            Value(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Arial;}}{\colortbl;}\viewkind4\uc1\pard\f0\fs24 )"
                  R"({Hola {\b \{\{X\}\}}}\par })"));
  EXPECT_EQ(h.Get("alineacionVertical"), Value("top"));
  EXPECT_EQ(h.Get("overflow"), Value("visible"));
  // The background " #ABCDEF " is trimmed and lower-cased, and "Transparent" becomes
  // "transparent". The shadow "red" is not accepted: it falls back to #000000 and gives the
  // warning checked below, which names the cId and the formula.
  EXPECT_EQ(h.Get("colorFondo"), Value("#abcdef"));
  EXPECT_EQ(h.Get("colorBorde"), Value("transparent"));
  EXPECT_EQ(h.Get("sombraColor"), Value("#000000"));
  EXPECT_EQ(h.Get("grosorBorde"), Value::Num(0.1, 1));
  // The loaded padding of -3 comes out as 0.
  EXPECT_EQ(h.Get("paddingIzquierdo"), Value::Num(0.0, 1));
  // "capa" takes its value from nZIndex.
  EXPECT_EQ(h.Get("capa"), Value(4));
  // The colours are evaluated after the content, background first.
  std::vector<std::string> formulas;
  // Only EvaluarFormula entries are kept, so other logged calls do not affect the order check.
  for (const std::string& l : ctx.aLlamadas)
    if (l.starts_with("EvaluarFormula")) formulas.push_back(l);
  EXPECT_EQ(formulas, (std::vector<std::string>{"EvaluarFormula(\"F\")", "EvaluarFormula(\"BG\")",
                                                "EvaluarFormula(\"BO\")", "EvaluarFormula(\"SH\")"}));
  EXPECT_EQ(ctx.aAvisos, (std::vector<std::string>{"Color no valido en r1: SH"}));

  // Any visibility value other than true hides the object. The render returns nil and logs the
  // discard reason.
  o->lVisible = Value("no");
  EXPECT_TRUE(o->GenerarRenderizable(&ctx).IsNil());
  EXPECT_EQ(ctx.aDescartes.back(), "visible=false");
}

// Each case is a content formula and the content, format, plain text and visibility it should
// give. NOMBRE holds a<b, X holds 5, MARCA holds markup and UTF holds text with braces.
TEST(TRichTextRender, PlaceholdersInTemplateContent) {
  struct Case {
    const char* formula;
    const char* content;
    const char* format;
    const char* plain;
    bool visible;
  };
  // Trace of the first case: the literal is HTML, so {{NOMBRE}} is filled with a<b escaped as
  // a&lt;b, while plainContent shows a<b. Parentheses and blanks around a literal, and blanks
  // inside the braces, still count. An unclosed {{X stays as written.
  const Case cases[] = {
      {R"("<p>Hola {{NOMBRE}}</p>")", "<p>Hola a&lt;b</p>", "html", "Hola a<b", true},
      {R"("Total: {{X}}")", "Total: 5", "text", "Total: 5", true},
      {R"( ( 'a {{ X }}' ) )", "a 5", "text", "a 5", true},
      // A value never changes the format: markup from data stays text.
      {R"("Total: {{MARCA}}")", "Total: <p>x</p>", "text", "Total: <p>x</p>", true},
      // In RTF content a value is RTF text, read back as the same characters.
      {R"("{\\rtf1 {{UTF}}}")", R"({\rtf1 {\uc1 caf\u233? \{\\b x\}}})", "rtf", "caf\xC3\xA9 {\\b x}", true},
      // Content from data is never scanned for placeholders.
      {"NOMBRE2", "<p>{{X}}</p>", "html", "{{X}}", true},
      {"\"<p>{{NOEXISTE}}</p>\"", "<p>[Variable no encontrada: NOEXISTE]</p>", "html",
       "[Variable no encontrada: NOEXISTE]", true},
      {"\"\"", "", "text", "", false},
      {"\"<p>&nbsp;</p>\"", "<p>&nbsp;</p>", "html", " ", false},
      {"\"a {{X\"", "a {{X", "text", "a {{X", true},
  };
  for (const Case& c : cases) {
    prueba::Entorno e;
    // Placeholder names are looked up in the connector's variables.
    e.oConector->hVariables = H({{"NOMBRE", Value("a<b")},
                                 {"NOMBRE2", Value("<p>{{X}}</p>")},
                                 {"X", Value(5)},
                                 {"MARCA", Value("<p>x</p>")},
                                 {"UTF", Value("caf\xC3\xA9 {\\b x}")}})
                                  .AsHash();
    auto o = TRichText::New();
    // cContent holds the formula text, which is either a literal or a variable name.
    o->Load(H({{"cContent", Value(c.formula)}}));
    const Value item = o->GenerarRenderizable(&e.Creado());
    ASSERT_TRUE(item.IsHash()) << c.formula;
    const Hash& h = item.AsHash();
    EXPECT_EQ(h.Get("content"), Value(c.content)) << c.formula;
    EXPECT_EQ(h.Get("contentFormat"), Value(c.format)) << c.formula;
    EXPECT_EQ(h.Get("plainContent"), Value(c.plain)) << c.formula;
    // An empty literal, or HTML that holds only &nbsp;, has no visible content.
    EXPECT_EQ(h.Get("hasVisibleContent"), Value(c.visible)) << c.formula;
  }
}

// In plain text the braces are escaped and the line break becomes \line. The document ends with
// \par and a closing brace.
TEST(TRichTextRender, PlainContentHasTheMinimalRtfDocument) {
  auto o = TRichText::New();
  o->Load(H({{"cContent", Value("T")}}));
  ContextoGrabador ctx;
  ctx.hFormulas.Set("T", Value("a{b}\n"));
  const Value item = o->GenerarRenderizable(&ctx);
  EXPECT_EQ(item.AsHash().Get("rtfContent"), Value(kRtfTexto + R"(a\{b\}\line \par})"));
  // Without a context the content is empty.
  const Value vacio = o->GenerarRenderizable(nullptr);
  EXPECT_EQ(vacio.AsHash().Get("content"), Value(""));
}

// EsLiteralDeTexto decides from the formula text alone whether the content is one quoted string.
TEST(TRichTextRender, TextLiteralTest) {
  struct Case {
    const char* formula;
    bool literal;
  };
  // Blanks and one pair of parentheses may surround the string. A backslash before the closing
  // quote does not escape it ("a\" is a literal). A stray extra quote, a + joining two strings,
  // empty parentheses or an empty formula is not a literal.
  const Case cases[] = {{"\"a\"", true},       {"'it''s'", true},     {" ( \"a\" ) ", true},
                        {"\"a\\\"", true},     {"\"\"", true},        {"\"a\" + \"b\"", false},
                        {"NOMBRE", false},     {"\"a", false},        {"(\"a\") + (\"b\")", false},
                        {"\"a\"\"", false},    {"()", false},         {"", false}};
  for (const Case& c : cases) EXPECT_EQ(TRichText::EsLiteralDeTexto(c.formula), c.literal) << c.formula;
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

// The document turns an entry with cType richText into a TRichText. An older cHtml value is loaded
// as a quoted literal, and the document becomes the object's parent.
TEST(TRichTextPlantilla, TheDocumentBuildsARichTextFromItsEntry) {
  auto doc = TDocument::New();
  const Value o = doc->CreateObjectFromData(
      test::H({{"cType", Value("richText")}, {"cId", Value("rt")}, {"cHtml", Value("<p>x</p>")}}));
  ASSERT_TRUE(o.IsObject());
  auto* rt = dynamic_cast<TRichText*>(o.AsObject().get());
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->cId, Value("rt"));
  EXPECT_EQ(rt->cContent, Value("\"<p>x</p>\""));
  EXPECT_EQ(rt->oParent, doc.get());
  // End on the document finishes the object it created.
  doc->End();
}

}  // namespace
}  // namespace zr
