// The barcode object: defaults, keys, the render item, passthrough of
// finished descriptors, trimming, font formulas and evaluation order.
#include "engine/barcodes/TZRBarcode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/templates/TDocument.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoGrabador;
using test::Expr;
using test::H;

// Also answers EvaluarFormulaConEstado: the value from hFormulas, failing
// for the formulas listed in hErrores (their message).
class ContextoConEstado : public ContextoGrabador {
 public:
  // Adding the status-aware operation to the recorder's own set is what sends the content formula
  // through EvaluarFormulaConEstado in the order test, while the other formulas still go through
  // EvaluarFormula.
  bool RespondsTo(std::string_view op) const override {
    return op == "EvaluarFormulaConEstado" || ContextoGrabador::RespondsTo(op);
  }
  Value Send(std::string_view op, std::span<const Value> args) override {
    // Any other operation goes to the recorder, so its call log, formulas and discard list keep
    // working for this context.
    if (op != "EvaluarFormulaConEstado") return ContextoGrabador::Send(op, args);
    // A call with no argument is treated as nil; it is still logged, and it looks up the empty
    // key.
    const Value f = args.empty() ? Value() : args[0];
    aLlamadas.push_back("EvaluarFormulaConEstado(" + Expr(f) + ")");
    // A formula that is not text looks up the empty key, so it gets whatever hFormulas and
    // hErrores hold for "".
    const std::string k = f.IsText() ? f.AsText() : "";
    // A formula can sit in both tables: "X" in the order test returns its placeholder text as
    // valor, with lError true and cError set to its message.
    return H({{"valor", hFormulas.Get(k)},
              {"lError", Value(hErrores.Has(k))},
              {"cError", hErrores.Get(k, Value(""))}});
  }
  // Maps formula text to its error message; having the key sets lError, and cError falls back to
  // "" when the key is absent.
  Hash hErrores;
};

// Keys are joined in the hash's own order, so a comparison checks their order as well as which
// keys are present; {a, b} gives "a,b".
std::string Claves(const Hash& h) {
  std::string s;
  for (const auto& [k, _] : h) s += (s.empty() ? "" : ",") + k.str();
  return s;
}

// Expected descriptors come from the same builder as the object's, so the tests compare modules
// against its output instead of fixed patterns.
Value Descriptor(const char* content, const char* type) { return TBarcodeUtil().Crear(Value(content), Value(type)); }

// Load only touches the keys the entry has; the second Load in the persistence test keeps
// lFontBold true from the first.
std::shared_ptr<TZRBarcode> Objeto(const Value& hEntrada) {
  auto o = TZRBarcode::New();
  o->Load(hEntrada);
  return o;
}

// The object's keys follow the descriptor's; one the descriptor already has
// ("mostrarTexto") keeps its place.
const char* kClavesObjeto =
    "id,formula,formulaError,formulaErrorMessage,x,y,ancho,alto,color,colorFondo,mostrarTexto,"
    "optimizarEspacios,fuente,tamano,negrita,cursiva,subrayado,tachado,rotacion,opacidad,zIndex,"
    "paddingSuperior,paddingDerecho,paddingInferior,paddingIzquierdo";

// Builds the expected item key order: the descriptor's keys first, then each object key it lacks,
// in kClavesObjeto order. Wrapping both sides in commas matches whole keys only, so "x" is not
// found inside "tipo,texto" and is appended.
std::string ClavesItem(const std::string& cDescriptor) {
  std::string s = cDescriptor;
  for (const std::string& k : Split(kClavesObjeto, ','))
    if (("," + cDescriptor + ",").find("," + k + ",") == std::string::npos) s += "," + k;
  return s;
}

// A new object has an EAN-13 type and a quoted digit string as its content formula.
TEST(TZRBarcodeRender, ADefaultObjectGivesTheEan13OfItsContentFormula) {
  auto o = TZRBarcode::New();
  EXPECT_EQ(o->cContent, Value("\"123456789012\""));
  EXPECT_EQ(o->cName, Value("Código de barras"));
  EXPECT_EQ(o->cType, Value("TBarcode"));
  EXPECT_EQ(o->lBorderTop, Value(false));
  ContextoGrabador ctx;
  // The recorder answers the quoted formula with twelve digits; the item text then has thirteen,
  // with the check digit added at the end.
  ctx.hFormulas.Set("\"123456789012\"", Value("123456789012"));
  const Hash item = o->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(Claves(item),
            ClavesItem("tipo,barcodeTipo,texto,bits,margenIzquierdoModulos,margenDerechoModulos,mostrarTexto"));
  const Hash d = Descriptor("123456789012", "EAN13").AsHash();
  EXPECT_EQ(item.Get("texto"), Value("1234567890128"));
  EXPECT_EQ(item.Get("bits"), d.Get("bits"));
  // Defaults the item takes from a freshly made object.
  const std::pair<const char*, Value> esperados[] = {
      {"id", Value("")},           {"formula", Value("\"123456789012\"")}, {"formulaError", Value(false)},
      {"formulaErrorMessage", Value("")}, {"x", Value(0)},                 {"alto", Value(0)},
      {"color", Value("#000000")}, {"colorFondo", Value("#ffffff")},        {"mostrarTexto", Value(true)},
      {"optimizarEspacios", Value(false)}, {"fuente", Value("Arial")},     {"tamano", Value(12)},
      {"negrita", Value(false)},   {"tachado", Value(false)},               {"rotacion", Value(0)},
      {"opacidad", Value(1)},      {"zIndex", Value(1)},
  };
  // Streaming the key names the entry that failed.
  for (const auto& [k, v] : esperados) EXPECT_EQ(item.Get(k), v) << k;
  // Neither key is added to the item.
  EXPECT_FALSE(item.Has("ordenOriginal"));
  EXPECT_FALSE(item.Has("capa"));
}

// The content formula returns hashes; finished descriptors are used as they are, and descriptors
// that only carry text are encoded again.
TEST(TZRBarcodeRender, DescriptorsFromTheFormula) {
  const Value code128 = Descriptor("12345", "CODE128");
  const Value qr = Descriptor("HELLO", "QR");
  // A hash holding only a type and an error counts as finished and is not rebuilt.
  const Value propio = H({{"tipo", "barcode"}, {"error", "Funcion Barcode no valida"}});
  struct Caso {
    const char* nombre;
    Value valor;
    std::string claves;  // of the descriptor part, before "id"
    Value esperado;      // the descriptor part
  };
  // The "tipo compared exactly" case returns "Barcode" with a capital letter; the item then equals
  // what the builder gives for empty text in CODE128.
  const Caso casos[] = {
      {"finished Code 128 passes through, cBarcodeType not consulted", code128,
       "tipo,barcodeTipo,texto,bits,margenIzquierdoModulos,margenDerechoModulos,mostrarTexto", code128},
      {"finished QR passes through", qr, "tipo,barcodeTipo,texto,matriz,margenModulos,mostrarTexto", qr},
      {"BARCODE's own error passes through", propio, "tipo,error", propio},
      {"text and symbology only: rebuilt", H({{"tipo", "barcode"}, {"texto", "HELLO"}, {"barcodeTipo", "QR"}}),
       "tipo,barcodeTipo,texto,matriz,margenModulos,mostrarTexto", qr},
      {"text only: rebuilt with cBarcodeType", H({{"tipo", "barcode"}, {"texto", "12345"}}),
       "tipo,barcodeTipo,texto,bits,margenIzquierdoModulos,margenDerechoModulos,mostrarTexto", code128},
      {"tipo compared exactly", H({{"tipo", "Barcode"}, {"texto", "12345"}}), "tipo,barcodeTipo,texto,error",
       TBarcodeUtil().Crear(Value(""), Value("CODE128"))},
      {"builder failure", Value("\x01"), "tipo,barcodeTipo,texto,error",
       TBarcodeUtil().Crear(Value("\x01"), Value("CODE128"))},
  };
  // Each case gets a fresh object whose member type is "Code 128" and whose lShowText is false.
  // This tells passed-through descriptors from rebuilt ones and shows which value wins for
  // mostrarTexto.
  for (const Caso& c : casos) {
    // With the member type "Code 128", rebuilt descriptors come out as CODE128, as in the "text
    // only" case.
    auto o = Objeto(H({{"cContent", "F"}, {"cBarcodeType", "Code 128"}, {"lShowText", false}}));
    ContextoGrabador ctx;
    ctx.hFormulas.Set("F", c.valor);
    const Hash item = o->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(Claves(item), ClavesItem(c.claves)) << c.nombre;
    // Every descriptor key must match except mostrarTexto, which is checked on its own below.
    for (const auto& [k, v] : c.esperado.AsHash()) {
      if (k != "mostrarTexto") {
        EXPECT_EQ(item.Get(k), v) << c.nombre << ": " << k;
      }
    }
    // mostrarTexto always follows lShowText, even when a finished descriptor held its own value.
    EXPECT_EQ(item.Get("mostrarTexto"), Value(false)) << c.nombre;
    // The formula's hash is copied, never changed.
    if (c.valor.IsHash()) {
      // The formula's hash must not gain an "id", so the item is built on a copy of it.
      EXPECT_FALSE(c.valor.AsHash().Has("id")) << c.nombre;
    }
  }
}

TEST(TZRBarcodeRender, TrimSpacesReachesWhatIsStillToBeEncoded) {
  // A finished descriptor whose text has leading and trailing blanks.
  const Value terminado = Descriptor(" AB ", "CODE128");
  struct Caso {
    const char* nombre;
    Value valor;
    bool trim;
    const char* texto;
    const char* error;
  };
  // Without trimming, the padded digits fail the EAN-13 length rule, and the item carries an empty
  // text and the builder's message.
  const Caso casos[] = {
      {"blanks around 12 digits, trimmed", Value("  123456789012  "), true, "1234567890128", nullptr},
      {"the same untrimmed", Value("  123456789012  "), false, "", "EAN-13 debe contener 12 o 13 digitos."},
      {"a descriptor to rebuild is trimmed", H({{"tipo", "barcode"}, {"texto", " 96385074 "}, {"barcodeTipo", "EAN8"}}),
       true, "96385074", nullptr},
      {"a finished descriptor keeps the text it encodes", terminado, true, " AB ", nullptr},
      {"numbers stay", Value::Num(123456789012.0), true, "1234567890128", nullptr},
  };
  // The object keeps its default EAN-13 type, so bare text and numbers are encoded as EAN-13.
  for (const Caso& c : casos) {
    auto o = Objeto(H({{"cContent", "F"}, {"lTrimSpaces", Value(c.trim)}}));
    ContextoGrabador ctx;
    ctx.hFormulas.Set("F", c.valor);
    const Hash item = o->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(item.Get("texto"), Value(c.texto)) << c.nombre;
    // When no error is expected, the item must have no "error" key, so Get gives nil.
    EXPECT_EQ(item.Get("error"), c.error ? Value(c.error) : Value()) << c.nombre;
    // optimizarEspacios mirrors lTrimSpaces in every case.
    EXPECT_EQ(item.Get("optimizarEspacios"), Value(c.trim)) << c.nombre;
  }
  // The finished descriptor's modules are those of its untrimmed text.
  auto o = Objeto(H({{"cContent", "F"}, {"lTrimSpaces", true}}));
  ContextoGrabador ctx;
  ctx.hFormulas.Set("F", terminado);
  // Trimming leaves a finished descriptor's modules untouched: its bits equal those built from "
  // AB ".
  EXPECT_EQ(o->GenerarRenderizable(&ctx).AsHash().Get("bits"), terminado.AsHash().Get("bits"));
}

TEST(TZRBarcodeRender, FontFormulas) {
  struct Caso {
    Value valor;
    Value tamano;
  };
  // Zero, negative and non-numeric sizes all become 1; 14.5 stays as it is; the text "9" becomes
  // the number 9.
  const Caso casos[] = {{Value(0), Value(1)},
                        {Value(-3), Value(1)},
                        {Value("abc"), Value(1)},
                        {Value::Num(14.5, 1), Value::Num(14.5, 1)},
                        {Value("9"), Value(9)}};
  for (const Caso& c : casos) {
    // The bold formula returns "si", which gives negrita true; italic has no formula, so cursiva
    // keeps its default false.
    auto o = Objeto(H({{"cContent", "F"}, {"cFontSizeFormula", " S "}, {"cFontBoldFormula", "B"}}));
    ContextoGrabador ctx;
    ctx.hFormulas.Set(" S ", c.valor);
    ctx.hFormulas.Set("B", Value("si"));
    const Hash item = o->GenerarRenderizable(&ctx).AsHash();
    EXPECT_EQ(item.Get("tamano"), c.tamano) << Expr(c.valor);
    EXPECT_EQ(item.Get("negrita"), Value(true));
    EXPECT_EQ(item.Get("cursiva"), Value(false));
  }
  // Blank formulas leave the members as held.
  auto o = Objeto(H({{"nFontSize", "10"}, {"cFontSizeFormula", "  "}, {"lFontItalic", "yes"}}));
  ContextoGrabador ctx;
  const Hash item = o->GenerarRenderizable(&ctx).AsHash();
  EXPECT_EQ(item.Get("tamano"), Value("10"));
  EXPECT_EQ(item.Get("cursiva"), Value(true));
}

// Each formula gets its own name, so the evaluation log shows the exact order.
TEST(TZRBarcodeRender, EvaluationOrderAndFormulaStatus) {
  auto o = Objeto(H({{"cContent", "X"},
                     {"cColorFormula", "C1"},
                     {"cBackgroundColorFormula", "C2"},
                     {"cFontSizeFormula", "S"},
                     {"cFontBoldFormula", "B"},
                     {"cFontItalicFormula", "I"},
                     {"cFontUnderlineFormula", "U"},
                     {"cFontStrikeoutFormula", "K"}}));
  ContextoConEstado ctx;
  // The failing content formula still yields a value, and its message is registered in hErrores.
  ctx.hFormulas.Set("X", Value("[Variable no encontrada: X]"));
  ctx.hErrores.Set("X", Value("Variable no encontrada: X"));
  ctx.hFormulas.Set("C1", Value("#FF0000"));
  ctx.hFormulas.Set("C2", Value("Transparent"));
  const Hash item = o->GenerarRenderizable(&ctx).AsHash();
  std::vector<std::string> evaluaciones;
  // Only the evaluation calls are kept, dropping any other calls the recorder logged.
  for (const auto& l : ctx.aLlamadas)
    if (l.starts_with("Evaluar")) evaluaciones.push_back(l);
  // The content formula comes first through the status operation. Then come colour, background,
  // size, bold, italic, underline and strikeout, in that order, each through plain EvaluarFormula.
  const std::vector<std::string> esperado = {
      "EvaluarFormulaConEstado(\"X\")", "EvaluarFormula(\"C1\")", "EvaluarFormula(\"C2\")",
      "EvaluarFormula(\"S\")", "EvaluarFormula(\"B\")", "EvaluarFormula(\"I\")",
      "EvaluarFormula(\"U\")", "EvaluarFormula(\"K\")"};
  EXPECT_EQ(evaluaciones, esperado);
  // The status reply sets the flag and message on the item.
  EXPECT_EQ(item.Get("formulaError"), Value(true));
  EXPECT_EQ(item.Get("formulaErrorMessage"), Value("Variable no encontrada: X"));
  // The error value went to the builder like any other value.
  EXPECT_EQ(item.Get("error"), Value("EAN-13 debe contener 12 o 13 digitos."));
  // Colours are lowercased: "#FF0000" becomes "#ff0000" and "Transparent" becomes "transparent".
  EXPECT_EQ(item.Get("color"), Value("#ff0000"));
  EXPECT_EQ(item.Get("colorFondo"), Value("transparent"));
  // A failing formula adds no warning to the recorder; it is reported only through the item.
  EXPECT_TRUE(ctx.aAvisos.empty());
}

TEST(TZRBarcodeRender, HiddenObjectGivesNothingAndIsDiscarded) {
  auto o = Objeto(H({{"lVisible", false}}));
  ContextoGrabador ctx;
  // A hidden object gives nil, records one discard reason and makes no call, so visibility is
  // checked before any formula is evaluated.
  EXPECT_TRUE(o->GenerarRenderizable(&ctx).IsNil());
  EXPECT_EQ(ctx.aDescartes, std::vector<std::string>{"visible=false"});
  EXPECT_TRUE(ctx.aLlamadas.empty());
}

TEST(TZRBarcodePersistencia, OwnKeysFollowTheCommonOnes) {
  auto o = Objeto(H({{"cContent", Value(5)},
                     {"lShowText", "no"},
                     {"lFontBold", "si"},
                     {"nFontSize", "10,5"},
                     {"cFontSizeFormula", Value(14)},
                     {"cFontName", "Courier"}}));
  const Hash e = o->Save();
  const auto comunes = TObjectBase::ClavesComunes();
  // 17 own keys follow the common keys.
  ASSERT_EQ(e.Len(), comunes.size() + 17);
  // The common keys lead the saved hash, in the order ClavesComunes gives.
  for (std::size_t i = 0; i < comunes.size(); ++i) EXPECT_EQ(e.KeyAt(i), comunes[i]);
  std::string propias;
  for (std::size_t i = comunes.size(); i < e.Len(); ++i) propias += (propias.empty() ? "" : ",") + std::string(e.KeyAt(i));
  EXPECT_EQ(propias,
            "cContent,cBarcodeType,lShowText,lTrimSpaces,cColor,cColorFormula,cFontFamily,nFontSize,"
            "cFontSizeFormula,lFontBold,cFontBoldFormula,lFontItalic,cFontItalicFormula,lFontUnderline,"
            "cFontUnderlineFormula,lFontStrikeout,cFontStrikeoutFormula");
  // Values are kept or changed by kind: cContent keeps the number 5 and "no"/"si" become booleans.
  // The size text "10,5" stays as text, the numeric formula 14 becomes "14", and cFontName is
  // saved under cFontFamily.
  EXPECT_EQ(e.Get("cContent"), Value(5));
  EXPECT_EQ(e.Get("lShowText"), Value(false));
  EXPECT_EQ(e.Get("lFontBold"), Value(true));
  EXPECT_EQ(e.Get("nFontSize"), Value("10,5"));
  EXPECT_EQ(e.Get("cFontSizeFormula"), Value("14"));
  EXPECT_EQ(e.Get("cFontFamily"), Value("Courier"));
  EXPECT_EQ(e.Get("cType"), Value("TBarcode"));

  // "cFontFamily" wins over "cFontName"; absent font formulas become "".
  o->Load(H({{"cFontFamily", "Verdana"}, {"cFontName", "Courier"}}));
  EXPECT_EQ(o->cFontFamily, Value("Verdana"));
  EXPECT_EQ(o->cFontSizeFormula, Value(""));
  // The second entry has no lFontBold, so the value true from the first Load stays.
  EXPECT_EQ(o->lFontBold, Value(true));
  // By name, like every report object.
  EXPECT_TRUE(o->RespondsTo("cBarcodeType"));
  const Value arg[] = {Value("QR")};
  // Sending a member's name with one argument sets that member.
  o->Send("cBarcodeType", arg);
  EXPECT_EQ(o->cBarcodeType, Value("QR"));
}

// BARCODE in the content formula, through a real execution context, and the
// object built by a template document from its entry.
TEST(TZRBarcodeRender, FromATemplateEntryWithBarcodeInTheFormula) {
  // Installs BARCODE among the formula functions so the real context can evaluate the content
  // formula.
  TBarcodeUtil::InstalarEnFuncFormulas();
  auto doc = TDocument::New();
  // The document picks the class from cType and builds the object from the rest of the entry.
  const Value o = doc->CreateObjectFromData(
      H({{"cType", "TBarcode"}, {"cId", "b1"}, {"cContent", "BARCODE(\"12345\", \"CODE128\")"}}));
  ASSERT_TRUE(o.IsObject());
  auto* barcode = dynamic_cast<TZRBarcode*>(o.AsObject().get());
  ASSERT_NE(barcode, nullptr);
  EXPECT_EQ(barcode->oParent, doc.get());
  // The member type stays at its default EAN13 even though the formula asks for CODE128.
  EXPECT_EQ(barcode->cBarcodeType, Value("EAN13"));

  prueba::Entorno env;
  const Hash item = barcode->GenerarRenderizable(&env.Creado()).AsHash();
  // The descriptor from BARCODE passes through with its own CODE128 type, not the member's EAN13.
  EXPECT_EQ(item.Get("barcodeTipo"), Value("CODE128"));
  EXPECT_EQ(item.Get("texto"), Value("12345"));
  EXPECT_EQ(item.Get("bits"), Descriptor("12345", "CODE128").AsHash().Get("bits"));
  EXPECT_EQ(item.Get("id"), Value("b1"));
  EXPECT_EQ(item.Get("formulaError"), Value(false));

  // A failing formula is reported and its error value still goes to the builder.
  barcode->cContent = Value("NO_EXISTE");
  const Hash fallo = barcode->GenerarRenderizable(&env.Creado()).AsHash();
  EXPECT_EQ(fallo.Get("formulaError"), Value(true));
  // Only a non-empty message is required; its wording comes from the real context.
  EXPECT_NE(fallo.Get("formulaErrorMessage"), Value(""));
  // The failing formula's value is still encoded with the member's EAN-13 type, and that fails the
  // digit rule.
  EXPECT_EQ(fallo.Get("error"), Value("EAN-13 debe contener 12 o 13 digitos."));
}

}  // namespace
}  // namespace zr
