// Formatted texts: run definitions kept as loaded, runs evaluated per
// composition, the 58-key item.
#include "engine/texts/TFormattedText.h"

#include <gtest/gtest.h>

#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoEspia;
using prueba::Entorno;
using test::A;
using test::H;

TEST(TFormattedTextPersistencia, TheEntryArrayIsKeptAndSavedItself) {
  const Value runs = A({H({{"cExpression", Value("\"a\"")}, {"lBold", Value(true)}})});
  auto t = TFormattedText::New();
  EXPECT_EQ(t->cName, Value("Texto formateado"));
  t->Load(H({{"cType", Value("TText")}, {"aRichTextRuns", runs}, {"cText", Value("\"a\"")}}));
  EXPECT_EQ(t->cType, Value("TFormattedText"));
  EXPECT_TRUE(t->aRichTextRuns.AsArray().SameAs(runs.AsArray()));
  const Hash e = t->Save();
  EXPECT_EQ(e.Len(), 46u + 34u + 1u);
  EXPECT_EQ(e.KeyAt(2), "cType");
  EXPECT_EQ(e.Get("cType"), Value("TFormattedText"));
  EXPECT_EQ(e.KeyAt(80), "aRichTextRuns");
  EXPECT_TRUE(e.Get("aRichTextRuns").AsArray().SameAs(runs.AsArray()));

  // Missing or malformed definitions give a new empty array.
  for (const Value& entrada : {H({}), H({{"aRichTextRuns", Value("texto")}}), H({{"ARICHTEXTRUNS", runs}})}) {
    t->Load(entrada);
    EXPECT_TRUE(t->aRichTextRuns.AsArray().Empty()) << test::Expr(entrada);
  }

  // End leaves the array a document may still hold untouched.
  t->Load(H({{"aRichTextRuns", runs}}));
  t->End();
  EXPECT_EQ(runs.AsArray().Len(), 1u);
  EXPECT_TRUE(t->aRichTextRuns.AsArray().Empty());
  EXPECT_FALSE(t->aRichTextRuns.AsArray().SameAs(runs.AsArray()));
}

TEST(TFormattedTextRender, RunsAreEvaluatedInOrderSkippingNonHashes) {
  Entorno e;
  TContextoEjecucion& ctx = e.Creado();
  const Value definiciones = A({
      H({{"lBold", Value(true)}, {"cText", Value("viejo")}, {"cExpression", Value("\"Ho\"")},
         {"hEstilo", H({{"c", Value("#ff0000")}})}}),
      Value(5),
      Value("texto"),
      H({{"cExpression", Value("1 + 2")}, {"nSize", Value(9)}}),
      H({{"nSize", Value(10)}}),
      H({{"cExpression", Value(7)}}),
      H({{"cExpression", Value("NADA")}}),
  });
  auto t = TFormattedText::New();
  t->Load(H({{"cText", Value("\"Hola\"")}, {"aRichTextRuns", definiciones}}));
  const Hash item = t->GenerarRenderizable(&ctx).AsHash();
  ASSERT_EQ(item.Len(), 58u);
  EXPECT_EQ(item.KeyAt(1), "tipo");
  EXPECT_EQ(item.Get("tipo"), Value("texto_formateado"));
  EXPECT_EQ(item.KeyAt(57), "runs");
  EXPECT_EQ(item.Get("texto"), Value("Hola"));
  EXPECT_EQ(item.Get("formulaError"), Value(false));  // run failures raise no flag

  const Value esperado = A({
      H({{"lBold", Value(true)}, {"cText", Value("Ho")}, {"cExpression", Value("\"Ho\"")},
         {"hEstilo", H({{"c", Value("#ff0000")}})}}),
      H({{"cExpression", Value("1 + 2")}, {"nSize", Value(9)}, {"cText", Value("3")}}),
      H({{"nSize", Value(10)}, {"cText", Value("")}}),
      H({{"cExpression", Value(7)}, {"cText", Value("7")}}),
      H({{"cExpression", Value("NADA")}, {"cText", Value("[Variable no encontrada: NADA]")}}),
  });
  EXPECT_EQ(item.Get("runs"), esperado);
  // Runs are clones: the definitions keep their values, nested hashes included.
  const Hash& primera = definiciones.AsArray()[0].AsHash();
  EXPECT_EQ(primera.Get("cText"), Value("viejo"));
  EXPECT_FALSE(item.Get("runs").AsArray()[0].AsHash().Get("hEstilo").AsHash().SameAs(
      primera.Get("hEstilo").AsHash()));
}

TEST(TFormattedTextRender, NoDefinitionsGiveAnEmptyRunList) {
  Entorno e;
  auto t = TFormattedText::New();
  t->Load(H({{"aRichTextRuns", Value("texto")}}));
  const Hash item = t->GenerarRenderizable(&e.Creado()).AsHash();
  ASSERT_TRUE(item.Get("runs").IsArray());
  EXPECT_TRUE(item.Get("runs").AsArray().Empty());
}

TEST(TFormattedTextRender, AnInvisibleTextEvaluatesNoRun) {
  Entorno e;
  ContextoEspia espia(&e.Creado());
  auto t = TFormattedText::New();
  t->Load(H({{"lVisible", Value(false)}, {"aRichTextRuns", A({H({{"cExpression", Value("CUENTA()")}})})}}));
  EXPECT_TRUE(t->GenerarRenderizable(&espia).IsNil());
  EXPECT_EQ(espia.Cuenta("EvaluarFormula"), 0);
  EXPECT_EQ(e.oLibreria->nCuenta, 0);
}

}  // namespace
}  // namespace zr
