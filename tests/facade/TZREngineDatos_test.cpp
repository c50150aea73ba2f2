// Input data through the facade: conversion and folding, field definitions,
// widening of detail rows, the header row and the change log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Value.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using test::A;
using test::FromHex;
using test::H;
using Peer = TZREngineTestPeer;

// Each line: Windows-1252 bytes, their UTF-8 form per iconv, that form with
// the accented vowels folded (gen_fixtures.py beside the file).
TEST(TZREngineInput, Windows1252NamesAndValuesMatchIconv) {
  // Each fixture row holds three hex columns: the Windows-1252 bytes, iconv's UTF-8 form, and that
  // form folded. The emptiness check keeps the loop below from passing with nothing to compare.
  const auto aLineas = test::ReadTsv("facade/cp1252_input.tsv");
  ASSERT_FALSE(aLineas.empty());
  auto e = test::FacadeConJob();
  // Both hashes use the raw Windows-1252 bytes as key and as value, so field names and values both
  // go through conversion.
  Hash hDetalle, hCabecera;
  for (const auto& l : aLineas) {
    ASSERT_EQ(l.size(), 3u);
    hDetalle.Set(FromHex(l[0]), Value(FromHex(l[0])));
    hCabecera.Set(FromHex(l[0]), Value(FromHex(l[0])));
  }
  // One detail row, one header, then a change sent at record 0. That change becomes the first log
  // entry read below.
  e->SendDetalle(Value("lineas"), Value(hDetalle));
  e->SendDataVar(Value("cab"), Value(hCabecera));
  e->SendDataVarAt(Value(0), Value("cab"), Value(hCabecera));
  // There is one field definition per fixture row, so this count fails if two fixture names fold
  // to the same field.
  ASSERT_EQ(e->aStructLine.Len(), aLineas.size());
  const Array aFila = e->aRegLine[0].AsArray();
  const Array aCab = e->aRegVar[0].AsArray();
  const Hash hCambios = e->aDataVarChanges[0].AsHash().Get("hVariables").AsHash();
  for (std::size_t i = 0; i < aLineas.size(); ++i) {
    const std::string cNombre = FromHex(aLineas[i][2]);
    const Value xUtf8(FromHex(aLineas[i][1]));
    // Definitions carry the folded name (column 2), while the stored row, header and log values
    // keep the unfolded UTF-8 form (column 1).
    EXPECT_EQ(e->aStructLine[i].AsHash().Get("nombre"), Value(cNombre)) << aLineas[i][0];
    EXPECT_EQ(aFila[i], xUtf8) << aLineas[i][0];
    EXPECT_EQ(e->aStructVar[i].AsHash().Get("nombre"), Value(cNombre)) << aLineas[i][0];
    EXPECT_EQ(aCab[i], xUtf8) << aLineas[i][0];
    // The log key joins the upper-case group and the folded field name.
    EXPECT_EQ(hCambios.Get("CAB." + cNombre), xUtf8) << aLineas[i][0];
  }
}

// A Windows-1252 job: the AskString key and answer and the group name are
// converted as field names and values are (iconv's UTF-8 forms from the
// fixture), so the answer is found and printed and the group is found.
TEST(TZREngineInput, Windows1252AskStringsAndGroupsMatchIconv) {
  // If any of the three literals below were missing from the fixture, indexing this map would
  // yield an empty string; the assertion that follows guards against that.
  std::map<std::string, std::string> hUtf8;  // Windows-1252 bytes -> iconv's UTF-8
  for (const auto& l : test::ReadTsv("facade/cp1252_input.tsv")) hUtf8[FromHex(l[0])] = FromHex(l[1]);
  const std::string cPrompt = "Direcci\xF3n";
  const std::string cRespuesta = "M\xE1laga";
  const std::string cGrupo = "A\xF1o";
  ASSERT_TRUE(hUtf8.count(cPrompt) && hUtf8.count(cRespuesta) && hUtf8.count(cGrupo));

  // The template is UTF-8 text: it names the prompt and the group as iconv writes them.
  const auto texto = [](std::string_view cId, const std::string& cFormula, int nTop) {
    // Builds a 40 by 5 text object at the given top whose text is the formula.
    return Value(H({{"cType", "TText"}, {"cId", cId}, {"cText", Value(cFormula)}, {"nTop", nTop},
                    {"nWidth", 40}, {"nHeight", 5}}));
  };
  const Value hPlantilla =
      H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 30},
         {"aObjects", A({texto("pregunta", "ASKSTRING(\"" + hUtf8[cPrompt] + "\", .F., \"-\")", 0),
                         texto("grupo", hUtf8[cGrupo] + ".X", 10)})}});
  auto e = TZREngine::New();
  // The encoding is set before the job opens and before any data is sent, so the key, answer and
  // group that follow are read as Windows-1252.
  e->SetEncodingWIN();
  e->SetPlantillaContent(Value(JsonWrite(hPlantilla)));
  e->OpenJob();
  // Key and answer are passed as raw Windows-1252; the check below sees both stored in iconv's
  // UTF-8 form.
  e->SetAskStringValue(Value(cPrompt), Value(cRespuesta));
  e->SendDataVar(Value(cGrupo), H({{"X", "1"}}));

  EXPECT_EQ(e->hOpcionesRuntime.Get("hAskStringValues"), H({{hUtf8[cPrompt], Value(hUtf8[cRespuesta])}}));
  // Only the ASCII letters of the group name are upper-cased; the two-byte letter stays as
  // converted.
  EXPECT_EQ(e->aStructVar[0].AsHash().Get("grupo"), Value("A\xC3\xB1O"));
  const auto oDoc = e->RunEngine();
  ASSERT_NE(oDoc, nullptr) << e->cLastError;
  std::map<std::string, Value> hTextos;
  // Maps each page-1 object id to its printed text.
  for (const Value& x : oDoc->GetPagina(Value(1)).Get("objetos").AsArray()) {
    hTextos[x.AsHash().Get("id").AsText()] = x.AsHash().Get("texto");
  }
  EXPECT_EQ(hTextos["pregunta"], Value(hUtf8[cRespuesta]));
  // The group's field X was sent as "1" above, so the formula prints it.
  EXPECT_EQ(hTextos["grupo"], Value("1"));

  // A break set by the host names its group in the same encoding.
  e->SendDetalle(Value(cGrupo), H({{"CLIENTE", "A"}}));
  // The break names the group in raw Windows-1252. It only matches the detail group if both names
  // were converted the same way, and cMode shows the logical-document path ran.
  e->SetLogicalDocumentBreak(Value(cGrupo), Value("CLIENTE"));
  EXPECT_NE(e->RunEngine(), nullptr) << e->cLastError;
  EXPECT_EQ(e->GetPerformanceDiagnostics().Get("cMode"), Value("logical-documents"));
  e->End();
}

TEST(TZREngineInput, Utf8InputIsFoldedButNotConverted) {
  // With this job, values come back byte for byte; only the names are folded.
  auto e = test::FacadeConJob(true);
  // Número and Numero fold to one field: the later value, the first position.
  e->SendDetalle(Value("lineas"), H({{"N\xC3\xBAmero", 1}, {"A\xC3\xB1o", "A\xC3\xB1o"}, {"Numero", 2},
                                     {"Descripci\xC3\xB3n", "Descripci\xC3\xB3n"}, {"raw", "\xF1"}}));
  // Five keys give four fields because two names fold together.
  ASSERT_EQ(e->aStructLine.Len(), 4u);
  const std::vector<std::string> aNombres = {"Numero", "A\xC3\xB1o", "Descripcion", "raw"};
  for (std::size_t i = 0; i < aNombres.size(); ++i) {
    EXPECT_EQ(e->aStructLine[i].AsHash().Get("nombre"), Value(aNombres[i]));
  }
  // The merged field keeps the first position and the later value 2. The lone byte "\xF1" is
  // stored as sent.
  EXPECT_EQ(e->aRegLine[0], A({2, "A\xC3\xB1o", "Descripci\xC3\xB3n", "\xF1"}));
  // Index keys are GROUP.NAME upper-cased, 1-based and in arrival order.
  EXPECT_EQ(Value(e->hStructLineIndex),
            H({{"LINEAS.NUMERO", 1}, {"LINEAS.A\xC3\xB1O", 2}, {"LINEAS.DESCRIPCION", 3}, {"LINEAS.RAW", 4}}));
}

TEST(TZREngineInput, NestedTextsAreNotConverted) {
  auto e = test::FacadeConJob();
  e->SendDetalle(Value("lineas"), H({{"Lista", A({"\xF1"})}, {"Texto", "\xF1"}}));
  // Only a top-level text is converted: the text inside the array keeps its single byte, while the
  // plain field becomes two bytes.
  EXPECT_EQ(e->aRegLine[0], A({A({"\xF1"}), "\xC3\xB1"}));
}

TEST(TZREngineInput, FieldDefinitionsComeFromTheFirstValue) {
  struct Caso {
    Value xValor;
    Value hEsperado;
  };
  // A timestamp at the start of the day: a julian day with no time part.
  const Value hTs(Timestamp{Date::FromYMD(2026, 9, 7).julian, 0});
  const std::vector<Caso> aCasos = {
      {Value::Num(12.5, 2), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "numerico"}, {"longitud", 5},
                               {"decimales", 1}})},
      {Value(3), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "numerico"}, {"longitud", 1}, {"decimales", 0}})},
      {Value::Num(-1234.125, 3), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "numerico"}, {"longitud", 9},
                                    {"decimales", 3}})},
      {Value::Num(7.0, 2), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "numerico"}, {"longitud", 4},
                              {"decimales", 0}})},
      {Value(true), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "logico"}, {"longitud", 1}})},
      {Value(false), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "logico"}, {"longitud", 1}})},
      {Value(), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "texto"}})},
      {Value("A\xC3\xB1o"), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "texto"}, {"longitud", 4}})},
      {Value(""), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "texto"}, {"longitud", 0}})},
      {Value(Date::FromYMD(2026, 9, 7)), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "fecha"}, {"longitud", 8}})},
      {Value(Date()), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "fecha"}, {"longitud", 8}})},
      {hTs, H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "texto"}, {"longitud", 21}})},
      {A({1, 2}), H({{"grupo", "G"}, {"nombre", "c"}, {"tipo", "texto"}, {"longitud", 0}})},
  };
  // The group " g " becomes "G". Decimals come from the value's own fraction, not the declared
  // count: 7.0 declared with 2 gives 0 and 12.5 gives 1. A text's length counts bytes, so the
  // four-byte name gives 4. Dates, even empty, are 8 long. A timestamp is text of length 21, an
  // array is text of length 0, and null is text with no length.
  for (const Caso& k : aCasos) {
    EXPECT_EQ(Value(Peer::EstructuraCampo(" g ", "c", k.xValor)), k.hEsperado) << test::Expr(k.xValor);
  }
}

TEST(TZREngineInput, HeaderFieldsShareOneSlotWhateverTheirCase) {
  auto e = test::FacadeConJob();
  // " cab " normalises to "CAB", and the empty and blank field names are dropped.
  e->SendDataVar(Value(" cab "), H({{"Total", 1}, {"", 5}, {"  ", 6}}));
  // " TOTAL " matches Total after trimming and case folding. The first definition (numerico)
  // stays, but the slot takes "dos".
  e->SendDataVar(Value("CAB"), H({{" TOTAL ", "dos"}, {"Fecha", Value(Date::FromYMD(2026, 1, 2))}}));
  // A blank group, and a payload that is not a hash, add no fields.
  e->SendDataVar(Value("   "), H({{"Otro", 1}}));
  e->SendDataVar(Value("cab"), A({1}));
  ASSERT_EQ(e->aStructVar.Len(), 2u);
  EXPECT_EQ(e->aStructVar[0],
            H({{"grupo", "CAB"}, {"nombre", "Total"}, {"tipo", "numerico"}, {"longitud", 1}, {"decimales", 0}}));
  EXPECT_EQ(e->aStructVar[1].AsHash().Get("nombre"), Value("Fecha"));
  // The header is a single row with one slot per field.
  EXPECT_EQ(Value(e->aRegVar), A({A({"dos", Value(Date::FromYMD(2026, 1, 2))})}));
  EXPECT_EQ(Value(e->hStructVarIndex), H({{"CAB.TOTAL", 1}, {"CAB.FECHA", 2}}));
}

TEST(TZREngineInput, NewDetailFieldsWidenEarlierRows) {
  auto e = test::FacadeConJob();
  e->SendDetalle(Value("a"), H({{"X", 1}, {"Y", "y"}}));
  e->SendDetalle(Value("b"), H({{"Z", true}}));
  e->SendDetalle(Value("a"), H({{"Y", "y2"}}));
  e->SendDetalle(Value("a"), H({{"", 9}}));
  // Every row ends up as wide as all detail fields known so far. The hash whose only name is empty
  // still adds a row, with every slot null.
  EXPECT_EQ(Value(e->aRegLine), A({A({1, "y", Value()}), A({Value(), Value(), true}), A({Value(), "y2", Value()}),
                                   A({Value(), Value(), Value()})}));
  // Detail fields are indexed across groups in arrival order: A.X, A.Y, then B.Z.
  EXPECT_EQ(Value(e->hStructLineIndex), H({{"A.X", 1}, {"A.Y", 2}, {"B.Z", 3}}));
  EXPECT_EQ(e->aStructLine[2].AsHash().Get("grupo"), Value("B"));

  // A schema registers fields without adding a row; earlier rows widen.
  e->SendDetalleSchema(Value("c"), H({{"Importe", Value::Num(0.0, 2)}, {"X", "otro"}}));
  EXPECT_EQ(e->aRegLine.Len(), 4u);
  EXPECT_EQ(e->aRegLine[0], A({1, "y", Value(), Value(), Value()}));
  EXPECT_EQ(e->aStructLine[3].AsHash().Get("tipo"), Value("numerico"));
  // Definitions never change once made.
  e->SendDetalle(Value("a"), H({{"X", "texto"}}));
  // A.X stays numerico even though a text value is now sent to it; the value is still stored in
  // its slot.
  EXPECT_EQ(e->aStructLine[0].AsHash().Get("tipo"), Value("numerico"));
  EXPECT_EQ(e->aRegLine[4], A({"texto", Value(), Value(), Value(), Value()}));

  auto s = test::FacadeConJob();
  s->SendDetalleSchema(Value("lineas"), H({{"Texto", ""}}));
  // A job given only a schema has a definition but no rows.
  EXPECT_TRUE(s->aRegLine.Empty());
  EXPECT_EQ(s->aStructLine.Len(), 1u);
}

TEST(TZREngineInput, ChangesFromADetailRecordOnAreLogged) {
  auto e = test::FacadeConJob();
  e->SendDataVar(Value("cab"), H({{"Cliente", "A"}}));
  // Holds the same log array, so the SameAs checks below can prove the log is never replaced until
  // release.
  const Array aLog = e->aDataVarChanges;
  struct Caso {
    Value nIndice;
    std::int64_t nEsperado;
  };
  // A position past every record never applies: it is held at the largest
  // whole number, never turned into the first record.
  const double nInf = std::numeric_limits<double>::infinity();
  // Worked positions: 5 stays 5; -3, the text "7", null and 0.5 give 0; 2.9 truncates to 2;
  // infinity, 1e300 and NaN give INT64_MAX; minus infinity gives 0.
  const std::vector<Caso> aCasos = {{Value(5), 5},  {Value(-3), 0},   {Value("7"), 0},
                                    {Value(), 0},   {Value::Num(2.9, 1), 2}, {Value::Num(0.5, 1), 0},
                                    {Value::Num(nInf, 0), INT64_MAX}, {Value::Num(1e300, 0), INT64_MAX},
                                    {Value::Num(std::nan(""), 0), INT64_MAX}, {Value::Num(-nInf, 0), 0}};
  // Each call adds one log entry.
  for (const Caso& k : aCasos) e->SendDataVarAt(k.nIndice, Value("cab"), H({{"Cliente", "B"}}));
  // An empty field name and an empty group add no entry, which the count check below confirms.
  e->SendDataVarAt(Value(3), Value("cab"), H({{"", "x"}}));
  e->SendDataVarAt(Value(3), Value(""), H({{"Cliente", "x"}}));

  ASSERT_EQ(e->aDataVarChanges.Len(), aCasos.size());
  for (std::size_t i = 0; i < aCasos.size(); ++i) {
    // The log key upper-cases the group but keeps the field name as sent.
    EXPECT_EQ(e->aDataVarChanges[i], H({{"nIndiceDetalle", Value(aCasos[i].nEsperado)},
                                        {"hVariables", H({{"CAB.Cliente", "B"}})}}));
  }
  // A known field keeps its header value; the log is the same array all
  // along, shared with the persistent options.
  EXPECT_EQ(Value(e->aRegVar), A({A({"A"})}));
  EXPECT_TRUE(e->aDataVarChanges.SameAs(aLog));
  EXPECT_TRUE(e->hOpcionesRuntime.Get("aDataVarChangesRuntime").AsArray().SameAs(aLog));

  // A new field enters the header with the value sent.
  e->SendDataVarAt(Value(1), Value("cab"), H({{"Serie", "S1"}, {"cliente", "C"}}));
  EXPECT_EQ(Value(e->aRegVar), A({A({"A", "S1"})}));
  EXPECT_EQ(e->aDataVarChanges[aCasos.size()].AsHash().Get("hVariables"),
            H({{"CAB.Serie", "S1"}, {"CAB.cliente", "C"}}));

  // Release swaps in a new empty log and points the runtime option at it. The header keeps one row
  // with no values.
  e->ReleaseInputData();
  EXPECT_TRUE(e->aDataVarChanges.Empty());
  EXPECT_FALSE(e->aDataVarChanges.SameAs(aLog));
  EXPECT_TRUE(e->hOpcionesRuntime.Get("aDataVarChangesRuntime").AsArray().SameAs(e->aDataVarChanges));
  EXPECT_EQ(Value(e->aRegVar), A({A({})}));
}

TEST(TZREngineInput, DiagnosticsCountDetailRecordsWhileOn) {
  auto e = test::FacadeConJob();
  e->SendDetalle(Value("lineas"), H({{"A", 1}}));
  // Diagnostics are turned on after the first record, so that record is not counted.
  e->SetInputDiagnostics(Value(true));
  for (int i = 0; i < 12; ++i) e->SendDetalle(Value("lineas"), H({{"A", i}, {"B", "b"}, {"\xC1rea", 1}}));
  e->SendDetalleSchema(Value("lineas"), H({{"C", 1}}));
  e->SendDataVar(Value("cab"), H({{"C", 1}}));
  Hash h = e->GetInputDiagnostics();
  // 12 records of 3 values each make 36. The schema and header calls add nothing.
  EXPECT_EQ(h.Get("nRecords"), Value(12));
  EXPECT_EQ(h.Get("nValues"), Value(36));
  EXPECT_GE(h.Get("nNormalizeMs").Num(), 0.0);
  EXPECT_GE(h.Get("nAccumulateMs").Num(), 0.0);
  // GetInputDiagnostics hands back a copy, so changing it leaves the engine's counts alone.
  h.Set("nRecords", 99);  // a copy
  EXPECT_EQ(e->GetInputDiagnostics().Get("nRecords"), Value(12));

  // The number 1 is not taken as true: diagnostics go off and the counts read zero afterwards.
  e->SetInputDiagnostics(Value(1));
  e->SendDetalle(Value("lineas"), H({{"A", 1}}));
  EXPECT_FALSE(e->lInputDiagnostics);
  EXPECT_EQ(e->GetInputDiagnostics().Get("nRecords"), Value(0));
}

}  // namespace
}  // namespace zr
