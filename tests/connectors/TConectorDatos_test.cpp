// Tests of the base data connector: edit masks to pictures, the variable
// map, the detail records with their fallbacks, and the JSON data file.
#include "engine/connectors/TConectorDatos.h"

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

std::string Dato(const char* cFichero) {
  return std::string(ZR_TEST_DATA_DIR) + "/connector/" + cFichero;
}

// Each case stores the same mask twice under DataVar.UXAN_PICTURES, once as the "valor" of a typed
// entry and once as a plain value, so both forms must turn into the same picture. For example,
// "###.###,##" has digit places and a "," next to a ".", so both are kept and it becomes "@E
// 999.999,99". In " #.## " the outer blanks count as digit places, which gives "@E 99.999".
TEST(TConectorDatosTest, NumericEditMasksBecomePictures) {
  const std::pair<Value, Value> aCasos[] = {
      {"###.###,##", "@E 999.999,99"},
      {"#,###", "@E 9999"},            // "," without "." is dropped
      {"9,999.99", "@E 9,999.99"},     // and kept with one
      {"-&&9.99", "@E 9999.99"},
      {" #.## ", "@E 99.999"},         // blanks around it are digit places
      {"9", "@E 9"},
      {"@R 999", "@R 999"},            // a picture already
      {"##0.00", "##0.00"},            // "0" is no mask character
      {"# #", "# #"},                  // neither is an inner blank
      {",.", ",."},                    // no digit place
      {"-", "-"},
      {"", ""},
      {"   ", "   "},
      {999, 999},                      // not a text
      {Value(), Value()},
  };
  for (const auto& [xMascara, xPicture] : aCasos) {
    auto o = TConectorDatos::New();
    const Value hTipado = H({{"tipo", "texto"}, {"valor", xMascara}});
    const Value hMapa =
        H({{"DataVar", H({{"UXAN_PICTURES", H({{"TIPADO", hTipado}, {"PLANO", xMascara}})}})}});
    // NormalizarDatosRuntime changes the map in place and returns that same hash. SameAs checks
    // that the returned hash is the one passed in.
    const Hash hDevuelto = o->NormalizarDatosRuntime(hMapa);
    EXPECT_TRUE(hDevuelto.SameAs(hMapa.AsHash()));
    const Hash hGrupo = hMapa.AsHash().Get("DataVar").AsHash().Get("UXAN_PICTURES").AsHash();
    // A typed value keeps its hash and gets the converted "valor".
    EXPECT_TRUE(hGrupo.Get("TIPADO").AsHash().SameAs(hTipado.AsHash()));
    // hTipado is shared with the map, so reading it after the call shows the converted "valor"
    // without looking the entry up again.
    EXPECT_EQ(hTipado.AsHash().Get("valor"), xPicture) << Expr(xMascara);
    EXPECT_EQ(hGrupo.Get("PLANO"), xPicture) << Expr(xMascara);
  }
}

// Only values directly inside a hash found at DataVar.UXAN_PICTURES are converted. A mask under
// another group, a group or DataVar that is not a hash, or a group at the top level all stay as
// they were.
TEST(TConectorDatosTest, MasksOutsideTheirGroupOrMapsWithoutOneStayUnchanged) {
  auto o = TConectorDatos::New();
  const Value aMapas[] = {
      H({{"DataVar", H({{"DATOS", H({{"M", "###"}})}})}}),
      H({{"DataVar", H({{"UXAN_PICTURES", "###"}})}}),
      H({{"DataVar", "###"}}),
      H({{"UXAN_PICTURES", H({{"M", "###"}})}}),
      H({}),
  };
  for (const Value& hMapa : aMapas) {
    // The printed form is taken before the call and compared after it, which proves nothing inside
    // the map was touched.
    const std::string cAntes = Expr(hMapa);
    EXPECT_TRUE(o->NormalizarDatosRuntime(hMapa).SameAs(hMapa.AsHash()));
    EXPECT_EQ(Expr(hMapa), cAntes);
  }
  // An argument that is not a hash, here an empty array, gives an empty hash back instead of an
  // error.
  const Hash hNuevo = o->NormalizarDatosRuntime(A({}));
  EXPECT_EQ(hNuevo.Len(), 0u);
}

// The expected order follows the merge. First come the DataVar entries as "GROUP.KEY", with typed
// entries reduced to their "valor". Next come the DetalleVar fields of the first record only. Then
// come the UserVar formulas under "VAR." and the AcumVar formulas under "SUM.". A UserVar entry
// that is not a hash, or an AcumVar entry without a formula, gives "". The numeric formula 2 comes
// out as the text "2". The non-hash NOHASH group adds nothing.
TEST(TConectorDatosTest, VariableMapMergesHeaderFirstRecordAndFormulas) {
  auto o = TConectorDatos::New();
  o->hDatos = H({
      {"DataVar", H({{"DATOS", H({{"A", H({{"tipo", "numerico"}, {"valor", 1}})}, {"B", "plano"}})},
                     {"NOHASH", 5}})},
      {"DetalleVar", H({{"LINEAS", A({H({{"TEXTO", "uno"}}), H({{"TEXTO", "dos"}})})}})},
      {"UserVar", H({{"V", H({{"formula", "DATOS.A + 1"}})}, {"W", "sin hash"}, {"N", H({{"formula", 2}})}})},
      {"AcumVar", H({{"S", H({{"formula", "LINEAS.IMPORTE"}})}, {"DATOS.A", H({})}})},
  }).AsHash();
  const Hash hVars = o->GetVariables();
  EXPECT_EQ(Expr(Value(hVars)),
            R"({"DATOS.A"=>1, "DATOS.B"=>"plano", "LINEAS.TEXTO"=>"uno", "VAR.V"=>"DATOS.A + 1", )"
            R"("VAR.W"=>"", "VAR.N"=>"2", "SUM.S"=>"LINEAS.IMPORTE", "SUM.DATOS.A"=>""})");
  // GetVariables builds a new hash on every call, so changing the result never reaches the
  // connector.
  EXPECT_FALSE(hVars.SameAs(o->GetVariables()));  // never cached
  // GetData hands back hDatos itself, not a copy.
  EXPECT_TRUE(o->GetData().SameAs(o->hDatos));
}

// DetalleVar groups are tried in order, and the first group with a usable row wins. Its rows
// become hashes keyed "GROUP.FIELD". Groups that are empty, not arrays or have an empty name are
// skipped, as are fields with an empty name. Only when no group has a row are the fallback keys
// tried. The first fallback key that holds an array is used as it stands: rows that are not hashes
// are dropped and empty hashes are kept.
TEST(TConectorDatosTest, DetailRecordsComeFromTheFirstGroupWithRecordsThenTheFallbacks) {
  struct Caso {
    const char* cNombre;
    Value hMapa;
    std::string cRegistros;
  };
  const Value hFila = H({{"K", 1}});
  const Caso aCasos[] = {
      {"first group empty, second with two rows",
       H({{"DetalleVar", H({{"A", A({})}, {"B", A({H({{"X", H({{"valor", 1}})}}), H({{"X", 2}})})}})}}),
       R"({{"B.X"=>1}, {"B.X"=>2}})"},
      {"only the first group with records counts",
       H({{"DetalleVar", H({{"A", A({H({{"X", 1}})})}, {"B", A({H({{"Y", 2}})})}})}}),
       R"({{"A.X"=>1}})"},
      {"empty rows, non-hash rows and non-array groups give nothing",
       H({{"DetalleVar", H({{"A", A({H({}), 5})}, {"B", "x"}, {"", A({H({{"Z", 1}})})},
                            {"C", A({H({{"", 9}, {"Y", 3}})})}})}}),
       R"({{"C.Y"=>3}})"},
      {"without detail groups the first fallback array",
       H({{"registros", A({H({{"R", 1}})})}, {"detalle", A({hFila, 7, H({})})}}),
       R"({{"K"=>1}, {=>}})"},
      {"a fallback that is no array is passed over",
       H({{"lineasTabla", "x"}, {"REGISTROS", A({hFila})}}), R"({{"K"=>1}})"},
      {"detail groups without records fall back",
       H({{"DetalleVar", H({{"A", A({H({})})}})}, {"DETALLE_TABLA", A({hFila})}}), R"({{"K"=>1}})"},
      {"an empty fallback array ends the search",
       H({{"LINEAS_TABLA", A({})}, {"detalle", A({hFila})}}), "{}"},
      {"nothing", H({{"DetalleVar", 3}}), "{}"},
  };
  for (const Caso& c : aCasos) {
    auto o = TConectorDatos::New();
    o->hDatos = c.hMapa.AsHash();
    EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())), c.cRegistros) << c.cNombre;
  }
  // Fallback records are the host's hashes themselves.
  auto o = TConectorDatos::New();
  o->hDatos = H({{"detalle", A({hFila})}}).AsHash();
  // The fallback records are not rebuilt: the first record is the very hash stored in hDatos.
  EXPECT_TRUE(o->GetRegistrosDetalle()[0].AsHash().SameAs(hFila.AsHash()));
}

TEST(TConectorDatosTest, CreateReadsTheDataFileDroppingATrailingEndOfFileMark) {
  // Create returns the connector itself so it can be chained. Afterwards GetVariables and
  // GetRegistrosDetalle see the parsed file with the end-of-file mark dropped.
  auto o = TConectorDatos::New(Dato("datos_eof.json"));
  ASSERT_EQ(o->Create(), o.get());
  EXPECT_EQ(Expr(Value(o->GetVariables())),
            R"({"DATOS.EMPRESA"=>"ACME", "UXAN_PICTURES.IMPORTE"=>"@E 999.999,99", )"
            R"("LINEAS.TEXTO"=>"uno", "VAR.V"=>"1+1"})");
  EXPECT_EQ(Expr(Value(o->GetRegistrosDetalle())),
            R"({{"LINEAS.TEXTO"=>"uno"}, {"LINEAS.TEXTO"=>"dos"}})");
  // End clears both the path and the loaded map.
  o->End();
  EXPECT_EQ(o->cRuta, "");
  EXPECT_EQ(o->GetData().Len(), 0u);
}

TEST(TConectorDatosTest, UnreadableDataFilesGiveAnEmptyMap) {
  // Every one of these paths, including an empty text, a number and a folder, leaves an empty map.
  // Create still returns the connector instead of failing.
  const Value aRutas[] = {Dato("no_existe.json"), Dato("vacio.json"), Dato("solo_eof.json"),
                          Dato("lista.json"),     Dato("roto.json"),  Value(""),
                          Value(7),               Value(ZR_TEST_DATA_DIR)};
  for (const Value& xRuta : aRutas) {
    auto o = TConectorDatos::New(xRuta);
    EXPECT_EQ(o->Create(), o.get());
    EXPECT_EQ(o->GetData().Len(), 0u) << Expr(xRuta);
  }
  // A path that is not text is stored as "". SetRuta can be chained straight into Create, and a
  // nil path resets cRuta to "".
  auto o = TConectorDatos::New(7);
  EXPECT_EQ(o->cRuta, "");
  o->SetRuta(Dato("datos_eof.json")).Create();
  EXPECT_EQ(o->GetRegistrosDetalle().Len(), 2u);
  o->SetRuta(Value());
  EXPECT_EQ(o->cRuta, "");
}

// HashMerge writes the second hash's pairs into the first and returns the first. Existing keys are
// overwritten in place (a: 1 becomes 4) and new keys are added at the end. A second argument that
// is not a hash leaves the first unchanged. A nil first argument yields a hash holding only the
// second's pairs.
TEST(TConectorDatosTest, HashMergeAssignsOverTheFirstHash) {
  const Value hA = H({{"a", 1}, {"b", 2}});
  const Hash hR = TConectorDatos::HashMerge(hA, H({{"c", 3}, {"a", 4}}));
  EXPECT_TRUE(hR.SameAs(hA.AsHash()));
  EXPECT_EQ(Expr(hA), R"({"a"=>4, "b"=>2, "c"=>3})");
  EXPECT_EQ(Expr(Value(TConectorDatos::HashMerge(hA, "x"))), R"({"a"=>4, "b"=>2, "c"=>3})");
  EXPECT_EQ(Expr(Value(TConectorDatos::HashMerge(Value(), H({{"k", 1}})))), R"({"k"=>1})");
}

}  // namespace
}  // namespace zr
