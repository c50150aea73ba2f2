// Common keys, coercions, visibility, colours and padding of the report
// object base.
#include "engine/objects/TObjectBase.h"

#include <gtest/gtest.h>

#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using prueba::DocumentoPrueba;
using prueba::DuenoIntermedio;
using prueba::Oculta;
using test::A;
using test::H;

// Adds no state: it only lifts the base's protected helpers into public view so the tests can call
// them directly.
class BaseExpuesta : public TObjectBase {
 public:
  using TObjectBase::EsColorHexValido;
  using TObjectBase::NormalizarColorTexto;
  using TObjectBase::PaddingRenderizable;
  using TObjectBase::ValorAEntero;
  using TObjectBase::ValorALogico;
  using TObjectBase::ValorANumero;
  using TObjectBase::ValorAString;
};

// Init receives the owner. A null owner leaves the object with no document to search for layer
// data.
std::shared_ptr<BaseExpuesta> Nuevo(Object* oDueno = nullptr) {
  auto o = std::make_shared<BaseExpuesta>();
  o->Init(oDueno);
  return o;
}

// Keys are taken in the hash's own iteration order, so comparing the result with a vector also
// checks order.
std::vector<std::string> Claves(const Hash& h) {
  std::vector<std::string> v;
  for (const auto& [k, x] : h) v.push_back(k.str());
  return v;
}

// Save writes exactly the ClavesComunes keys in their order, each with its starting value. Index
// 45, "lZr12WrapBefore", matches the 46 common keys that the line's Save places before its own.
TEST(TObjectBasePersistencia, SaveListsTheCommonKeysInOrderWithInitialValues) {
  auto o = Nuevo();
  const Hash e = o->Save();
  const auto claves = TObjectBase::ClavesComunes();
  ASSERT_EQ(e.Len(), claves.size());
  for (std::size_t i = 0; i < claves.size(); ++i) EXPECT_EQ(e.KeyAt(i), claves[i]);
  EXPECT_EQ(e.Get("cName"), Value("Objeto"));
  EXPECT_EQ(e.Get("cType"), Value("TObjectBase"));
  EXPECT_EQ(e.Get("lVisible"), Value(true));
  EXPECT_EQ(e.Get("nZIndex"), Value(1));
  EXPECT_EQ(e.Get("nBorderWidth"), Value::Num(0.1, 1));
  EXPECT_EQ(e.Get("cBackgroundColor"), Value("#ffffff"));
  EXPECT_EQ(e.Get("nShadowTransparency"), Value(50));
  EXPECT_EQ(e.Get("lZr12WrapBefore"), Value(false));
  EXPECT_EQ(e.KeyAt(0), "cId");
  EXPECT_EQ(e.KeyAt(45), "lZr12WrapBefore");
  // ToJSON carries the padding keys too.
  EXPECT_TRUE(o->ToJSON().Has("nPaddingLeft"));
}

// Load stores values without coercion: "12" stays text and "no" stays text. Keys match
// case-sensitively, and keys outside the common set are dropped on Save.
TEST(TObjectBasePersistencia, LoadKeepsRawValuesAndSaveWritesThemBack) {
  auto o = Nuevo();
  const Value entrada = H({{"nLeft", Value("12")},
                           {"lVisible", Value("no")},
                           {"nZIndex", Value::Num(3.00, 2)},
                           {"cCondition", A({Value(1)})},
                           {"NLEFT", Value(99)},  // keys are exact
                           {"cOtra", Value("x")}});
  o->Load(entrada);
  EXPECT_EQ(o->nLeft, Value("12"));
  EXPECT_EQ(o->lVisible, Value("no"));
  EXPECT_EQ(o->nTop, Value(0));  // absent: kept
  const Hash e = o->Save();
  EXPECT_EQ(e.Get("nLeft"), Value("12"));
  EXPECT_EQ(e.Get("nZIndex"), Value::Num(3.00, 2));
  EXPECT_FALSE(e.Has("cOtra"));
  EXPECT_FALSE(e.Has("NLEFT"));
  // The array is held, not copied.
  EXPECT_TRUE(e.Get("cCondition").AsArray().SameAs(entrada.AsHash().Get("cCondition").AsArray()));

  // A second load changes only the keys it brings; a non-hash changes nothing.
  o->FromJSON(H({{"nTop", Value(4)}}));
  // A non-hash entry is ignored, so the earlier values survive.
  o->Load(Value("no hash"));
  EXPECT_EQ(o->nLeft, Value("12"));
  EXPECT_EQ(o->nTop, Value(4));
  // The edges coerce when they are read: nLeft "12" becomes 12.0 here. The bottom is nTop 4 plus
  // nHeight "2,5", which is read with a decimal comma, giving 6.5.
  EXPECT_DOUBLE_EQ(o->NRight(), 12.0);
  o->nHeight = Value("2,5");
  EXPECT_DOUBLE_EQ(o->NBottom(), 6.5);
}

// Text is returned untouched, spaces included. Numbers keep their decimals, so 3.00 gives "3.00".
// True gives "1" and false gives "". A date gives two-digit month/day/year. Arrays and hashes give
// "".
TEST(TObjectBaseCoerciones, TextForms) {
  const struct {
    Value x;
    std::string esperado;
  } casos[] = {
      {Value(), ""},
      {Value("  a "), "  a "},
      {Value(7), "7"},
      {Value::Num(3.00, 2), "3.00"},
      {Value::Num(-2.5, 1), "-2.5"},
      {Value(true), "1"},
      {Value(false), ""},
      {Value(Date::FromYMD(2026, 9, 7)), "09/07/26"},
      {A({Value(1)}), ""},
      {H({{"a", Value(1)}}), ""},
  };
  for (const auto& c : casos) EXPECT_EQ(BaseExpuesta::ValorAString(c.x), c.esperado) << test::Expr(c.x);
}

// Nonzero numbers are true, -0.5 included. Trimmed, case-folded text is true when it is a piece of
// an accepted true word, as "e", "es" and "ru" show, while the longer "yess" fails. "0", "no",
// "false", "f", "n" and blanks are false, as are nil, arrays and dates.
TEST(TObjectBaseCoerciones, LogicalsFollowTheSubstringRule) {
  const struct {
    Value x;
    bool esperado;
  } casos[] = {
      {Value(true), true},     {Value(false), false},     {Value(1), true},
      {Value(0), false},       {Value::Num(-0.5, 1), true},       {Value("1"), true},
      {Value("t"), true},      {Value(" True "), true},   {Value("SI"), true},
      {Value("yes"), true},    {Value("y"), true},        {Value("e"), true},
      {Value("es"), true},     {Value("ru"), true},       {Value("."), true},
      {Value("0"), false},     {Value("no"), false},      {Value("false"), false},
      {Value("f"), false},     {Value("n"), false},       {Value(""), false},
      {Value("   "), false},   {Value("yess"), false},    {Value(), false},
      {A({Value(1)}), false},  {Value(Date::FromYMD(2026, 1, 1)), false},
  };
  for (const auto& c : casos) EXPECT_EQ(BaseExpuesta::ValorALogico(c.x), c.esperado) << test::Expr(c.x);
}

// The number is read from the leading numeric text, skipping leading spaces, taking a comma as the
// decimal point and ignoring trailing units (" 12.25mm" gives 12.25). The whole number truncates
// toward zero, so -2.7 gives -2 and 9.99 gives 9. Logicals, nil and non-numeric text give 0.
TEST(TObjectBaseCoerciones, NumbersAndWholeNumbers) {
  const struct {
    Value x;
    double numero;
    double entero;
  } casos[] = {
      {Value("3,5"), 3.5, 3},  {Value("-2,7"), -2.7, -2}, {Value(true), 0, 0},
      {Value(), 0, 0},         {Value("abc"), 0, 0},      {Value(" 12.25mm"), 12.25, 12},
      {Value::Num(9.99, 2), 9.99, 9},
  };
  for (const auto& c : casos) {
    EXPECT_DOUBLE_EQ(BaseExpuesta::ValorANumero(c.x).value, c.numero) << test::Expr(c.x);
    EXPECT_DOUBLE_EQ(BaseExpuesta::ValorAEntero(c.x).value, c.entero) << test::Expr(c.x);
  }
}

// A colour is valid only as "#" plus exactly six hex digits after trimming, and it is normalised
// to lowercase. Anything else normalises to "#000000", including the short "#abc", seven digits,
// "transparent" and numbers.
TEST(TObjectBaseColores, HexTestAndNormalisation) {
  const struct {
    Value x;
    bool valido;
    std::string normalizado;
  } casos[] = {
      {Value("#ABCDEF"), true, "#abcdef"},  {Value(" #00ff00 "), true, "#00ff00"},
      {Value("#abc"), false, "#000000"},    {Value("#gggggg"), false, "#000000"},
      {Value("transparent"), false, "#000000"}, {Value("#1234567"), false, "#000000"},
      {Value(), false, "#000000"},          {Value(123456), false, "#000000"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(BaseExpuesta::EsColorHexValido(c.x), c.valido) << test::Expr(c.x);
    EXPECT_EQ(BaseExpuesta::NormalizarColorTexto(c.x), c.normalizado) << test::Expr(c.x);
  }
}

// A trimmed, non-blank formula is evaluated once. A hex result comes back in lowercase. A
// non-strict call also accepts "transparent" in any case, which a strict call rejects. A bad or
// nil result warns and falls back to the default, which strict mode normalises ("#FF0000" to
// "#ff0000", "azul" to "#000000") and non-strict returns as given. A blank formula skips
// evaluation and warning and goes straight to the default.
TEST(TObjectBaseColores, FormulaValuesStrictAndNonStrict) {
  const struct {
    const char* formula;
    Value valor;
    const char* defecto;
    bool estricto;
    std::string esperado;
    bool avisa;
  } casos[] = {
      {" F ", Value("  #ABCDEF "), "#000000", false, "#abcdef", false},
      {"F", Value("#ABCDEF"), "#000000", true, "#abcdef", false},
      {"F", Value("red"), "#FF0000", true, "#ff0000", true},
      {"F", Value("red"), "azul", true, "#000000", true},
      {"F", Value("Transparent"), "#000000", false, "transparent", false},
      {"F", Value("transparent"), "#123456", true, "#123456", true},
      {"F", Value("red"), "transparent", false, "transparent", true},
      {"F", Value("red"), "no es color", false, "no es color", true},
      {"F", Value(), "#AAAAAA", false, "#AAAAAA", true},
      {"", Value(), "no es color", false, "no es color", false},
      {"   ", Value(), " #ABCDEF", true, "#abcdef", false},
      {"", Value(), "azul", true, "#000000", false},
  };
  for (const auto& c : casos) {
    auto o = Nuevo();
    o->cId = Value("obj1");
    ContextoGrabador ctx;
    ctx.hFormulas.Set("F", c.valor);
    EXPECT_EQ(o->EvaluarColor(&ctx, Value(c.formula), Value(c.defecto), Value(c.estricto)), c.esperado)
        << c.formula << " " << test::Expr(c.valor);
    EXPECT_EQ(ctx.aAvisos, c.avisa ? std::vector<std::string>{"Color no valido en obj1: F"}
                                   : std::vector<std::string>{})
        << c.formula;
    // An empty formula is never evaluated; a formula is evaluated trimmed.
    EXPECT_EQ(ctx.aLlamadas.size(), Trim(c.formula).empty() ? 0u : 1u);
    if (!ctx.aLlamadas.empty()) {
      EXPECT_EQ(ctx.aLlamadas[0], "EvaluarFormula(\"F\")");
    }
  }
}

// With the strict flag left out, "transparent" as the default comes back as given.
TEST(TObjectBaseColores, AnOmittedStrictFlagCountsAsFalse) {
  auto o = Nuevo();
  ContextoGrabador ctx;
  EXPECT_EQ(o->EvaluarColor(&ctx, Value(""), Value("transparent")), "transparent");
}

// lVisible is coerced like any logical. A hidden object records "visible=false", and a visible one
// records nothing.
TEST(TObjectBaseVisibilidad, LVisibleReadsAsALogical) {
  const struct {
    Value lVisible;
    bool visible;
  } casos[] = {
      {Value("no"), false}, {Value("0"), false},  {Value(""), false},     {Value(0), false},
      {Value("yes"), true}, {Value("SI"), true},  {Value(" True "), true}, {Value(1), true},
  };
  for (const auto& c : casos) {
    auto o = Nuevo();
    o->Load(H({{"lVisible", c.lVisible}}));
    ContextoGrabador ctx;
    EXPECT_EQ(o->EsVisibleEnEjecucion(&ctx), c.visible) << test::Expr(c.lVisible);
    EXPECT_EQ(ctx.aDescartes, c.visible ? std::vector<std::string>{}
                                        : std::vector<std::string>{"visible=false"});
  }
  ContextoGrabador ctx;
  EXPECT_TRUE(Nuevo()->EsVisibleEnEjecucion(&ctx));  // no "lVisible" in the entry
}

// One row: the object's condition, the layer's, what the context and the
// document answer, and what the test must decide.
struct CasoVisibilidad {
  const char* nombre;
  // The object's cCondition, which is also the key under which resultadoObjeto is set.
  const char* condicion;
  // The layer condition that the document holds for layer 3; it may be a non-text value.
  Value condicionCapa;
  Value resultadoCapa;    // nil: visible
  Value resultadoObjeto;  // nil: visible
  // The context's answer to the design-mode question.
  bool disenador;
  // The document's design-mode visibility for layer 3, read as a logical, so "no" hides the
  // object.
  Value visibleEnDiseno;
  // The context's answer to CapaActiva.
  bool capaActiva;
  bool visible;
  // The discard reasons, warnings and context calls are each expected in exact order.
  std::vector<std::string> descartes;
  std::vector<std::string> avisos;
  std::vector<std::string> llamadas;
};

// From the rows: EsModoDisenador is always asked first. Outside design mode, a non-empty layer
// condition is evaluated, then a non-blank object condition, then CapaActiva. The first failure
// stops the rest. A false layer without a reason records "capa: condicion de capa falsa", and with
// a reason "capa: " plus that reason. A blank object condition is skipped, but a blank layer
// condition "  " is still evaluated. In design mode both conditions are skipped, and the layer's
// design visibility is checked before CapaActiva.
TEST(TObjectBaseVisibilidad, StepsRunInOrderWithTheirReasonsAndWarnings) {
  const Value nil;
  const std::vector<CasoVisibilidad> casos = {
      {"todo visible", "C", Value("L"), nil, nil, false, Value(true), true, true, {}, {},
       {"EsModoDisenador(NIL)", "EvaluarCondicion(\"L\")", "EvaluarCondicion(\"C\")", "CapaActiva({TObjectBase})"}},
      {"condicion falsa", "C", Value(""), nil, Oculta(""), false, Value(true), true, false,
       {"condicion falsa"}, {}, {"EsModoDisenador(NIL)", "EvaluarCondicion(\"C\")"}},
      {"motivo propio", "C", Value(""), nil, Oculta("otro motivo"), false, Value(true), true, false,
       {"otro motivo"}, {}, {"EsModoDisenador(NIL)", "EvaluarCondicion(\"C\")"}},
      {"condicion no valida", "C", Value(""), nil, Oculta("condicion no valida"), false, Value(true),
       true, false, {"condicion no valida"}, {"Condicion no valida en o1: C"},
       {"EsModoDisenador(NIL)", "EvaluarCondicion(\"C\")"}},
      {"capa falsa sin motivo", "C", Value("L"), Oculta(""), nil, false, Value(true), true, false,
       {"capa: condicion de capa falsa"}, {}, {"EsModoDisenador(NIL)", "EvaluarCondicion(\"L\")"}},
      {"capa no valida", "C", Value("L"), Oculta("condicion no valida"), nil, false, Value(true), true,
       false, {"capa: condicion no valida"}, {"Condicion de capa no valida en o1: L"},
       {"EsModoDisenador(NIL)", "EvaluarCondicion(\"L\")"}},
      {"capa con blancos se evalua", "", Value("  "), Oculta("condicion falsa"), nil, false, Value(true),
       true, false, {"capa: condicion falsa"}, {}, {"EsModoDisenador(NIL)", "EvaluarCondicion(\"  \")"}},
      {"capa de numero", "", Value(5), Value("no hash"), nil, false, Value(true), true, false,
       {"capa: condicion de capa falsa"}, {}, {"EsModoDisenador(NIL)", "EvaluarCondicion(\"5\")"}},
      {"condicion en blanco", " \t ", Value(""), nil, Oculta(""), false, Value(true), true, true, {}, {},
       {"EsModoDisenador(NIL)", "CapaActiva({TObjectBase})"}},
      {"capa no activa", "", Value(""), nil, nil, false, Value(true), false, false, {"capa no activa"},
       {}, {"EsModoDisenador(NIL)", "CapaActiva({TObjectBase})"}},
      {"diseno ignora condiciones", "C", Value("L"), Oculta(""), Oculta(""), true, Value(true), true,
       true, {}, {}, {"EsModoDisenador(NIL)", "CapaActiva({TObjectBase})"}},
      {"diseno capa oculta", "C", Value(""), nil, nil, true, Value("no"), true, false,
       {"capa no visible en diseno"}, {}, {"EsModoDisenador(NIL)"}},
      {"diseno capa no activa", "C", Value(""), nil, nil, true, Value(true), false, false,
       {"capa no activa"}, {}, {"EsModoDisenador(NIL)", "CapaActiva({TObjectBase})"}},
  };
  for (const auto& c : casos) {
    DocumentoPrueba doc;
    // Layer 3 is used because nLayerId "3,9" truncates to 3, as the last check in the loop
    // confirms.
    doc.hCondiciones[3] = c.condicionCapa;
    doc.hVisiblesDiseno[3] = c.visibleEnDiseno;
    auto o = Nuevo(&doc);
    o->Load(H({{"cId", Value("o1")}, {"cCondition", Value(c.condicion)}, {"nLayerId", Value("3,9")}}));
    ContextoGrabador ctx;
    ctx.lDisenador = c.disenador;
    ctx.lCapaActiva = c.capaActiva;
    if (!c.resultadoCapa.IsNil()) {
      // The recorder looks conditions up by text, so the numeric layer condition 5 is found as
      // "5". A result of "no hash" counts as false with no reason.
      ctx.hCondiciones.Set(c.condicionCapa.IsText() ? c.condicionCapa.AsText() : "5", c.resultadoCapa);
    }
    if (!c.resultadoObjeto.IsNil()) ctx.hCondiciones.Set(c.condicion, c.resultadoObjeto);
    EXPECT_EQ(o->EsVisibleEnEjecucion(&ctx), c.visible) << c.nombre;
    EXPECT_EQ(ctx.aDescartes, c.descartes) << c.nombre;
    EXPECT_EQ(ctx.aAvisos, c.avisos) << c.nombre;
    EXPECT_EQ(ctx.aLlamadas, c.llamadas) << c.nombre;
    for (double n : doc.aCapasPedidas) EXPECT_EQ(n, 3) << c.nombre;  // whole part of "3,9"
  }
}

// A context that cannot answer the design-mode question counts as not in design mode, so
// conditions still run.
TEST(TObjectBaseVisibilidad, ContextWithoutDesignModeOperationRunsTheConditions) {
  auto o = Nuevo();
  o->cCondition = Value("C");
  ContextoGrabador ctx;
  ctx.lAnswersDisenador = false;
  ctx.hCondiciones.Set("C", Oculta(""));
  EXPECT_FALSE(o->EsVisibleEnEjecucion(&ctx));
  EXPECT_EQ(ctx.aDescartes, std::vector<std::string>{"condicion falsa"});
}

// The document is found by walking owners: o, then padre, then intermedio, which is no document,
// then doc. Layer 0 is used, since nLayerId stays at its starting value.
TEST(TObjectBaseDueno, TheDocumentIsFoundThroughOwnersThatAreNoDocument) {
  auto doc = std::make_shared<DocumentoPrueba>();
  doc->hCondiciones[0] = Value("L");
  auto intermedio = std::make_shared<DuenoIntermedio>();
  intermedio->oDueno = doc.get();
  auto padre = Nuevo(intermedio.get());  // a report object owned by a non-document
  auto o = Nuevo(padre.get());
  ContextoGrabador ctx;
  ctx.hCondiciones.Set("L", Oculta("condicion falsa"));
  EXPECT_FALSE(o->EsVisibleEnEjecucion(&ctx));
  EXPECT_EQ(ctx.aDescartes, std::vector<std::string>{"capa: condicion falsa"});

  // Without a document there is no layer condition, and design mode shows it.
  auto suelto = Nuevo(intermedio.get());
  // With the intermediate owner cleared there is no document. The object is visible in both modes,
  // and the real run evaluates no condition, only EsModoDisenador and CapaActiva.
  intermedio->oDueno = nullptr;
  ContextoGrabador diseno;
  diseno.lDisenador = true;
  EXPECT_TRUE(suelto->EsVisibleEnEjecucion(&diseno));
  ContextoGrabador real;
  EXPECT_TRUE(suelto->EsVisibleEnEjecucion(&real));
  EXPECT_EQ(real.aLlamadas, (std::vector<std::string>{"EsModoDisenador(NIL)", "CapaActiva({TObjectBase})"}));

  // End drops the owner.
  o->End();
  EXPECT_EQ(o->oParent, nullptr);
}

// An owner held by shared references is watched: once it goes, the object
// has no owner and no layer condition. An owner that is not shared (on the
// stack) is taken as given.
TEST(TObjectBaseDueno, AnOwnerThatIsGoneReadsAsNil) {
  auto doc = std::make_shared<DocumentoPrueba>();
  doc->hCondiciones[0] = Value("L");
  auto padre = Nuevo(doc.get());
  auto o = Nuevo(padre.get());
  ContextoGrabador ctx;
  ctx.hCondiciones.Set("L", Oculta("condicion falsa"));
  EXPECT_FALSE(o->EsVisibleEnEjecucion(&ctx));
  doc.reset();  // the middle owner outlives the document
  EXPECT_EQ(padre->oParent, nullptr);
  EXPECT_TRUE(padre->Send("oParent", {}).IsNil());
  // With the document gone, no layer condition is found, so the same context now yields visible.
  EXPECT_TRUE(o->EsVisibleEnEjecucion(&ctx));
  padre.reset();  // and the object outlives its own owner
  EXPECT_EQ(o->oParent, nullptr);
  EXPECT_TRUE(o->Send("oParent", {}).IsNil());
  EXPECT_TRUE(o->EsVisibleEnEjecucion(&ctx));

  // An owner on the stack is stored and read back as given, not watched.
  DocumentoPrueba enPila;
  o->oParent = &enPila;
  EXPECT_EQ(o->oParent, &enPila);
}

// a and b own each other, so the owner walk must stop rather than loop. With an empty condition
// the object is visible.
TEST(TObjectBaseDueno, AnOwnerCycleEndsTheSearch) {
  auto a = Nuevo();
  auto b = Nuevo(a.get());
  a->oParent = b.get();
  b->cCondition = Value("");
  ContextoGrabador ctx;
  EXPECT_TRUE(b->EsVisibleEnEjecucion(&ctx));
  // End on a drops its owner link, breaking the cycle.
  a->End();
}

// The four padding keys come out in top, right, bottom, left order. Values are coerced to numbers
// and clamped at zero: -3 becomes 0, "2,5" becomes 2.5, and the unloaded bottom is 0, both with
// one decimal, while 3 stays a whole 3.
TEST(TObjectBasePadding, FourKeysClampedAtZero) {
  auto o = Nuevo();
  o->Load(H({{"nPaddingTop", Value(3)}, {"nPaddingRight", Value("2,5")}, {"nPaddingLeft", Value(-3)}}));
  const Hash p = o->PaddingRenderizable();
  EXPECT_EQ(Claves(p), (std::vector<std::string>{"paddingSuperior", "paddingDerecho", "paddingInferior",
                                                 "paddingIzquierdo"}));
  EXPECT_EQ(p.Get("paddingSuperior"), Value(3));
  EXPECT_EQ(p.Get("paddingDerecho"), Value::Num(2.5, 1));
  EXPECT_EQ(p.Get("paddingInferior"), Value::Num(0, 1));
  EXPECT_EQ(p.Get("paddingIzquierdo"), Value::Num(0, 1));
}

// Send with no arguments reads a member, and with one argument it sets it. Operations answer too,
// while GetLayerCondition is not exposed. The base's GenerarRenderizable gives nil.
TEST(TObjectBasePorNombre, MembersAndOperationsAnswerThroughSend) {
  DocumentoPrueba doc;
  auto o = TObjectBase::New(&doc);
  EXPECT_TRUE(o->RespondsTo("cType"));
  EXPECT_TRUE(o->RespondsTo("GenerarRenderizable"));
  EXPECT_TRUE(o->RespondsTo("oParent"));
  EXPECT_FALSE(o->RespondsTo("GetLayerCondition"));
  EXPECT_EQ(o->Send("cType", {}), Value("TObjectBase"));
  const Value nuevo[] = {Value(7)};
  o->Send("nLeft", nuevo);
  EXPECT_EQ(o->nLeft, Value(7));
  EXPECT_TRUE(o->Send("GenerarRenderizable", {}).IsNil());
  EXPECT_TRUE(o->Send("Save", {}).IsHash());
  // The document is no shared object here: the owner reads as nil.
  EXPECT_TRUE(o->Send("oParent", {}).IsNil());
}

// With a real execution context, "1 > 2" records "condicion falsa". "NADA" records "condicion no
// valida" and warns with the cId. "2 > 1" is visible and records nothing.
TEST(TObjectBaseContextoReal, ConditionsAndColoursGoThroughTheExecutionContext) {
  prueba::Entorno e;
  TContextoEjecucion& ctx = e.Creado();
  auto o = Nuevo();
  o->cId = Value("t1");
  o->cCondition = Value("1 > 2");
  EXPECT_FALSE(o->EsVisibleEnEjecucion(&ctx));
  o->cCondition = Value("NADA");
  EXPECT_FALSE(o->EsVisibleEnEjecucion(&ctx));
  o->cCondition = Value("2 > 1");
  EXPECT_TRUE(o->EsVisibleEnEjecucion(&ctx));
  const Array d = ctx.GetDescartados();
  ASSERT_EQ(d.Len(), 2u);
  EXPECT_EQ(d[0].AsHash().Get("motivo"), Value("condicion falsa"));
  EXPECT_EQ(d[1].AsHash().Get("motivo"), Value("condicion no valida"));
  EXPECT_EQ(ctx.GetAvisos()[0], Value("Condicion no valida en t1: NADA"));

  // A formula that yields the text "#ABCDEF" is lowercased. One that yields "rojo" under strict
  // mode falls back to "#000000" and adds the second warning.
  EXPECT_EQ(o->EvaluarColor(&ctx, Value("\"#ABCDEF\""), Value("#000000"), Value(true)), "#abcdef");
  EXPECT_EQ(o->EvaluarColor(&ctx, Value("\"rojo\""), Value("#000000"), Value(true)), "#000000");
  // Two warnings in all: the visible object and the valid colour added none.
  EXPECT_EQ(ctx.GetAvisos().Len(), 2u);
  EXPECT_EQ(ctx.GetAvisos()[1], Value("Color no valido en t1: \"rojo\""));
}

}  // namespace
}  // namespace zr
