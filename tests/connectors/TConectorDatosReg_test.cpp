// Tests of the record-fed data connector: field definitions, the runtime data
// map built from sent rows, detail records, the variable map, caches and the
// line cursor.
#include "engine/connectors/TConectorDatosReg.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "engine/values/TextForms.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

namespace {

using test::A;
using test::Expr;
using test::H;

// Create must return the object itself, which lets calls be chained.
std::shared_ptr<TConectorDatosReg> Nuevo() {
  auto o = TConectorDatosReg::New();
  EXPECT_EQ(o->Create(), o.get());
  return o;
}

TEST(TConectorDatosRegTest, StartsWithTheEmptyRuntimeDataMapInKeyOrder) {
  auto o = Nuevo();
  // Expr prints an empty hash as "{=>}" and an empty array as "{}". So the two data maps start as
  // hashes, the four structure and row lists as arrays, in exactly this key order.
  EXPECT_EQ(Expr(Value(o->GetData())),
            R"({"DataVar"=>{=>}, "DetalleVar"=>{=>}, "_StructVar"=>{}, "_RegVar"=>{}, )"
            R"("_StructLine"=>{}, "_RegLine"=>{}})");
  EXPECT_EQ(o->cRuta, "");
  // The default line group is "LINEAS", while header fields without a group fall into "DATOS", as
  // later tests show.
  EXPECT_EQ(o->cGrupoLineActual, "LINEAS");
  // Both caches stay nil until first asked for.
  EXPECT_TRUE(o->hVariablesCache.IsNil());
  EXPECT_TRUE(o->aRegistrosDetalleCache.IsNil());
  // With no records the cursor is already at the end and the current line is empty.
  EXPECT_TRUE(o->EofLine());
  EXPECT_EQ(o->GetCurrentLine().Len(), 0u);

  // Its data arrive only through the sends: Create reads no file.
  o->SetRuta(std::string(ZR_TEST_DATA_DIR) + "/connector/datos_eof.json");
  o->Create();
  EXPECT_EQ(o->GetData().Get("DataVar").AsHash().Len(), 0u);
  EXPECT_EQ(o->GetRegistrosDetalle().Len(), 0u);
}

// One field definition in, its normalised form out ("" = dropped).
TEST(TConectorDatosRegTest, NormalisesFieldDefinitions) {
  struct Caso {
    const char* cNombre;
    Value hDef;
    std::string cEsperado;
  };
  const std::string kNil = R"("longitud"=>NIL, "decimales"=>NIL})";
  // Each key has aliases: nombre/name/campo/cName, grupo/group/tabla/alias, tipo/type/cType,
  // longitud/length/nLength and decimales/decimals/nDecimals. The first alias present wins even
  // when its value is empty or nil. A dotted name splits at its first dot, and the part before it
  // overrides any group key.
  const Caso aCasos[] = {
      {"dotted name splits at the first dot", H({{"name", "Cliente.Nombre"}, {"type", "C"}}),
       R"({"nombre"=>"Nombre", "grupo"=>"Cliente", "tipo"=>"texto", )" + kNil},
      {"aliases of every key",
       H({{"campo", "TOTAL"}, {"tabla", "FACT"}, {"type", "N"}, {"length", 10}, {"decimals", 2}}),
       R"({"nombre"=>"TOTAL", "grupo"=>"FACT", "tipo"=>"numerico", "longitud"=>10, "decimales"=>2})"},
      {"last aliases", H({{"cName", "X"}, {"alias", "AL"}, {"cType", "L"}, {"nLength", 1},
                          {"nDecimals", 0}}),
       R"({"nombre"=>"X", "grupo"=>"AL", "tipo"=>"logico", "longitud"=>1, "decimales"=>0})"},
      {"dot splits once", H({{"nombre", "A.B.C"}}),
       R"({"nombre"=>"B.C", "grupo"=>"A", "tipo"=>"texto", )" + kNil},
      {"name and group are trimmed", H({{"nombre", "  A  "}, {"grupo", " G "}}),
       R"({"nombre"=>"A", "grupo"=>"G", "tipo"=>"texto", )" + kNil},
      {"empty group falls back to the default", H({{"nombre", "A"}, {"grupo", ""}}),
       R"({"nombre"=>"A", "grupo"=>"LINEAS", "tipo"=>"texto", )" + kNil},
      {"an empty group still beats a later alias",
       H({{"nombre", "A"}, {"grupo", ""}, {"group", "G"}}),
       R"({"nombre"=>"A", "grupo"=>"LINEAS", "tipo"=>"texto", )" + kNil},
      {"nil group falls back to the default", H({{"nombre", "A"}, {"grupo", Value()}}),
       R"({"nombre"=>"A", "grupo"=>"LINEAS", "tipo"=>"texto", )" + kNil},
      {"group of blanks stays empty", H({{"nombre", "A"}, {"grupo", "   "}}),
       R"({"nombre"=>"A", "grupo"=>"", "tipo"=>"texto", )" + kNil},
      {"name beginning with a dot has no group", H({{"nombre", ".A"}, {"grupo", "G"}}),
       R"({"nombre"=>"A", "grupo"=>"", "tipo"=>"texto", )" + kNil},
      {"empty type and nil sizes still beat later aliases",
       H({{"nombre", "A"}, {"tipo", ""}, {"type", "N"}, {"longitud", Value()}, {"length", 3},
          {"decimales", Value()}, {"decimals", 2}}),
       R"({"nombre"=>"A", "grupo"=>"LINEAS", "tipo"=>"texto", )" + kNil},
      {"number as name", H({{"nombre", 12}}),
       R"({"nombre"=>"12", "grupo"=>"LINEAS", "tipo"=>"texto", )" + kNil},
      {"empty name beats a later alias", H({{"nombre", ""}, {"name", "X"}}), ""},
      {"name of blanks is dropped", H({{"nombre", "   "}}), ""},
      {"name ending in a dot is dropped", H({{"nombre", "G."}}), ""},
      {"no name at all is dropped", H({{"type", "N"}}), ""},
      {"not a hash is dropped", Value("A"), ""},
  };
  // Every definition goes through SendDataLine with no rows; _StructLine keeps the normalised ones
  // and leaves out the dropped ones.
  for (const Caso& c : aCasos) {
    auto o = Nuevo();
    o->SendDataLine(A({c.hDef}), A({}));
    const Array aStruct = o->GetData().Get("_StructLine").AsArray();
    if (c.cEsperado.empty()) {
      EXPECT_EQ(aStruct.Len(), 0u) << c.cNombre;
    } else {
      ASSERT_EQ(aStruct.Len(), 1u) << c.cNombre;
      EXPECT_EQ(Expr(aStruct[0]), c.cEsperado) << c.cNombre;
    }
  }
}

TEST(TConectorDatosRegTest, NormalisesTypeNames) {
  // Type names are matched after trimming, ignoring case, against six canonical types. Empty,
  // blank or nil names give "texto". Unknown names are kept trimmed and lowercased, so " X Y "
  // becomes "x y".
  const std::pair<Value, const char*> aCasos[] = {
      {"c", "texto"},          {"Char", "texto"},       {"CHARACTER", "texto"},
      {"string", "texto"},     {"texto", "texto"},      {"N", "numerico"},
      {"num", "numerico"},     {"Number", "numerico"},  {"numeric", "numerico"},
      {"numerico", "numerico"}, {" decimal ", "numerico"}, {"d", "fecha"},
      {"Date", "fecha"},       {"fecha", "fecha"},      {"l", "logico"},
      {"logical", "logico"},   {"bool", "logico"},      {"Boolean", "logico"},
      {"logico", "logico"},    {"M", "memo"},           {"memo", "memo"},
      {"i", "imagen"},         {"image", "imagen"},     {"Imagen", "imagen"},
      {"", "texto"},           {"   ", "texto"},        {Value(), "texto"},
      {"Moneda", "moneda"},    {" X Y ", "x y"},
  };
  for (const auto& [xTipo, cTipo] : aCasos) {
    auto o = Nuevo();
    // Sent through SendDataVar with one row so the header structure holds the normalised type.
    o->SendDataVar(A({H({{"nombre", "A"}, {"tipo", xTipo}})}), A({A({1})}));
    EXPECT_EQ(HGet(o->GetData().Get("_StructVar").AsArray()[0], "tipo"), Value(cTipo))
        << Expr(xTipo);
  }
}

TEST(TConectorDatosRegTest, SendDataVarBuildsTypedHeaderValuesFromTheFirstRow) {
  // EMPRESA and TOTAL have no group and land in "DATOS"; the dotted name lands in group "CLI".
  const Value aStruct = A({H({{"nombre", "EMPRESA"}}), H({{"nombre", "TOTAL"}, {"tipo", "N"}}),
                           H({{"name", "CLI.NOMBRE"}})});
  struct Caso {
    const char* cNombre;
    Value aFilas;
    std::string cDataVar;
  };
  // Values come from the first row only, by position. Missing positions, a non-array row list or a
  // non-array first row all give nil values, never an error.
  const Caso aCasos[] = {
      {"only the first row counts", A({A({"ACME", 5, "Ana"}), A({"X", 6, "Y"})}),
       R"({"DATOS"=>{"EMPRESA"=>{"tipo"=>"texto", "valor"=>"ACME"}, )"
       R"("TOTAL"=>{"tipo"=>"numerico", "valor"=>5}}, "CLI"=>{"NOMBRE"=>{"tipo"=>"texto", "valor"=>"Ana"}}})"},
      {"a short row gives nil values", A({A({"ACME"})}),
       R"({"DATOS"=>{"EMPRESA"=>{"tipo"=>"texto", "valor"=>"ACME"}, )"
       R"("TOTAL"=>{"tipo"=>"numerico", "valor"=>NIL}}, "CLI"=>{"NOMBRE"=>{"tipo"=>"texto", "valor"=>NIL}}})"},
      {"rows that are no array", Value("ACME"),
       R"({"DATOS"=>{"EMPRESA"=>{"tipo"=>"texto", "valor"=>NIL}, )"
       R"("TOTAL"=>{"tipo"=>"numerico", "valor"=>NIL}}, "CLI"=>{"NOMBRE"=>{"tipo"=>"texto", "valor"=>NIL}}})"},
      {"a first row that is no array", A({"ACME", A({"X", 1, "Y"})}),
       R"({"DATOS"=>{"EMPRESA"=>{"tipo"=>"texto", "valor"=>NIL}, )"
       R"("TOTAL"=>{"tipo"=>"numerico", "valor"=>NIL}}, "CLI"=>{"NOMBRE"=>{"tipo"=>"texto", "valor"=>NIL}}})"},
  };
  for (const Caso& c : aCasos) {
    auto o = Nuevo();
    o->SendDataVar(aStruct, c.aFilas);
    EXPECT_EQ(Expr(o->GetData().Get("DataVar")), c.cDataVar) << c.cNombre;
    // The structure keeps all three definitions whatever the rows are.
    EXPECT_EQ(o->GetData().Get("_StructVar").AsArray().Len(), 3u) << c.cNombre;
    if (c.aFilas.IsArray()) {
      // An array of rows is held as the same array, not copied; anything else leaves _RegVar
      // empty.
      EXPECT_TRUE(o->GetData().Get("_RegVar").AsArray().SameAs(c.aFilas.AsArray())) << c.cNombre;
    } else {
      EXPECT_EQ(Expr(o->GetData().Get("_RegVar")), "{}") << c.cNombre;
    }
  }
}

TEST(TConectorDatosRegTest, SendDataVarKeepsBlankGroupsOutOfTheValuesAndMergesRepeats) {
  auto o = Nuevo();
  // B's group is blanks only, so B stays in the structure but gets no value. "DATOS.A" repeats A,
  // whose group defaults to DATOS.
  o->SendDataVar(A({H({{"nombre", "A"}}), H({{"nombre", "B"}, {"grupo", "  "}}),
                    H({{"nombre", "C"}}), H({{"name", "DATOS.A"}})}),
                 A({A({1, 2, 3, 4})}));
  // The repeated field keeps its first position with the later value.
  EXPECT_EQ(Expr(o->GetData().Get("DataVar")),
            R"({"DATOS"=>{"A"=>{"tipo"=>"texto", "valor"=>4}, "C"=>{"tipo"=>"texto", "valor"=>3}}})");
  EXPECT_EQ(o->GetData().Get("_StructVar").AsArray().Len(), 4u);
  // Variable keys are "group.name"; B has none.
  EXPECT_EQ(Expr(Value(o->GetVariables())), R"({"DATOS.A"=>4, "DATOS.C"=>3})");
}

// The exact "DetalleVar" shape, the records and the row count for sent rows.
TEST(TConectorDatosRegTest, SendDataLineKeepsTheRowsOfEveryGroupAligned) {
  // Fields X and Z belong to A and Y to B, so each row is split across two groups.
  const Value aStruct =
      A({H({{"nombre", "X"}, {"grupo", "A"}}), H({{"nombre", "Y"}, {"grupo", "B"}, {"tipo", "N"}}),
         H({{"nombre", "Z"}, {"grupo", "A"}})});
  struct Caso {
    const char* cNombre;
    Value aFilas;
    std::string cDetalle;
    std::string cRegistros;
    std::int64_t nTotal;
  };
  const std::string kX1 = R"("X"=>{"tipo"=>"texto", "valor"=>"x1"})";
  const std::string kZ1 = R"("Z"=>{"tipo"=>"texto", "valor"=>"z1"})";
  const std::string kY1 = R"({"Y"=>{"tipo"=>"numerico", "valor"=>1}})";
  // Each group maps to one row hash per sent row. Records list all of A's rows, then all of B's. A
  // non-array row adds an empty hash to every group so positions stay aligned. The total counts
  // every sent row, yet no group appears when no row is an array.
  const Caso aCasos[] = {
      {"two rows: records of A, then of B", A({A({"x1", 1, "z1"}), A({"x2", 2, "z2"})}),
       "{\"A\"=>{{" + kX1 + ", " + kZ1 +
           R"(}, {"X"=>{"tipo"=>"texto", "valor"=>"x2"}, "Z"=>{"tipo"=>"texto", "valor"=>"z2"}}}, )"
           R"("B"=>{)" + kY1 + R"(, {"Y"=>{"tipo"=>"numerico", "valor"=>2}}}})",
       R"({{"A.X"=>"x1", "A.Z"=>"z1"}, {"A.X"=>"x2", "A.Z"=>"z2"}, {"B.Y"=>1}, {"B.Y"=>2}})", 2},
      {"a row that is no array leaves an empty row hash", A({A({"x1", 1, "z1"}), "texto", A({"x3", 3})}),
       "{\"A\"=>{{" + kX1 + ", " + kZ1 +
           R"(}, {=>}, {"X"=>{"tipo"=>"texto", "valor"=>"x3"}, "Z"=>{"tipo"=>"texto", "valor"=>NIL}}}, )"
           R"("B"=>{)" + kY1 + R"(, {=>}, {"Y"=>{"tipo"=>"numerico", "valor"=>3}}}})",
       R"({{"A.X"=>"x1", "A.Z"=>"z1"}, {=>}, {"A.X"=>"x3", "A.Z"=>NIL}, {"B.Y"=>1}, {=>}, {"B.Y"=>3}})",
       3},
      {"leading and trailing rows that are no array", A({7, A({"x1", 1, "z1"}), Value()}),
       "{\"A\"=>{{=>}, {" + kX1 + ", " + kZ1 + R"(}}, "B"=>{{=>}, )" + kY1 + "}}",
       R"({{=>}, {"A.X"=>"x1", "A.Z"=>"z1"}, {=>}, {"B.Y"=>1}})", 3},
      {"rows that are no array", Value("x"), "{=>}", "{}", 0},
      {"no row is an array", A({1, "x"}), "{=>}", "{}", 2},
  };
  for (const Caso& c : aCasos) {
    auto o = Nuevo();
    o->SendDataLine(aStruct, c.aFilas);
    EXPECT_EQ(Expr(o->GetData().Get("DetalleVar")), c.cDetalle) << c.cNombre;
    EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())), c.cRegistros) << c.cNombre;
    EXPECT_EQ(o->GetTotalLine(), c.nTotal) << c.cNombre;
    // The current line group is A, the group of the first field that has one.
    EXPECT_EQ(o->cGrupoLineActual, "A") << c.cNombre;
  }
}

TEST(TConectorDatosRegTest, SendDataLineMergesAFieldNamedTwiceAtItsFirstPosition) {
  auto o = Nuevo();
  // X is defined twice in the default group. The second row is short, so every value after its
  // first is nil.
  o->SendDataLine(A({H({{"nombre", "X"}}), H({{"nombre", "X"}, {"tipo", "N"}}),
                     H({{"nombre", "OTRO.Z"}}), H({{"nombre", "Y"}})}),
                  A({A({1, 2, 3, 4}), A({5})}));
  // The later definition writes last, type included, even when its value is
  // missing from a short row.
  EXPECT_EQ(Expr(o->GetData().Get("DetalleVar")),
            R"({"LINEAS"=>{{"X"=>{"tipo"=>"numerico", "valor"=>2}, "Y"=>{"tipo"=>"texto", "valor"=>4}}, )"
            R"({"X"=>{"tipo"=>"numerico", "valor"=>NIL}, "Y"=>{"tipo"=>"texto", "valor"=>NIL}}}, )"
            R"("OTRO"=>{{"Z"=>{"tipo"=>"texto", "valor"=>3}}, {"Z"=>{"tipo"=>"texto", "valor"=>NIL}}}})");
  EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())),
            R"({{"LINEAS.X"=>2, "LINEAS.Y"=>4}, {"LINEAS.X"=>NIL, "LINEAS.Y"=>NIL}, )"
            R"({"OTRO.Z"=>3}, {"OTRO.Z"=>NIL}})");
}

// Rows reach callers through GetData and may be changed there: each record
// follows the fields of its own row.
TEST(TConectorDatosRegTest, RecordsFollowRowsChangedThroughTheDataMap) {
  auto o = Nuevo();
  o->SendDataLine(A({H({{"nombre", "X"}}), H({{"nombre", "Y"}})}),
                  A({A({1, 2}), A({3, 4}), A({5, 6}), A({7, 8})}));
  // Hashes taken from the data map share their tables with it, as the expected records show: edits
  // here reach the records.
  const Array aFilas = o->GetData().Get("DetalleVar").AsHash().Get("LINEAS").AsArray();
  Hash hFila1 = aFilas[1].AsHash();
  hFila1.Set("EXTRA", "e");
  Hash hFila2 = aFilas[2].AsHash();
  // Deleting and re-adding X moves it to the end, so that record lists LINEAS.Y before LINEAS.X.
  hFila2.Del("X");
  hFila2.Set("X", "ultimo");
  EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())),
            R"({{"LINEAS.X"=>1, "LINEAS.Y"=>2}, )"
            R"({"LINEAS.X"=>3, "LINEAS.Y"=>4, "LINEAS.EXTRA"=>"e"}, )"
            R"({"LINEAS.Y"=>6, "LINEAS.X"=>"ultimo"}, {"LINEAS.X"=>7, "LINEAS.Y"=>8}})");
}

TEST(TConectorDatosRegTest, SendDataLineSkipsFieldsWithoutGroupAndPicksTheCurrentGroup) {
  auto o = Nuevo();
  // ".TEXTO" has an empty group, so it yields no record but still counts in _StructLine.
  o->SendDataLine(A({H({{"nombre", ".TEXTO"}}), H({{"nombre", "TEXTO"}})}), A({A({"a", "b"})}));
  EXPECT_EQ(o->cGrupoLineActual, "LINEAS");
  EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())), R"({{"LINEAS.TEXTO"=>"b"}})");
  EXPECT_EQ(o->GetData().Get("_StructLine").AsArray().Len(), 2u);

  // A new send replaces the lines; the current group becomes "Cab", and GetLineValue resolves a
  // bare name in that group.
  o->SendDataLine(A({H({{"nombre", "Cab.Texto"}})}), A({A({"c"})}));
  EXPECT_EQ(o->cGrupoLineActual, "Cab");
  EXPECT_EQ(o->GetLineValue("Texto"), Value("c"));

  // With no fields, the current group falls back to "LINEAS".
  o->SendDataLine(A({}), A({}));
  EXPECT_EQ(o->cGrupoLineActual, "LINEAS");
}

TEST(TConectorDatosRegTest, VariableMapIsTheHeaderWithTheFirstRecordOverIt) {
  auto o = Nuevo();
  // TEXTO is given the header group "LINEAS", so the first detail record overwrites its "cabecera"
  // value in place and appends LINEAS.NUEVO.
  o->SendDataVar(A({H({{"nombre", "EMPRESA"}}), H({{"nombre", "TEXTO"}, {"grupo", "LINEAS"}}),
                    H({{"nombre", "FIN"}})}),
                 A({A({"ACME", "cabecera", 9})}));
  o->SendDataLine(A({H({{"nombre", "TEXTO"}}), H({{"nombre", "NUEVO"}})}),
                  A({A({"uno", 1}), A({"dos", 2})}));
  EXPECT_EQ(Expr(Value(o->GetVariables())),
            R"({"DATOS.EMPRESA"=>"ACME", "DATOS.FIN"=>9, "LINEAS.TEXTO"=>"uno", "LINEAS.NUEVO"=>1})");
}

// The variable map takes the first record whether or not the record list
// has been built before it.
TEST(TConectorDatosRegTest, VariableMapTakesTheFirstRecordOfTheList) {
  // Groups run A, B, A, so the first record is A's record of the first row, and B.Y never reaches
  // the variable map.
  const Value aStruct = A({H({{"nombre", "A.X"}}), H({{"nombre", "B.Y"}}), H({{"nombre", "A.Z"}})});
  // A non-array first row gives an empty first record, an empty row gives nil values, and no rows
  // leave only the header.
  const std::pair<Value, const char*> aCasos[] = {
      {A({A({1, 2, 3}), A({4, 5, 6})}), R"({"DATOS.E"=>"e", "A.X"=>1, "A.Z"=>3})"},
      {A({"no row", A({1, 2, 3})}), R"({"DATOS.E"=>"e"})"},
      {A({A({})}), R"({"DATOS.E"=>"e", "A.X"=>NIL, "A.Z"=>NIL})"},
      {A({}), R"({"DATOS.E"=>"e"})"},
  };
  for (const auto& [aFilas, cVariables] : aCasos) {
    // Building the record list first must not change the variable map.
    for (const bool lListaAntes : {false, true}) {
      auto o = Nuevo();
      o->SendDataVar(A({H({{"nombre", "E"}})}), A({A({"e"})}));
      o->SendDataLine(aStruct, aFilas);
      if (lListaAntes) o->GetRegistrosDetalle();
      EXPECT_EQ(Expr(Value(o->GetVariables())), cVariables) << Expr(aFilas) << lListaAntes;
    }
  }
}

TEST(TConectorDatosRegTest, CachesLiveUntilTheDataTheyDependOnChange) {
  auto o = Nuevo();
  const Value aStructLine = A({H({{"nombre", "TEXTO"}})});
  o->SendDataVar(A({H({{"nombre", "EMPRESA"}})}), A({A({"ACME"})}));
  o->SendDataLine(aStructLine, A({A({"uno"}), A({"dos"})}));

  const Hash hData = o->GetData();
  // GetData returns the connector's own map, not a copy.
  EXPECT_TRUE(hData.SameAs(o->hDatos));
  const Hash hVars = o->GetVariables();
  const Array aRegs = o->GetRegistrosDetalle();
  // Repeated gets return the cached tables themselves.
  EXPECT_TRUE(hVars.SameAs(o->GetVariables()));
  EXPECT_TRUE(aRegs.SameAs(o->GetRegistrosDetalle()));
  EXPECT_TRUE(hVars.SameAs(o->hVariablesCache.AsHash()));

  // Header variables drop the variable map only; the cursor stays.
  o->NextLine();
  o->SendDataVar(A({H({{"nombre", "EMPRESA"}})}), A({A({"OTRA"})}));
  const Hash hVars2 = o->GetVariables();
  EXPECT_FALSE(hVars2.SameAs(hVars));
  // A new variable map is built rather than the old one changed, so a caller's earlier map keeps
  // "ACME".
  EXPECT_EQ(hVars.Get("DATOS.EMPRESA"), Value("ACME"));  // a holder's map is untouched
  EXPECT_EQ(hVars2.Get("DATOS.EMPRESA"), Value("OTRA"));
  // The record cache survives header changes.
  EXPECT_TRUE(aRegs.SameAs(o->GetRegistrosDetalle()));
  EXPECT_EQ(o->nIndiceLineActual, 1);
  EXPECT_TRUE(hData.SameAs(o->GetData()));

  // Detail lines drop both and rewind the cursor; tables a caller holds stay
  // as they were.
  const Value xDetalle = o->GetData().Get("DetalleVar");
  const std::string cDetalle = Expr(xDetalle);
  o->SendDataLine(aStructLine, A({A({"tres"})}));
  // New detail rows install new tables; the table a caller took earlier prints as before.
  EXPECT_EQ(Expr(xDetalle), cDetalle);
  // Sending lines rewinds the cursor to the first record.
  EXPECT_EQ(o->nIndiceLineActual, 0);
  EXPECT_FALSE(o->GetRegistrosDetalle().SameAs(aRegs));
  EXPECT_EQ(Expr(Value(aRegs)), R"({{"LINEAS.TEXTO"=>"uno"}, {"LINEAS.TEXTO"=>"dos"}})");
  EXPECT_FALSE(o->GetVariables().SameAs(hVars2));
  EXPECT_EQ(o->GetVariables().Get("LINEAS.TEXTO"), Value("tres"));
  // The data map itself remains the same object through every send.
  EXPECT_TRUE(hData.SameAs(o->GetData()));

  // End clears both caches, and later gets give empty tables.
  o->End();
  EXPECT_TRUE(o->hVariablesCache.IsNil());
  EXPECT_TRUE(o->aRegistrosDetalleCache.IsNil());
  EXPECT_EQ(o->GetVariables().Len(), 0u);
  EXPECT_EQ(o->GetRegistrosDetalle().Len(), 0u);
}

TEST(TConectorDatosRegTest, EndEmptiesTheDataAndRestoresTheLineGroup) {
  auto o = Nuevo();
  o->SendDataVar(A({H({{"nombre", "A"}})}), A({A({1})}));
  o->SendDataLine(A({H({{"nombre", "G.X"}})}), A({A({1}), A({2})}));
  o->NextLine();
  o->End();
  // After End the data match a fresh connector's, and the group, cursor and total are reset.
  EXPECT_EQ(Expr(Value(o->GetData())),
            R"({"DataVar"=>{=>}, "DetalleVar"=>{=>}, "_StructVar"=>{}, "_RegVar"=>{}, )"
            R"("_StructLine"=>{}, "_RegLine"=>{}})");
  EXPECT_EQ(o->cGrupoLineActual, "LINEAS");
  EXPECT_EQ(o->nIndiceLineActual, 0);
  EXPECT_EQ(o->GetTotalLine(), 0);
}

TEST(TConectorDatosRegTest, LineCursorWalksTheRecords) {
  auto o = Nuevo();
  // Two rows over two groups give four records: two LINEAS records, then two OTRA records.
  o->SendDataLine(A({H({{"nombre", "TEXTO"}}), H({{"nombre", "OTRA.N"}})}),
                  A({A({"uno", 1}), A({"dos", 2})}));
  ASSERT_EQ(o->GetTotalLine(), 2);
  o->ResetLine();
  EXPECT_EQ(Expr(Value(o->GetCurrentLine())), R"({"LINEAS.TEXTO"=>"uno"})");
  // A line value can be asked for by bare or qualified name; a name not in the current record
  // gives the default.
  EXPECT_EQ(o->GetLineValue("TEXTO", "def"), Value("uno"));
  EXPECT_EQ(o->GetLineValue("LINEAS.TEXTO", "def"), Value("uno"));
  EXPECT_EQ(o->GetLineValue("NADA", "def"), Value("def"));
  EXPECT_FALSE(o->EofLine());
  o->NextLine();
  EXPECT_EQ(o->GetLineValue("TEXTO"), Value("dos"));
  o->NextLine();
  // Records of the second group follow those of the first.
  EXPECT_EQ(Expr(Value(o->GetCurrentLine())), R"({"OTRA.N"=>1})");
  // EofLine compares the cursor with the row total 2, so it is true at index 2 although OTRA's
  // records lie at indexes 2 and 3.
  EXPECT_TRUE(o->EofLine());
  // NextLine returns the connector, so calls chain; past the records the current line is empty and
  // values fall back to the default.
  o->NextLine().NextLine();
  EXPECT_EQ(o->GetCurrentLine().Len(), 0u);
  EXPECT_EQ(o->GetLineValue("TEXTO", 0), Value(0));
  // A negative cursor also gives an empty line rather than a record.
  o->nIndiceLineActual = -1;
  EXPECT_EQ(o->GetCurrentLine().Len(), 0u);
}

TEST(TConectorDatosRegTest, GetVarValueLooksInTheHeaderThenTheDefaultGroup) {
  auto o = Nuevo();
  o->SendDataVar(A({H({{"nombre", "EMPRESA"}}), H({{"nombre", "X.CIF"}})}), A({A({"ACME", "B1"})}));
  // Bare names are looked up only in DATOS, so "CIF" is not found although "X.CIF" is.
  EXPECT_EQ(o->GetVarValue("EMPRESA", "def"), Value("ACME"));
  EXPECT_EQ(o->GetVarValue("DATOS.EMPRESA", "def"), Value("ACME"));
  EXPECT_EQ(o->GetVarValue("X.CIF", "def"), Value("B1"));
  EXPECT_EQ(o->GetVarValue("X.EMPRESA", "def"), Value("def"));
  EXPECT_EQ(o->GetVarValue("CIF", "def"), Value("def"));
  // Built afresh: a change made through the shared data map shows at once.
  o->GetVariables();
  Hash hDatos = o->GetData().Get("DataVar").AsHash().Get("DATOS").AsHash();
  hDatos.Set("EMPRESA", "Nueva");
  EXPECT_EQ(o->GetVarValue("EMPRESA"), Value("Nueva"));
}

TEST(TConectorDatosRegTest, HeaderEditMasksBecomePicturesWithoutTouchingTheRowsSent) {
  auto o = Nuevo();
  const Value aFilas = A({A({"###.###,##", "@R 999", "#,###"})});
  // Both fields in UXAN_PICTURES get a picture form: the numeric mask is rewritten, while one
  // already beginning with "@R" is kept. The same kind of mask outside that group stays as sent.
  o->SendDataVar(A({H({{"nombre", "IMPORTE"}, {"grupo", "UXAN_PICTURES"}}),
                    H({{"nombre", "CODIGO"}, {"grupo", "UXAN_PICTURES"}}),
                    H({{"nombre", "MASCARA"}})}),
                 aFilas);
  const Hash hVars = o->GetVariables();
  EXPECT_EQ(hVars.Get("UXAN_PICTURES.IMPORTE"), Value("@E 999.999,99"));
  EXPECT_EQ(hVars.Get("UXAN_PICTURES.CODIGO"), Value("@R 999"));
  EXPECT_EQ(hVars.Get("DATOS.MASCARA"), Value("#,###"));
  // The rewriting works on the variables only; the sent rows keep their original masks.
  EXPECT_EQ(Expr(aFilas), R"({{"###.###,##", "@R 999", "#,###"}})");
}

TEST(TConectorDatosRegTest, AnswersItsOperationsByName) {
  auto o = Nuevo();
  std::shared_ptr<Object> obj = o;
  EXPECT_TRUE(obj->RespondsTo("GetRegistrosDetalle"));
  EXPECT_TRUE(obj->RespondsTo("SendDataLine"));
  // Operations outside the connector's set are not answered.
  EXPECT_FALSE(obj->RespondsTo("CargarJson"));
  const Value args[] = {A({H({{"nombre", "T"}})}), A({A({"v"})})};
  // SendDataLine sent by name returns an object, the connector itself as the chaining rule
  // implies.
  EXPECT_TRUE(obj->Send("SendDataLine", args).IsObject());
  const Value hVars = obj->Send("GetVariables", {});
  // GetVariables by name returns the same cached map as the direct call.
  EXPECT_TRUE(hVars.AsHash().SameAs(o->GetVariables()));
  const Value argsLinea[] = {"T", "def"};
  EXPECT_EQ(obj->Send("GetLineValue", argsLinea), Value("v"));
  // The row total comes back as a number value.
  EXPECT_EQ(obj->Send("GetTotalLine", {}), Value(1));
}

}  // namespace
}  // namespace zr
