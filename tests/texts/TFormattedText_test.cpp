// Formatted texts: run definitions kept as loaded, runs evaluated per
// composition, the 58-key item.
#include "engine/texts/TFormattedText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using prueba::ContextoEspia;
using prueba::Entorno;
using test::A;
using test::H;

// Load keeps the definition array it is given rather than a copy: SameAs checks that both values
// share one array. cType is set to TFormattedText even when the entry says TText.
TEST(TFormattedTextPersistencia, TheEntryArrayIsKeptAndSavedItself) {
  const Value runs = A({H({{"cExpression", Value("\"a\"")}, {"lBold", Value(true)}})});
  auto t = TFormattedText::New();
  EXPECT_EQ(t->cName, Value("Texto formateado"));
  t->Load(H({{"cType", Value("TText")}, {"aRichTextRuns", runs}, {"cText", Value("\"a\"")}}));
  EXPECT_EQ(t->cType, Value("TFormattedText"));
  EXPECT_TRUE(t->aRichTextRuns.AsArray().SameAs(runs.AsArray()));
  const Hash e = t->Save();
  // The saved entry has 46 + 34 + 1 = 81 keys. With cType at index 2, the last index is 80, and
  // that is where aRichTextRuns is written.
  EXPECT_EQ(e.Len(), 46u + 34u + 1u);
  EXPECT_EQ(e.KeyAt(2), "cType");
  EXPECT_EQ(e.Get("cType"), Value("TFormattedText"));
  EXPECT_EQ(e.KeyAt(80), "aRichTextRuns");
  // Save writes the member's own array, so the document entry and the object still share one
  // array.
  EXPECT_TRUE(e.Get("aRichTextRuns").AsArray().SameAs(runs.AsArray()));

  // Missing or malformed definitions give a new empty array.
  for (const Value& entrada : {H({}), H({{"aRichTextRuns", Value("texto")}}), H({{"ARICHTEXTRUNS", runs}})}) {
    // The three entries are an empty hash, a text value under the right key, and the right value
    // under an upper-case key. Each one leaves a new empty array, so this key is matched only with
    // its exact case and only when it holds an array.
    t->Load(entrada);
    EXPECT_TRUE(t->aRichTextRuns.AsArray().Empty()) << test::Expr(entrada);
  }

  // End leaves the array a document may still hold untouched.
  t->Load(H({{"aRichTextRuns", runs}}));
  // End gives the member a new empty array instead of emptying the shared one. The next checks
  // show the loaded array still holds its single run.
  t->End();
  EXPECT_EQ(runs.AsArray().Len(), 1u);
  EXPECT_TRUE(t->aRichTextRuns.AsArray().Empty());
  EXPECT_FALSE(t->aRichTextRuns.AsArray().SameAs(runs.AsArray()));
}

// Definitions that are not hashes (5 and "texto") are dropped. Each hash is cloned and gets cText
// from its cExpression: no expression gives "", the number 7 gives "7", and an unknown name gives
// the not-found text.
TEST(TFormattedTextRender, RunsAreEvaluatedInOrderSkippingNonHashes) {
  Entorno e;
  // Entorno builds the engine pieces, and Creado returns the execution context that the render
  // reads from.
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
  // cText is itself a formula, here a quoted literal, so the evaluated "texto" is Hola without
  // quotes.
  t->Load(H({{"cText", Value("\"Hola\"")}, {"aRichTextRuns", definiciones}}));
  const Hash item = t->GenerarRenderizable(&ctx).AsHash();
  // The item has 58 keys, with "tipo" at index 1 and "runs" last at index 57.
  ASSERT_EQ(item.Len(), 58u);
  EXPECT_EQ(item.KeyAt(1), "tipo");
  EXPECT_EQ(item.Get("tipo"), Value("texto_formateado"));
  EXPECT_EQ(item.KeyAt(57), "runs");
  EXPECT_EQ(item.Get("texto"), Value("Hola"));
  EXPECT_EQ(item.Get("formulaError"), Value(false));  // run failures raise no flag

  // Seven definitions give five runs. A run that already had cText gets the evaluated value in
  // place ("viejo" becomes "Ho"), and a run without cText gets it appended after its own keys.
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
  // The evaluated value was written to the clone only, so the loaded definition still holds
  // "viejo".
  EXPECT_EQ(primera.Get("cText"), Value("viejo"));
  // The nested hEstilo hash is a different hash in the run, so the clone is deep.
  EXPECT_FALSE(item.Get("runs").AsArray()[0].AsHash().Get("hEstilo").AsHash().SameAs(
      primera.Get("hEstilo").AsHash()));
}

// A text where the array belongs still yields an empty "runs" array, not nil.
TEST(TFormattedTextRender, NoDefinitionsGiveAnEmptyRunList) {
  Entorno e;
  auto t = TFormattedText::New();
  t->Load(H({{"aRichTextRuns", Value("texto")}}));
  const Hash item = t->GenerarRenderizable(&e.Creado()).AsHash();
  ASSERT_TRUE(item.Get("runs").IsArray());
  EXPECT_TRUE(item.Get("runs").AsArray().Empty());
}

// With lVisible false the render returns nil before any run is looked at.
TEST(TFormattedTextRender, AnInvisibleTextEvaluatesNoRun) {
  Entorno e;
  ContextoEspia espia(&e.Creado());
  auto t = TFormattedText::New();
  t->Load(H({{"lVisible", Value(false)}, {"aRichTextRuns", A({H({{"cExpression", Value("CUENTA()")}})})}}));
  EXPECT_TRUE(t->GenerarRenderizable(&espia).IsNil());
  // The spy wraps the real context and counts calls by method name. It sees no formula evaluation.
  EXPECT_EQ(espia.Cuenta("EvaluarFormula"), 0);
  // The library counter staying at 0 shows that CUENTA() was never run.
  EXPECT_EQ(e.oLibreria->nCuenta, 0);
}

// A text literal of the formula language holding s.
std::string Literal(std::string_view s) {
  std::string c = "'";
  for (char ch : s) {
    if (ch == '\n') c += "\\n";
    else if (ch == '\r') c += "\\r";
    else if (ch == '\t') c += "\\t";
    else if (ch == '\\') c += "\\\\";
    else if (ch == '\'') c += "''";
    else c += ch;
  }
  return c + "'";
}

// Runs evaluated to spell the evaluated text still spell "texto" once the
// text drops its blank lines or its outer blanks: they drop the same bytes,
// each kept byte staying with its run, whole characters and line breaks
// included (CR LF and CR read as the break they are).
TEST(TFormattedTextRender, RunsDropWhatTheTextDrops) {
  struct Caso {
    const char* nombre;
    bool lConservar;
    bool lRecortar;
    std::vector<std::string> aRuns;
    std::string cTexto;
    std::vector<std::string> aEsperado;
  };
  // Trace of the CR LF case: the runs "ab\r" and "\n\r\ncd\r\n" join to "ab\r\n\r\ncd\r\n". That
  // text reads as ab, a blank line, cd and a trailing break, so the result is "ab\ncd". The first
  // run keeps "ab" and the break that its CR started, written as "\n", and the second run keeps
  // "cd".
  const Caso casos[] = {
      {"a blank line", false, false, {"ab\n \n", "cd"}, "ab\ncd", {"ab\n", "cd"}},
      {"a TAB alone", false, false, {"\t"}, "", {""}},
      {"CR LF, one split between runs", false, false, {"ab\r", "\n\r\ncd\r\n"}, "ab\ncd", {"ab\n", "cd"}},
      {"lone CRs", false, false, {"a\r\rb", "\r"}, "a\nb", {"a\nb", ""}},
      {"a character the runs split", false, false, {"ab\n\n\xE6", "\x97\xA5x"}, "ab\n\xE6\x97\xA5x",
       {"ab\n\xE6\x97\xA5", "x"}},
      {"a break of its own run", false, false, {"a", "\n\n", "b"}, "a\nb", {"a", "\n", "b"}},
      {"blanks trimmed", true, true, {"  a", "b  "}, "ab", {"a", "b"}},
      {"trimmed, then blank lines", false, true, {" \n x\n\n", "y  "}, "x\ny", {"x\n", "y"}},
      {"kept as evaluated", true, false, {"a\r\n", "\n"}, "a\r\n\n", {"a\r\n", "\n"}},
  };
  // A fresh Entorno for each case, so no state carries over between cases.
  for (const Caso& c : casos) {
    Entorno e;
    Array aDefiniciones;
    std::string cUnido;
    // nTag numbers each definition so that each expected run can be matched to its source. cUnido
    // joins the runs so the whole text spells exactly what the runs spell.
    for (std::size_t i = 0; i < c.aRuns.size(); ++i) {
      aDefiniciones.Add(H({{"cExpression", Value(Literal(c.aRuns[i]))}, {"nTag", Value(static_cast<int>(i))}}));
      cUnido += c.aRuns[i];
    }
    auto t = TFormattedText::New();
    // Flags: lConservar keeps empty paragraphs, and lRecortar trims the outer blanks before blank
    // lines are dropped.
    t->Load(H({{"cText", Value(Literal(cUnido))},
               {"lKeepEmptyParagraphs", Value(c.lConservar)},
               {"lTrimSpaces", Value(c.lRecortar)},
               {"aRichTextRuns", Value(aDefiniciones)}}));
    const Hash item = t->GenerarRenderizable(&e.Creado()).AsHash();
    EXPECT_EQ(item.Get("texto"), Value(c.cTexto)) << c.nombre;
    Array aEsperado;
    // Each expected run is its definition's keys in order, followed by the appended cText holding
    // what is left of that run.
    for (std::size_t i = 0; i < c.aEsperado.size(); ++i) {
      aEsperado.Add(H({{"cExpression", Value(Literal(c.aRuns[i]))},
                       {"nTag", Value(static_cast<int>(i))},
                       {"cText", Value(c.aEsperado[i])}}));
    }
    EXPECT_EQ(item.Get("runs"), Value(aEsperado)) << c.nombre;
  }
}

}  // namespace
}  // namespace zr
