// The template's data variables and AskStrings as the facade finds them, the
// answers, and the validation of the sent data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Value.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using test::A;
using test::H;
using Peer = TZREngineTestPeer;

// A facade whose open job scanned the given template hash.
std::shared_ptr<TZREngine> JobSobre(const Value& hPlantilla) {
  // FacadeConJob gives a facade with a job already open, and AnalizarPlantilla then scans the
  // given hash, so the tests can read what the scan recorded for that hash alone.
  auto e = test::FacadeConJob();
  Peer::AnalizarPlantilla(*e, hPlantilla);
  return e;
}

// Wraps one formula as the cText of a single object: the smallest template whose text the scan
// reads.
Value Texto(std::string_view cFormula) { return H({{"aObjects", A({H({{"cText", Value(cFormula)}})})}}); }

// Each case gives the expected hash: the key is the upper-cased normal form and the value is the
// first spelling met. For "lineas.texto + LINEAS.TEXTO" the lower-case spelling is kept. Quoted
// text, the VAR., SUM., ZR. and NEXT. prefixes, a trailing dot and ".5" are not names. P.CAMPO is
// a name. In "3abc.d" the name starts at the letter, giving ABC.D. ".OR." and ".AND." split names
// only with a dot on both sides, so LINEAS.ORDEN stays whole.
TEST(TZREngineVariables, IdentifierScan) {
  struct Caso {
    std::string cFormula;
    Value hEsperado;  // normal form -> as written
  };
  const std::vector<Caso> aCasos = {
      {"LINEAS.TEXTO + cliente.nombre", H({{"LINEAS.TEXTO", "LINEAS.TEXTO"}, {"CLIENTE.NOMBRE", "cliente.nombre"}})},
      {"\"LINEAS.X\" + 'A.B' + \"sin cerrar A.C", H({})},
      {"VAR.Total + SUM.Importe + ZR.COLOR.RED + zr.Color.Blue + var.x", H({})},
      {"NEXT.CAMPO + P.CAMPO + sum(LINEAS.IMPORTE)", H({{"P.CAMPO", "P.CAMPO"}, {"LINEAS.IMPORTE", "LINEAS.IMPORTE"}})},
      {"IIF(cab.a, PAGE(), LINEAS.) + .5 + x1.5", H({{"CAB.A", "cab.a"}, {"X1.5", "x1.5"}})},
      {"_g.f1 + 3abc.d", H({{"_G.F1", "_g.f1"}, {"ABC.D", "abc.d"}})},
      {"lineas.texto + LINEAS.TEXTO", H({{"LINEAS.TEXTO", "lineas.texto"}})},
      {"LINEAS.ORDEN + LINEAS.ANDEN", H({{"LINEAS.ORDEN", "LINEAS.ORDEN"}, {"LINEAS.ANDEN", "LINEAS.ANDEN"}})},
      // Logical operators need no blanks: these are two names each.
      {"LINEAS.A.AND.LINEAS.B", H({{"LINEAS.A", "LINEAS.A"}, {"LINEAS.B", "LINEAS.B"}})},
      {"lineas.a.or.Cab.b .And. x.y", H({{"LINEAS.A", "lineas.a"}, {"CAB.B", "Cab.b"}, {"X.Y", "x.y"}})},
      {"a.b.c == 1", H({{"A.B.C", "a.b.c"}})},
      // UTF-8 letters are name characters, kept as written (only ASCII changes case).
      {"DATOS.A\xC3\x91O + datos.a\xC3\xb1o2 + \xC3\x91U.X+1",
       H({{"DATOS.A\xC3\x91O", "DATOS.A\xC3\x91O"}, {"DATOS.A\xC3\xb1O2", "datos.a\xC3\xb1o2"},
          {"\xC3\x91U.X", "\xC3\x91U.X"}})},
  };
  for (const Caso& k : aCasos) {
    // A fresh facade for each case, so names found in one formula never show up in the next.
    auto e = JobSobre(Texto(k.cFormula));
    EXPECT_EQ(Value(e->hVariablesUsadas), k.hEsperado) << k.cFormula;
  }
}

// The strings that are read are the user variable's formula, cText, cContent inside aRuns, the key
// " cConditionFormula " with its blanks, CSOURCE in upper case, cBreakExpression,
// cPageBreakCondition, cCondition and cFormula. cSuppressCondition, cExpression, cGroupExpression,
// values held in arrays, the number under xformula and the bare string in aObjects are not read.
TEST(TZREngineVariables, OnlyTextsDirectlyUnderFormulaKeysAreScanned) {
  const Value hPlantilla = H({
      {"cFormatVersion", "1.0"},
      {"hUserVars", H({{"Total", H({{"tipo", "numerico"}, {"formula", "CAB.E"}})}})},
      {"aObjects",
       A({H({{"cType", "TText"}, {"cText", "G.A"}, {"cSuppressCondition", "G.B"},
             {"aRuns", A({H({{"cExpression", "G.C"}, {"cContent", "G.D"}})})}}),
          H({{"cType", "TTable"}, {" cConditionFormula ", "G.F"}, {"CSOURCE", "G.G"}, {"cGroupExpression", "G.H"},
             {"aBreakExpressions", A({"G.I"})}, {"formula", A({"G.J"})}, {"cBreakExpression", "G.K"},
             {"cPageBreakCondition", "G.L"}, {"cCondition", "G.M"}, {"xformula", 5}, {"cFormula", "G.N"}}),
          "G.O"})},
  });
  auto e = JobSobre(hPlantilla);
  // GetVariablesUsadas returns the names as written, sorted by bytes, so the user variable's CAB.E
  // comes before every G. name.
  EXPECT_EQ(Value(e->GetVariablesUsadas()), A({"CAB.E", "G.A", "G.D", "G.F", "G.G", "G.K", "G.L", "G.M", "G.N"}));
}

TEST(TZREngineVariables, NormalFormOfANames) {
  struct Caso {
    Value x;
    std::string c;
  };
  // Blanks around the dot are dropped and the ASCII letters upper-cased, except that after a VAR.
  // or SUM. prefix the rest keeps its case ("var.Total" gives "VAR.Total"). A name with an empty
  // part, blanks only or nil gives "". A name without a dot, such as "solo", still gives "SOLO".
  const std::vector<Caso> aCasos = {
      {Value("lineas.Texto"), "LINEAS.TEXTO"}, {Value(" lineas . Texto "), "LINEAS.TEXTO"},
      {Value("var.Total"), "VAR.Total"},       {Value("Sum.Imp.x"), "SUM.Imp.x"},
      {Value("a.b.c"), "A.B.C"},               {Value("solo"), "SOLO"},
      {Value(".x"), ""},                       {Value("x."), ""},
      {Value("  "), ""},                       {Value(), ""},
  };
  for (const Caso& k : aCasos) EXPECT_EQ(Peer::NormalizarVariable(k.x), k.c) << test::Expr(k.x);
}

TEST(TZREngineVariables, UsedVariablesSortByBytesAndMissingOnesAreReported) {
  // Sorting uses the raw bytes of the written form, so upper-case letters and "_" come before
  // lower case: "B.A" < "LINEAS.TEXTO" < "_z.q" < "a.y".
  auto e = JobSobre(Texto("b.x + B.A + a.y + _z.q + LINEAS.TEXTO + cab.Fecha + lineas.importe"));
  EXPECT_EQ(Value(e->GetVariablesUsadas()),
            A({"B.A", "LINEAS.TEXTO", "_z.q", "a.y", "b.x", "cab.Fecha", "lineas.importe"}));
  // IsUsedVar normalizes its argument first, so case and blanks around the dot do not change the
  // answer.
  for (const Value& x : {Value("lineas.texto"), Value(" LINEAS . TEXTO "), Value("B.a")}) {
    EXPECT_TRUE(e->IsUsedVar(x)) << test::Expr(x);
  }
  // Empty text, a table with no field, a field the template never uses and a non-string are each
  // answered false.
  for (const Value& x : {Value(""), Value("LINEAS"), Value("LINEAS.OTRO"), Value(5)}) {
    EXPECT_FALSE(e->IsUsedVar(x)) << test::Expr(x);
  }

  // A name counts as sent through a detail schema, a header value, a detail row or a header value
  // at an index. Table and field names match without regard to ASCII case, so "CAB" with "fecha"
  // covers "cab.Fecha".
  e->SendDetalleSchema(Value("lineas"), H({{"Texto", ""}}));
  e->SendDataVar(Value("CAB"), H({{"fecha", Value(Date::FromYMD(2026, 1, 2))}}));
  e->SendDetalle(Value("b"), H({{"X", 1}, {"A", 2}}));
  // The indexed send at position 0 covers "a.y" just as a plain header send would.
  e->SendDataVarAt(Value(0), Value("a"), H({{"y", 1}}));
  // Only the two names never sent are left, in the same byte order as the used list.
  EXPECT_EQ(Value(e->GetVariablesFaltantes()), A({"_z.q", "lineas.importe"}));
  // The message puts each missing name on its own line, after a CRLF and "- ", spelled as in the
  // template.
  EXPECT_EQ(Value(e->ValidarDatos()),
            H({{"lOk", false},
               {"aVariablesFaltantes", A({"_z.q", "lineas.importe"})},
               {"cMensaje", "Faltan variables requeridas por la plantilla:\r\n- _z.q\r\n- lineas.importe"}}));

  // Sending the last two, with their table names in another case, empties the list and clears the
  // message.
  e->SendDetalle(Value("_Z"), H({{"Q", 1}}));
  e->SendDetalle(Value("Lineas"), H({{"IMPORTE", 1}}));
  EXPECT_EQ(Value(e->ValidarDatos()), H({{"lOk", true}, {"aVariablesFaltantes", A({})}, {"cMensaje", ""}}));
}

// A name with a UTF-8 letter is required, found among the sent data and
// printed; without it the message names it as written.
TEST(TZREngineVariables, NamesWithUtf8LettersAreRequiredAndFound) {
  const std::string cNombre = "DATOS.A\xC3\x91O";
  const Value hPlantilla = H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80},
                              {"nPaperHeight", 30},
                              {"aObjects", A({H({{"cType", "TText"}, {"cId", "t"}, {"cText", Value(cNombre)},
                                                 {"nWidth", 40}, {"nHeight", 5}})})}});
  // The test runs once without the value and once with it. The field bytes are sent exactly as the
  // template writes them, while the table name differs only in ASCII case.
  for (const bool lEnviar : {false, true}) {
    auto e = TZREngine::New();
    e->SetEncodingUTF8();
    // The template goes in as JSON text, the way a host gives it, and not as a scanned hash.
    e->SetPlantillaContent(Value(JsonWrite(hPlantilla)));
    e->OpenJob();
    if (lEnviar) e->SendDataVar(Value("Datos"), H({{"A\xC3\x91O", "2026"}}));
    const auto oDoc = e->RunEngine();
    // Without the value, RunEngine builds no document and leaves the missing-variable message in
    // cLastError.
    if (!lEnviar) {
      EXPECT_EQ(oDoc, nullptr);
      EXPECT_EQ(e->cLastError, "Faltan variables requeridas por la plantilla:\r\n- " + cNombre);
      continue;
    }
    ASSERT_NE(oDoc, nullptr) << e->cLastError;
    EXPECT_EQ(e->cLastError, "");
    // Page 1 holds the single text object, printed with the sent value in place of the name.
    const Array aObjetos = oDoc->GetPagina(Value(1)).Get("objetos").AsArray();
    ASSERT_EQ(aObjetos.Len(), 1u);
    EXPECT_EQ(aObjetos[0].AsHash().Get("texto"), Value("2026"));
    e->End();
  }
}

// Builds the expected descriptor with the eight fields each scanned ASKSTRING call carries.
Value Descriptor(std::string_view cKey, std::string_view cVariable, std::string_view cPrompt, bool lCada,
                 std::string_view cDefault, int nMax, std::string_view cFormula, const Value& aArgs) {
  return H({{"cKey", cKey}, {"cVariable", cVariable}, {"cPrompt", cPrompt}, {"lAskEveryRecord", lCada},
            {"cDefault", cDefault}, {"nMaxLength", nMax}, {"cFormula", cFormula}, {"aArguments", aArgs}});
}

// One call met in a user variable and in a text gives two descriptors. The user variable's is
// keyed "VAR.Cli" and names that variable. The text's is keyed by its prompt and has cVariable
// empty. .T. sets lAskEveryRecord, the third argument the default and the fourth the maximum
// length. cFormula holds the call alone, not the whole formula.
TEST(TZREngineAskStrings, DescriptorsFromTextsAndUserVariables) {
  const std::string cLlamada = "ASKSTRING(\"Cliente\", .T., \"ACME\", 20)";
  const Value aArgs = A({"\"Cliente\"", ".T.", "\"ACME\"", "20"});
  auto e = JobSobre(H({
      {"hUserVars", H({{"Cli", H({{"formula", Value("UPPER(" + cLlamada + ")")}})}})},
      {"aObjects", A({H({{"cText", Value("'Cliente: ' + " + cLlamada)}})})},
  }));
  EXPECT_EQ(Value(e->GetAskStrings()),
            H({{"VAR.Cli", Descriptor("VAR.Cli", "VAR.Cli", "Cliente", true, "ACME", 20, cLlamada, aArgs)},
               {"Cliente", Descriptor("Cliente", "", "Cliente", true, "ACME", 20, cLlamada, aArgs)}}));
  EXPECT_TRUE(e->HasAskStrings());
  // The host gets a copy.
  e->GetAskStrings().Clear();
  // Clearing the returned hash left both of the facade's own entries in place.
  EXPECT_EQ(e->hAskStrings.Len(), 2u);
}

// ASKSTRINGS, a bare ASKSTRING, a call inside quotes and an unclosed call are not counted, while
// "askstring$ (" with blanks is. A prompt that is empty, or "[x]", gives numbered keys
// AskString_1, AskString_2 in order. A numeric default becomes text ("2", "2.5"). The length is
// cut to a whole number (7.9 gives 7), and -5 or a text "9" gives 0. A non-logical second argument
// leaves lAskEveryRecord false. UPPER("n") is evaluated to the prompt "N". The escaped quote in
// 'it\'s' does not end the quoted text early.
TEST(TZREngineAskStrings, CallsFoundAndArgumentsEvaluated) {
  struct Caso {
    std::string cFormula;
    Value hEsperado;
  };
  const std::vector<Caso> aCasos = {
      {"ASKSTRINGS(\"x\") + ASKSTRING + 'ASKSTRING(\"y\")' + ASKSTRING(\"z\"", H({})},
      {"askstring$ ( \"P\" )",
       H({{"P", Descriptor("P", "", "P", false, "", 0, "askstring$ ( \"P\" )", A({"\"P\""}))}})},
      {"ASKSTRING() + AskString(\"\", .F.)",
       H({{"AskString_1", Descriptor("AskString_1", "", "", false, "", 0, "ASKSTRING()", A({}))},
          {"AskString_2",
           Descriptor("AskString_2", "", "", false, "", 0, "AskString(\"\", .F.)", A({"\"\"", ".F."}))}})},
      {"ASKSTRING(\"a)b\", 1, 2, -5)",
       H({{"a)b", Descriptor("a)b", "", "a)b", false, "2", 0, "ASKSTRING(\"a)b\", 1, 2, -5)",
                             A({"\"a)b\"", "1", "2", "-5"}))}})},
      {"'it\\'s' + ASKSTRING(\"[x]\", \"S\", 2.5, 7.9)",
       H({{"AskString_1", Descriptor("AskString_1", "", "", false, "2.5", 7,
                                     "ASKSTRING(\"[x]\", \"S\", 2.5, 7.9)", A({"\"[x]\"", "\"S\"", "2.5", "7.9"}))}})},
      {"ASKSTRING(UPPER(\"n\"), , , \"9\")",
       H({{"N", Descriptor("N", "", "N", false, "", 0, "ASKSTRING(UPPER(\"n\"), , , \"9\")",
                           A({"UPPER(\"n\")", "", "", "\"9\""}))}})},
  };
  for (const Caso& k : aCasos) {
    auto e = JobSobre(Texto(k.cFormula));
    EXPECT_EQ(Value(e->GetAskStrings()), k.hEsperado) << k.cFormula;
  }
}

// SepararArgumentos splits only at commas outside parentheses and outside single or double quotes,
// where a backslash escapes a quote. Each piece is trimmed. Blank text gives no arguments, and a
// trailing comma gives a last empty one.
TEST(TZREngineAskStrings, ArgumentSplit) {
  struct Caso {
    std::string cTexto;
    Value aEsperado;
  };
  const std::vector<Caso> aCasos = {
      {"", A({})},
      {"   ", A({})},
      {"a,", A({"a", ""})},
      {" a , f(b,c) , 'x,y' ", A({"a", "f(b,c)", "'x,y'"})},
      {"\"a\\\",b\", c", A({"\"a\\\",b\"", "c"})},
  };
  for (const Caso& k : aCasos) EXPECT_EQ(Value(Peer::SepararArgumentos(k.cTexto)), k.aEsperado) << k.cTexto;
}

TEST(TZREngineAskStrings, AnswersAreStoredUnderThePrompt) {
  auto e = JobSobre(H({{"hUserVars", H({{"Cli", H({{"formula", "ASKSTRING(\"Cliente\")"}})}})}}));
  // An answer given under the descriptor key "VAR.Cli" is stored under its prompt, "Cliente".
  e->SetAskStringValue(Value("VAR.Cli"), Value("ACME"));
  // A key that names no descriptor is trimmed and used as is. A blank key is ignored.
  e->SetAskStringValue(Value(" Otra "), Value(5));
  e->SetAskStringValue(Value("  "), Value("nada"));
  // A non-hash given to the bulk setter changes nothing.
  e->SetAskStringValues(Value("no es hash"));
  EXPECT_EQ(e->hOpcionesRuntime.Get("hAskStringValues"), H({{"Cliente", "ACME"}, {"Otra", 5}}));
  // The bulk setter merges: "VAR.Cli" again maps to "Cliente" and overwrites it, the new key is
  // added and the date value is kept.
  e->SetAskStringValues(H({{"VAR.Cli", "B"}, {"Fecha", Value(Date::FromYMD(2026, 1, 2))}}));
  EXPECT_EQ(e->hOpcionesRuntime.Get("hAskStringValues"),
            H({{"Cliente", "B"}, {"Otra", 5}, {"Fecha", Value(Date::FromYMD(2026, 1, 2))}}));
  // Answers survive a new job; a new template source forgets the descriptors.
  e->OpenJob();
  EXPECT_EQ(e->hOpcionesRuntime.Get("hAskStringValues").AsHash().Len(), 3u);
  // A new template source resets the scan flag and empties the descriptors, while the stored
  // answers stay.
  e->SetPlantillaContent(Value("{}"));
  EXPECT_FALSE(e->lAskStringsAnalizados);
  EXPECT_TRUE(e->hAskStrings.Empty());
}

}  // namespace
}  // namespace zr
