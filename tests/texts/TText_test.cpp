// Text objects: own keys converted on load, normalised on save, blank lines,
// the 57-key item, the content plan cache and the table prototype.
#include "engine/texts/TText.h"

#include <gtest/gtest.h>

#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

// Forwards to TText's static and const helpers so the tests can call them directly. It holds no
// state.
class TTextTestPeer {
 public:
  static std::string Color(const Value& v) { return TText::NormalizarTextColor(v); }
  static Number Opacidad(const Value& v) { return TText::NormalizarOpacity(v); }
  static std::string Vertical(const Value& v) { return TText::NormalizarTextVerticalAlign(v); }
  static long Contar(const std::string& t) { return TText::ContarParrafosVacios(t); }
  // The result depends on the object's lKeepEmptyParagraphs, so the object is passed in.
  static std::string Normalizar(const TText& o, const std::string& t) { return o.NormalizarParrafosVacios(t); }
  static bool HasKey(const Value& h, std::string_view k) { return TText::HashHasKey(h, k); }
  static bool Hex8(std::string_view t) { return TText::EsHex8Transparente(t); }
  static bool Rgba(std::string_view t) { return TText::EsRgbaTransparente(t); }
};

namespace {

using prueba::ContextoEspia;
using prueba::ContextoGrabador;
using prueba::DuenoIntermedio;
using prueba::Entorno;
using test::H;
using Peer = TTextTestPeer;

// The keys of h in the hash's own order, so the order itself can be compared.
std::vector<std::string> Claves(const Hash& h) {
  std::vector<std::string> v;
  for (const auto& [k, x] : h) v.push_back(k.str());
  return v;
}

// Builds a text under an optional owner, then loads it and runs Create, in that order, as the
// render tests expect before the first render.
std::shared_ptr<TText> Cargado(const Value& entrada, Object* oDueno = nullptr) {
  auto t = TText::New(oDueno);
  t->Load(entrada);
  t->Create();
  return t;
}

// ---- load and save

TEST(TTextCarga, ContentComesFromCFormulaOrAnyCaseOfCText) {
  // A cFormula of blanks only falls back to cText. A non-blank cFormula wins and is kept
  // untrimmed. cText is found in any case, but an upper-case CFORMULA is ignored, and numbers
  // become their text.
  const struct {
    Value entrada;
    Value esperado;
  } casos[] = {
      {H({{"cFormula", Value("   ")}, {"cText", Value("X")}}), Value("X")},
      {H({{"cFormula", Value(" A + 1 ")}, {"cText", Value("X")}}), Value(" A + 1 ")},
      {H({{"CTEXT", Value("Y")}}), Value("Y")},
      {H({{"ctext", Value("Z")}}), Value("Z")},
      {H({{"CFORMULA", Value("W")}}), Value("\"Texto\"")},  // no alias: kept
      {H({{"cText", Value(7)}}), Value("7")},
      {H({{"cFormula", Value(5)}}), Value("5")},
      {H({}), Value("\"Texto\"")},
  };
  for (const auto& c : casos) EXPECT_EQ(Cargado(c.entrada)->cText, c.esperado) << test::Expr(c.entrada);
}

// The fit mode is trimmed and lower-cased, and lTextWrap ends up true only for wrap. Only a real
// boolean true counts for lTextWrap ("true" and 1 give truncate). An unknown mode gives truncate,
// and keys match in any case.
TEST(TTextCarga, FitModeAndWrapAgree) {
  const struct {
    Value entrada;
    const char* modo;
    bool ajuste;
  } casos[] = {
      {H({}), "wrap", true},
      {H({{"lTextWrap", Value("true")}}), "truncate", false},
      {H({{"lTextWrap", Value(1)}}), "truncate", false},
      {H({{"lTextWrap", Value(true)}}), "wrap", true},
      {H({{"cTextFitMode", Value(" Shrink ")}}), "shrink", false},
      {H({{"lTextWrap", Value(false)}, {"cTextFitMode", Value("WRAP")}}), "wrap", true},
      {H({{"lTextWrap", Value(false)}, {"cTextFitMode", Value("otro")}}), "truncate", false},
      {H({{"LTEXTWRAP", Value(true)}, {"ctextfitmode", Value("Condense")}}), "condense", false},
  };
  for (const auto& c : casos) {
    auto t = Cargado(c.entrada);
    EXPECT_EQ(t->cTextFitMode, Value(c.modo)) << test::Expr(c.entrada);
    EXPECT_EQ(t->lTextWrap, Value(c.ajuste)) << test::Expr(c.entrada);
  }
}

// Each case loads one key and reads a member through Send. For cVerticalAlign and cFontName the
// member has another name.
TEST(TTextCarga, NormalisedValues) {
  const struct {
    const char* clave;
    Value dado;
    const char* miembro;
    Value esperado;
  } casos[] = {
      {"cTextColor", Value("#ABC"), "cTextColor", Value("#aabbcc")},
      {"cTextColor", Value("#FF0000"), "cTextColor", Value("#ff0000")},
      {"cTextColor", Value("transparent"), "cTextColor", Value("#000000")},
      {"cTextColor", Value("#ff000000"), "cTextColor", Value("#000000")},
      {"cTextColor", Value("rgba(0,0,0,0)"), "cTextColor", Value("#000000")},
      {"cTextColor", Value("red"), "cTextColor", Value("#000000")},
      {"nTextOpacity", Value("0,5"), "nTextOpacity", Value::Num(0.5, 1)},
      {"nTextOpacity", Value(7), "nTextOpacity", Value::Num(1, 1)},
      {"nTextOpacity", Value(-1), "nTextOpacity", Value::Num(0, 1)},
      {"nTextOpacity", Value(true), "nTextOpacity", Value(1)},
      {"nTextOpacity", Value(), "nTextOpacity", Value(0)},
      {"cVerticalAlign", Value("Middle"), "cTextVerticalAlign", Value("center")},
      {"cTextVerticalAlign", Value("inferior"), "cTextVerticalAlign", Value("bottom")},
      {"cTextVerticalAlign", Value("abajo"), "cTextVerticalAlign", Value("top")},
      {"cTextVerticalAlign", Value(" CENTRO "), "cTextVerticalAlign", Value("center")},
      {"cFontName", Value("Courier"), "cFontFamily", Value("Courier")},
      {"nFontSize", Value("14"), "nFontSize", Value("14")},
      {"nLineSpacing", Value("1,5"), "nLineSpacing", Value::Num(1.5, 1)},
      {"nTextFlowOrder", Value("-3,7"), "nTextFlowOrder", Value(-3)},
      {"nFontOutPrecision", Value("2,9"), "nFontOutPrecision", Value(2)},
      {"lForceWrap", Value("si"), "lForceWrap", Value(true)},
      {"lKeepEmptyParagraphs", Value("no"), "lKeepEmptyParagraphs", Value(false)},
      {"cTextFlowGroup", Value(" g "), "cTextFlowGroup", Value(" g ")},
      {"cTextAlign", Value(3), "cTextAlign", Value("3")},
  };
  for (const auto& c : casos) {
    auto t = Cargado(H({{c.clave, c.dado}}));
    EXPECT_EQ(t->Send(c.miembro, {}), c.esperado) << c.clave << " " << test::Expr(c.dado);
  }
  // Both vertical keys: the member's own name wins.
  EXPECT_EQ(Cargado(H({{"cVerticalAlign", Value("bottom")}, {"cTextVerticalAlign", Value("center")}}))
                ->cTextVerticalAlign,
            Value("center"));
}

// A Load without these keys clears the formula for the font size, the output precision and the
// JSON source. It keeps bold, the colour formula and the font size.
TEST(TTextCarga, MissingKeysKeepOrClearTheirMembers) {
  auto t = TText::New();
  t->cFontSizeFormula = Value("X");
  t->nFontOutPrecision = Value(4);
  t->cZr12SourceJson = Value("{}");
  t->lFontBold = Value(true);
  t->cTextColorFormula = Value("C");
  t->nFontSize = Value(20);
  t->Load(H({{"cId", Value("t")}}));
  EXPECT_EQ(t->cFontSizeFormula, Value(""));
  EXPECT_EQ(t->nFontOutPrecision, Value(0));
  EXPECT_EQ(t->cZr12SourceJson, Value(""));
  EXPECT_EQ(t->lFontBold, Value(true));
  EXPECT_EQ(t->cTextColorFormula, Value("C"));
  EXPECT_EQ(t->nFontSize, Value(20));
  // A non-hash entry changes nothing.
  t->Load(Value(3));
  EXPECT_EQ(t->cId, Value("t"));
}

TEST(TTextCarga, InitDefaults) {
  auto t = TText::New();
  EXPECT_EQ(t->cName, Value("Texto"));
  EXPECT_EQ(t->cType, Value("TText"));
  EXPECT_EQ(t->lBorderTop, Value(false));
  EXPECT_EQ(t->cBackgroundColor, Value("#ffffff"));
  EXPECT_EQ(t->nTextDecimalPosition, Value(-10));
  EXPECT_EQ(t->cTextFormulaPlanSource, Value(""));
  EXPECT_TRUE(t->uTextFormulaPlan.IsNil());
}

// Save writes the common keys first and then TText's own keys, each normalised. nLeft stays "12",
// cFormula is saved as cText, cFontName as cFontFamily, and "0,25" as 0.25.
TEST(TTextGuardado, OwnKeysFollowTheCommonOnesNormalised) {
  auto t = Cargado(H({{"nLeft", Value("12")}, {"cFormula", Value("A")}, {"cFontName", Value("Courier")},
                      {"cVerticalAlign", Value("middle")}, {"nFontSize", Value("9")}}));
  t->cTextColor = Value("#ABC");
  t->nTextOpacity = Value("0,25");
  t->cTextFitMode = Value("raro");
  t->lTextWrap = Value(true);
  const Hash e = t->Save();
  std::vector<std::string> esperadas;
  for (auto k : TObjectBase::ClavesComunes()) esperadas.emplace_back(k);
  for (auto k : TText::ClavesPropias()) esperadas.emplace_back(k);
  EXPECT_EQ(Claves(e), esperadas);
  EXPECT_EQ(e.Get("nLeft"), Value("12"));
  EXPECT_EQ(e.Get("cText"), Value("A"));
  EXPECT_EQ(e.Get("cFontFamily"), Value("Courier"));
  EXPECT_EQ(e.Get("nFontSize"), Value("9"));
  EXPECT_EQ(e.Get("cTextColor"), Value("#aabbcc"));
  EXPECT_EQ(e.Get("nTextOpacity"), Value::Num(0.25, 2));
  EXPECT_EQ(e.Get("cTextVerticalAlign"), Value("center"));
  // An unknown mode with lTextWrap true is saved as wrap, and Save writes that value back to the
  // member too.
  EXPECT_EQ(e.Get("cTextFitMode"), Value("wrap"));
  EXPECT_EQ(t->cTextFitMode, Value("wrap"));  // Save brings the member into line
  t->lTextWrap = Value(false);
  t->cTextFitMode = Value("");
  // An empty mode with lTextWrap false is saved as truncate, and lTextWrap is left false.
  EXPECT_EQ(t->Save().Get("cTextFitMode"), Value("truncate"));
  EXPECT_EQ(t->lTextWrap, Value(false));
  // What Save writes loads back to the same entry.
  EXPECT_EQ(Cargado(Value(e))->Save(), e);
}

// Only the lower-case "#ff000000" counts as an eight-digit transparent colour. rgba counts when
// all four parts are zero, blanks and ".00" allowed. Every listed form still normalises to
// #000000.
TEST(TTextNormalizacion, ColourFormsOfTexts) {
  const struct {
    const char* t;
    bool hex8;
    bool rgba;
  } casos[] = {
      {"#ff000000", true, false}, {"#FF000000", false, false}, {"#ff0000ff", false, false},
      {"rgba(0,0,0,0)", false, true}, {"rgba(1, 2, 3, .00 )", false, true},
      {"rgba(0,0,0,0.5)", false, false}, {"rgba(0)", false, false}, {"rgb(0,0,0,0)", false, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Peer::Hex8(c.t), c.hex8) << c.t;
    EXPECT_EQ(Peer::Rgba(c.t), c.rgba) << c.t;
    EXPECT_EQ(Peer::Color(Value(c.t)), "#000000") << c.t;
  }
  EXPECT_EQ(Peer::Color(Value(" #AbC ")), "#aabbcc");
  // HashHasKey ignores case, and it is false when the value is not a hash.
  EXPECT_TRUE(Peer::HasKey(H({{"CTEXTCOLOR", Value(1)}}), "cTextColor"));
  EXPECT_FALSE(Peer::HasKey(Value("cTextColor"), "cTextColor"));
}

// CR LF, a lone CR and LF all count as a break, and a line of blanks or tabs counts as empty.
// "a\r\n\r\nb\n" has two empty lines, the middle one and the one after the final break, so it
// gives "a\nb". The empty text counts as one empty line.
TEST(TTextParrafos, BlankLinesCountedAndRemoved) {
  const struct {
    std::string texto;
    long cuenta;
    std::string limpio;
  } casos[] = {
      {"a\r\n\r\nb\n", 2, "a\nb"},
      {"", 1, ""},
      {"a", 0, "a"},
      {"\r\r  \n\t", 4, ""},
      {"a\rb\r\n  \nc", 1, "a\nb\nc"},
      {"  x  \n", 1, "  x  "},
  };
  // Only t has lKeepEmptyParagraphs set to false. conserva keeps its default, which returns every
  // text unchanged.
  auto t = TText::New();
  t->lKeepEmptyParagraphs = Value(false);
  auto conserva = TText::New();
  for (const auto& c : casos) {
    EXPECT_EQ(Peer::Contar(c.texto), c.cuenta) << c.texto;
    EXPECT_EQ(Peer::Normalizar(*t, c.texto), c.limpio) << c.texto;
    EXPECT_EQ(Peer::Normalizar(*conserva, c.texto), c.texto);
  }
}

// ---- composition through the engine's context

TEST(TTextRender, TheFullItemListsItsKeysInOrder) {
  // Checks the full item with no owner: 57 keys with their defaults. nZIndex 3 fills
  // "ordenOriginal", "capa" and "zIndex".
  Entorno e;
  auto t = Cargado(H({{"cId", Value("t1")}, {"cText", Value("\"Hola\"")}, {"nZIndex", Value(3)}}));
  const Value esperado = H({{"id", Value("t1")},
                            {"tipo", Value("texto")},
                            {"x", Value(0)},
                            {"y", Value(0)},
                            {"ancho", Value(0)},
                            {"alto", Value(0)},
                            {"texto", Value("Hola")},
                            {"formula", Value("\"Hola\"")},
                            {"formulaError", Value(false)},
                            {"formulaErrorMessage", Value("")},
                            {"fuente", Value("Arial")},
                            {"tamano", Value(12)},
                            {"precisionFuente", Value(0)},
                            {"familiaPitchFuente", Value(0)},
                            {"color", Value("#000000")},
                            {"opacidadTexto", Value(1)},
                            {"alineacion", Value("left")},
                            {"posicionDecimal", Value(-10)},
                            {"alineacionVertical", Value("top")},
                            {"negrita", Value(false)},
                            {"cursiva", Value(false)},
                            {"subrayado", Value(false)},
                            {"tachado", Value(false)},
                            {"modoAjusteTexto", Value("wrap")},
                            {"ajusteLinea", Value(true)},
                            {"forzarParticionPalabra", Value(false)},
                            {"permiteSaltoPagina", Value(false)},
                            {"interlineado", Value(0)},
                            {"espaciadoParrafo", Value(0)},
                            {"conservarParrafosVacios", Value(true)},
                            {"ajustado", Value(false)},
                            {"optimizarEspacios", Value(false)},
                            {"grupoFlujoTexto", Value("")},
                            {"ordenFlujoTexto", Value(0)},
                            {"alturaLineaFlujoTexto", Value(0)},
                            {"alturaSuprimidaFlujoTexto", Value(0)},
                            {"colorFondo", Value("#ffffff")},
                            {"colorBorde", Value("#000000")},
                            {"grosorBorde", Value::Num(0.1, 1)},
                            {"bordeSuperior", Value(false)},
                            {"bordeDerecho", Value(false)},
                            {"bordeInferior", Value(false)},
                            {"bordeIzquierdo", Value(false)},
                            {"redondeo", Value(0)},
                            {"rotacionOriginal", Value(0)},
                            {"rotacion", Value(0)},
                            {"opacidad", Value(1)},
                            {"sombraTamano", Value(0)},
                            {"sombraTransparencia", Value(50)},
                            {"sombraColor", Value("#000000")},
                            {"ordenOriginal", Value(3)},
                            {"capa", Value(3)},
                            {"zIndex", Value(3)},
                            {"paddingSuperior", Value::Num(0, 1)},
                            {"paddingDerecho", Value::Num(0, 1)},
                            {"paddingInferior", Value::Num(0, 1)},
                            {"paddingIzquierdo", Value::Num(0, 1)}});
  EXPECT_EQ(t->GenerarRenderizable(&e.Creado()), esperado);
}

// "1 + 2.50" keeps two decimals, .F. gives "", and .T. gives "1". A field of the pushed detail
// record resolves by name. An unknown name sets the error flag and a message and adds one warning.
TEST(TTextRender, ContentValuesAndFailures) {
  const struct {
    const char* formula;
    std::string texto;
    bool error;
  } casos[] = {
      {"3", "3", false},
      {"1 + 2.50", "3.50", false},
      {".F.", "", false},
      {".T.", "1", false},
      {"LINEAS.NOMBRE", "Ana", false},
      {"NADA", "[Variable no encontrada: NADA]", true},
  };
  for (const auto& c : casos) {
    Entorno e;
    TContextoEjecucion& ctx = e.Creado();
    // Pushes a detail record so that LINEAS.NOMBRE can be read during the render.
    ctx.PushRegistroDetalle(H({{"LINEAS.NOMBRE", Value("Ana")}}), Value(0), Value(1), Value(), Value());
    auto t = Cargado(H({{"cText", Value(c.formula)}}));
    const Hash item = t->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(item.Get("texto"), Value(c.texto)) << c.formula;
    EXPECT_EQ(item.Get("formulaError"), Value(c.error)) << c.formula;
    EXPECT_EQ(item.Get("formulaErrorMessage").AsText().empty(), !c.error) << c.formula;
    EXPECT_EQ(ctx.GetAvisos().Len(), c.error ? 1u : 0u) << c.formula;
  }
}

// The plan is compiled once for each formula text. A constant literal is answered without
// evaluation, while "1 + 1" is compiled once and evaluated on each render.
TEST(TTextRender, ContentIsCompiledOncePerTextAndConstantsAreNeverEvaluated) {
  Entorno e;
  ContextoEspia espia(&e.Creado());
  auto t = Cargado(H({{"cText", Value("\"Hola\"")}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->GenerarRenderizable(&espia).AsHash().Get("texto"), Value("Hola"));
  EXPECT_EQ(espia.Cuenta("CompilarPlanFormula"), 1);
  EXPECT_EQ(espia.Cuenta("EvaluarPlanFormulaConEstado"), 0);
  EXPECT_EQ(espia.Cuenta("EvaluarFormula"), 0);

  t->cText = Value("1 + 1");
  t->GenerarRenderizable(&espia);
  t->GenerarRenderizable(&espia);
  EXPECT_EQ(espia.Cuenta("CompilarPlanFormula"), 2);
  EXPECT_EQ(espia.Cuenta("EvaluarPlanFormulaConEstado"), 2);

  // Load forgets the plan; so does End.
  t->Load(H({}));
  t->GenerarRenderizable(&espia);
  EXPECT_EQ(espia.Cuenta("CompilarPlanFormula"), 3);
  t->End();
  EXPECT_TRUE(t->uTextFormulaPlan.IsNil());
  EXPECT_EQ(t->cTextFormulaPlanSource, Value(""));
}

// When the context lacks a method, the next one is used: plan with state, formula with state,
// plan, then plain formula. Each case hides one more method and checks which one ran exactly once.
TEST(TTextRender, ContextsAnsweringLessTakeTheNextWay) {
  const struct {
    std::vector<std::string> ocultas;
    const char* usada;
  } casos[] = {
      {{}, "EvaluarPlanFormulaConEstado"},
      {{"EvaluarPlanFormulaConEstado"}, "EvaluarFormulaConEstado"},
      {{"EvaluarPlanFormulaConEstado", "EvaluarFormulaConEstado"}, "EvaluarPlanFormula"},
      {{"CompilarPlanFormula", "EvaluarPlanFormulaConEstado", "EvaluarFormulaConEstado", "EvaluarPlanFormula"},
       "EvaluarFormula"},
  };
  for (const auto& c : casos) {
    Entorno e;
    ContextoEspia espia(&e.Creado());
    // aOcultas lists the methods that the spy reports it does not have.
    espia.aOcultas = c.ocultas;
    auto t = Cargado(H({{"cText", Value("2 * 3")}}));
    EXPECT_EQ(t->GenerarRenderizable(&espia).AsHash().Get("texto"), Value("6")) << c.usada;
    EXPECT_EQ(espia.Cuenta(c.usada), 1) << c.usada;
  }
}

// A colour formula whose value is not accepted falls back: the text colour to the static #aabbcc,
// the border colour to #000000, each with a warning. Failed bold, italic or size formulas give
// false, false and 1.
TEST(TTextRender, StyleFormulasAndTheirWarnings) {
  Entorno e;
  TContextoEjecucion& ctx = e.Creado();
  auto t = Cargado(H({{"cId", Value("t1")},
                      {"cText", Value("\"x\"")},
                      {"cTextColor", Value("#ABC")},
                      {"cTextColorFormula", Value("\"rojo\"")},
                      {"cBackgroundColorFormula", Value("\"Transparent\"")},
                      {"cBorderColorFormula", Value("\"mal\"")},
                      {"cShadowColorFormula", Value("\"#00FF00\"")},
                      {"cFontBoldFormula", Value("2 > 1")},
                      {"cFontItalicFormula", Value("NADA")},
                      {"lFontUnderline", Value(true)},
                      {"cFontSizeFormula", Value("NADA")}}));
  const Hash item = t->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(item.Get("color"), Value("#aabbcc"));
  EXPECT_EQ(item.Get("colorFondo"), Value("transparent"));
  EXPECT_EQ(item.Get("colorBorde"), Value("#000000"));
  EXPECT_EQ(item.Get("sombraColor"), Value("#00ff00"));
  EXPECT_EQ(item.Get("negrita"), Value(true));
  EXPECT_EQ(item.Get("cursiva"), Value(false));
  EXPECT_EQ(item.Get("subrayado"), Value(true));
  EXPECT_EQ(item.Get("tamano"), Value(1));
  const Array avisos = ctx.GetAvisos();
  ASSERT_GE(avisos.Len(), 2u);
  EXPECT_EQ(avisos[0], Value("Color no valido en t1: \"rojo\""));
  EXPECT_EQ(avisos[1], Value("Color no valido en t1: \"mal\""));
  // With style formulas the item is a full build, so formulaError stays at index 8.
  EXPECT_EQ(t->GenerarRenderizable(&ctx).AsHash().KeyAt(8), "formulaError");

  t->cFontSizeFormula = Value("7 + 2");
  // The size formula now gives 9.
  EXPECT_EQ(t->GenerarRenderizable(&ctx).AsHash().Get("tamano"), Value(9));
}

// The text is "  a", four line feeds and "b  ", trimmed and with blank lines removed. With 0, 180,
// -90 or 90.5 degrees the suppressed height is 10, the same as nHeight. With 90, 270 or 450 it is
// 18, the three dropped lines times the line height of 6. It is 0 without a flow group or when
// blank lines are kept.
TEST(TTextRender, TrimmingBlankLinesAndSuppressedHeight) {
  const struct {
    Value rotacion;
    const char* grupo;
    bool conserva;
    std::string texto;
    Value altura;
  } casos[] = {
      {Value(0), "g", false, "a\nb", Value(10)},
      {Value(180), "g", false, "a\nb", Value(10)},
      {Value(-90), "g", false, "a\nb", Value(10)},
      {Value(90), "g", false, "a\nb", Value(18)},
      {Value(270), "g", false, "a\nb", Value(18)},
      {Value(450), "g", false, "a\nb", Value(18)},
      {Value::Num(90.5, 1), "g", false, "a\nb", Value(10)},
      {Value(0), "", false, "a\nb", Value(0)},
      {Value(0), "g", true, "a\n\n\n\nb", Value(0)},
  };
  for (const auto& c : casos) {
    Entorno e;
    auto t = Cargado(H({{"cText", Value("\"  a\" + CHR(10) + CHR(10) + CHR(10) + CHR(10) + \"b  \"")},
                        {"nWidth", Value(40)},
                        {"nHeight", Value(10)},
                        {"nRotation", c.rotacion},
                        {"cTextFlowGroup", Value(c.grupo)},
                        {"lKeepEmptyParagraphs", Value(c.conserva)},
                        {"nTextFlowLineHeight", Value(6)},
                        {"lTrimSpaces", Value(true)}}));
    const Hash item = t->GenerarRenderizable(&e.Creado()).AsHash();
    EXPECT_EQ(item.Get("texto"), Value(c.texto)) << test::Expr(c.rotacion) << c.grupo;
    EXPECT_EQ(item.Get("alturaSuprimidaFlujoTexto"), c.altura) << test::Expr(c.rotacion) << c.grupo;
  }
}

// A false cCondition hides the text before its content is compiled.
TEST(TTextRender, AnInvisibleTextCompilesNothing) {
  Entorno e;
  ContextoEspia espia(&e.Creado());
  auto t = Cargado(H({{"cCondition", Value("1 > 2")}}));
  EXPECT_TRUE(t->GenerarRenderizable(&espia).IsNil());
  EXPECT_EQ(espia.Cuenta("CompilarPlanFormula"), 0);
}

// ---- the table prototype

TEST(TTextPrototipo, RowsOfATableCloneOneStylePrototype) {
  // Under an owner of type TTable the text builds a static prototype once and fills it for each
  // row, here for two rows.
  Entorno e;
  TContextoEjecucion& ctx = e.Creado();
  DuenoIntermedio tabla;
  tabla.cType = Value("TTable");
  auto t = Cargado(H({{"cText", Value("LINEAS.NOMBRE")}, {"cTextColor", Value("#ABC")},
                      {"lFontBold", Value(true)}, {"nFontSize", Value("9")}}),
                   &tabla);
  const struct {
    const char* id;
    int x;
    const char* nombre;
  } filas[] = {{"c_1", 10, "Ana"}, {"c_2", 20, "Luis"}};
  std::vector<Hash> items;
  Value prototipo;
  for (const auto& f : filas) {
    ctx.PushRegistroDetalle(H({{"LINEAS.NOMBRE", Value(f.nombre)}}), Value(0), Value(1), Value(), Value());
    t->cId = Value(f.id);
    t->nLeft = Value(f.x);
    // nZIndex keeps its decimals in "capa" (1.02).
    t->nZIndex = Value::Num(1.02, 2);
    items.push_back(t->GenerarRenderizable(&ctx).AsHash());
    ctx.PopRegistroDetalle();
    // The first row stores the prototype; the second row must reuse the same hash.
    if (prototipo.IsNil()) prototipo = t->hStaticRenderPrototype;
    EXPECT_TRUE(t->hStaticRenderPrototype.AsHash().SameAs(prototipo.AsHash()));  // built once
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Hash& h = items[i];
    // Each row item is its own hash of 57 keys. "fuente" is at index 8 because the row values
    // follow the prototype's keys, and the two error keys come last.
    ASSERT_EQ(h.Len(), 57u);
    EXPECT_FALSE(h.SameAs(prototipo.AsHash()));
    EXPECT_EQ(h.KeyAt(8), "fuente");
    EXPECT_EQ(h.KeyAt(55), "formulaError");
    EXPECT_EQ(h.KeyAt(56), "formulaErrorMessage");
    EXPECT_EQ(h.Get("id"), Value(filas[i].id));
    EXPECT_EQ(h.Get("x"), Value(filas[i].x));
    EXPECT_EQ(h.Get("texto"), Value(filas[i].nombre));
    EXPECT_EQ(h.Get("formula"), Value("LINEAS.NOMBRE"));
    EXPECT_EQ(h.Get("capa"), Value::Num(1.02, 2));
    EXPECT_EQ(h.Get("color"), Value("#aabbcc"));
    EXPECT_EQ(h.Get("negrita"), Value(true));
    // The font size loaded as "9" stays text in the item.
    EXPECT_EQ(h.Get("tamano"), Value("9"));
    EXPECT_EQ(h.Get("formulaError"), Value(false));
  }
  // The prototype keeps its placeholders.
  EXPECT_EQ(prototipo.AsHash().Get("texto"), Value(""));
  // The prototype holds 55 keys; texto is kept empty until a row fills it.
  EXPECT_EQ(prototipo.AsHash().Len(), 55u);

  // The same keys and values as a full build, in another order.
  auto suelto = Cargado(Value(t->Save()));
  ctx.PushRegistroDetalle(H({{"LINEAS.NOMBRE", Value("Luis")}}), Value(0), Value(1), Value(), Value());
  const Hash completo = suelto->GenerarRenderizable(&ctx).AsHash();
  ctx.PopRegistroDetalle();
  ASSERT_EQ(completo.Len(), 57u);
  for (const auto& [k, v] : completo) EXPECT_EQ(items[1].Get(k), v) << k;
}

TEST(TTextPrototipo, APrototypeReshapedFromOutsideStillGetsTheRowValues) {
  Entorno e;
  DuenoIntermedio tabla;
  tabla.cType = Value("TTable");
  auto t = Cargado(H({{"cId", Value("c1")}, {"cText", Value("\"x\"")}}), &tabla);
  // A prototype set from outside is still used. Its color is kept, texto is filled from the row,
  // and the missing keys are appended, so the two error keys end the item.
  t->hStaticRenderPrototype = H({{"color", Value("#123456")}, {"texto", Value("viejo")}});
  const Hash item = t->GenerarRenderizable(&e.Creado()).AsHash();
  EXPECT_EQ(item.Get("color"), Value("#123456"));
  EXPECT_EQ(item.Get("texto"), Value("x"));
  EXPECT_EQ(item.KeyAt(1), "texto");
  EXPECT_EQ(item.Get("id"), Value("c1"));
  EXPECT_EQ(item.KeyAt(item.Len() - 1), "formulaErrorMessage");
}

// A style formula under a table, an owner that is not a table, or no owner at all each take the
// full build, and no prototype is stored.
TEST(TTextPrototipo, StyleFormulasOrOtherOwnersTakeTheFullBuild) {
  Entorno e;
  TContextoEjecucion& ctx = e.Creado();
  DuenoIntermedio tabla;
  tabla.cType = Value("TTable");
  DuenoIntermedio otro;
  const struct {
    Object* dueno;
    const char* formulaNegrita;
  } casos[] = {{&tabla, "2 > 1"}, {&otro, ""}, {nullptr, ""}};
  for (const auto& c : casos) {
    auto t = Cargado(H({{"cText", Value("\"x\"")}, {"cFontBoldFormula", Value(c.formulaNegrita)}}), c.dueno);
    const Hash item = t->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(item.KeyAt(8), "formulaError") << c.formulaNegrita;
    EXPECT_TRUE(t->hStaticRenderPrototype.IsNil());
  }
}

}  // namespace
}  // namespace zr
