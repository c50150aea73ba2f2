// The facade over loaded templates: what a job finds in its template (used
// variables, AskStrings, the logical-document break, the label layout) and
// who ends the template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/templates/TPlantilla.h"
#include "engine/values/Json.h"
#include "engine/values/Value.h"
#include "tests/support/ValueBuilders.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using test::A;
using test::H;

// Tests how the facade reads a loaded template: the fields its formulas use, its AskStrings, its
// logical-document break, its label layout, and how End and a repeated OpenJob release the
// template and document. kPlantilla is shared by several tests. It has a user variable built on
// ASKSTRING, an inline ASKSTRING in a text object, and a break source whose group and prefixes mix
// upper and lower case. ExpectPlantillaEncontrada checks what OpenJob drew from it, whether the
// template came from text or from a file.
const char* const kPlantilla = R"json({
  "cFormatVersion": "1.0",
  "hUserVars": {"Cli": {"tipo": "texto", "formula": "ASKSTRING(\"Cliente\", .T., \"ACME\", 20)"}},
  "hLogicalDocumentBreak": {"cDetailGroup": "lineas", "cSourceExpression": "LINEAS.CLIENTE + lineas.serie"},
  "aObjects": [
    {"cType": "TText", "cId": "t1", "cText": "lineas.Texto + ' ' + CAB.Fecha + ASKSTRING(\"Serie\")"}
  ]
})json";

// The user variable's AskString is keyed VAR.Cli, while the inline one is keyed by its prompt,
// Serie. The break comes back with its group upper-cased and its fields stripped of the
// LINEAS./lineas. prefix.
void ExpectPlantillaEncontrada(TZREngine& e) {
  EXPECT_EQ(Value(e.GetVariablesUsadas()), A({"CAB.Fecha", "lineas.Texto"}));
  EXPECT_EQ(Value(e.GetAskStrings().Get("VAR.Cli").AsHash().Get("cPrompt")), Value("Cliente"));
  EXPECT_TRUE(e.GetAskStrings().Has("Serie"));
  EXPECT_EQ(Value(e.hLogicalDocumentBreak), H({{"cDetailGroup", "LINEAS"}, {"aFields", A({"CLIENTE", "SERIE"})}}));
  EXPECT_EQ(e.cLastError, "");
}

TEST(TZREngineTemplate, JobScansTheTemplateFromTextOrFile) {
  {
    auto e = TZREngine::New();
    // Trailing INI-style text after the JSON must not stop the scan: both AskStrings are still
    // expected.
    e->SetPlantillaContent(Value(std::string(kPlantilla) + "\r\n[UserSection]\r\nNombre=x\r\n"));
    // AskStrings can be listed before the job opens.
    EXPECT_EQ(e->GetAskStrings().Len(), 2u);
    // AskStrings are analysed without building the runtime template, which only OpenJob creates.
    EXPECT_TRUE(e->lAskStringsAnalizados);
    EXPECT_FALSE(e->oPlantillaRuntime);
    e->OpenJob();
    ExpectPlantillaEncontrada(*e);
  }
  test::CarpetaDeTrabajo oCarpeta;
  oCarpeta.Escribir("lbl/factura.json", kPlantilla);
  // A bare file name is expected to resolve to lbl/factura.json inside the working folder.
  auto e = TZREngine::New(Value("factura.json"));
  EXPECT_EQ(e->GetAskStrings().Len(), 2u);
  e->OpenJob();
  EXPECT_EQ(e->cPlantilla, "lbl/factura.json");
  ExpectPlantillaEncontrada(*e);

  // The host's own break replaces the template's; a break that normalises to
  // nothing leaves none.
  e->SetLogicalDocumentBreak(Value("Lineas"), A({"x.Serie", 5, "serie "}));
  // From x.Serie, 5 and "serie ", the number is dropped, the x. prefix is stripped, and the two
  // spellings of SERIE merge into one field.
  EXPECT_EQ(Value(e->hLogicalDocumentBreak), H({{"cDetailGroup", "LINEAS"}, {"aFields", A({"SERIE"})}}));
  e->DisableLogicalDocumentBreak();
  EXPECT_TRUE(e->lLogicalDocumentBreakDisabled);
  // A later SetLogicalDocumentBreak clears the disabled flag even when its fields, here
  // "CLIENTE+", normalise to an empty break.
  e->SetLogicalDocumentBreak(Value("lineas"), Value("CLIENTE+"));
  EXPECT_TRUE(e->hLogicalDocumentBreak.Empty());
  EXPECT_FALSE(e->lLogicalDocumentBreakDisabled);
}

// The group is trimmed and upper-cased, qualified fields lose their prefix, and repeats merge
// regardless of case. A dangling +, a hyphen, an empty group, an empty array, a number or "
// documento " each leave an empty hash.
TEST(TZREngineTemplate, BreakNormalisation) {
  struct Caso {
    Value cGrupo;
    Value xCampos;
    Value hEsperado;
  };
  const Value hVacio = H({});
  const std::vector<Caso> aCasos = {
      {Value(" lineas "), Value("LINEAS.CLIENTE + LINEAS.SERIE"),
       H({{"cDetailGroup", "LINEAS"}, {"aFields", A({"CLIENTE", "SERIE"})}})},
      {Value("LINEAS"), Value("CLIENTE+cliente"), H({{"cDetailGroup", "LINEAS"}, {"aFields", A({"CLIENTE"})}})},
      {Value("LINEAS"), Value(" documento "), hVacio},
      {Value("LINEAS"), Value("CLIENTE+"), hVacio},
      {Value("LINEAS"), Value("CLI-ENTE"), hVacio},
      {Value(""), Value("CLIENTE"), hVacio},
      {Value("LINEAS"), A({}), hVacio},
      {Value("LINEAS"), Value(5), hVacio},
  };
  for (const Caso& k : aCasos) {
    auto e = TZREngine::New();
    e->SetLogicalDocumentBreak(k.cGrupo, k.xCampos);
    EXPECT_EQ(Value(e->hLogicalDocumentBreak), k.hEsperado) << test::Expr(k.xCampos);
  }
}

// End must clear the pages of the facade's latest document, drop the template's document and leave
// GetDocumento empty.
TEST(TZREngineTemplate, EndEndsTheLatestDocumentAndTheTemplate) {
  auto e = test::FacadeConJob();
  auto oDoc = TDocumentoRenderizable::New(Value(80), Value(30));
  oDoc->AddPagina(A({H({{"tipo", "texto"}})}));
  e->oDocumento = oDoc;
  EXPECT_EQ(e->GetDocumento(), oDoc);
  const std::shared_ptr<TPlantilla> oPlantilla = e->oPlantillaRuntime;
  ASSERT_TRUE(oPlantilla && oPlantilla->oDocumento);
  e->End();
  EXPECT_EQ(oDoc->TotalPaginas(), 0);
  EXPECT_FALSE(oPlantilla->oDocumento);
  EXPECT_FALSE(e->GetDocumento());
}

TEST(TZREngineTemplate, TheFacadeEndsTheTemplatesItLoads) {
  auto e = TZREngine::New();
  e->SetPlantillaContent(Value(kPlantilla));
  e->OpenJob();
  const std::shared_ptr<TPlantilla> oPrimera = e->oPlantillaRuntime;
  ASSERT_TRUE(oPrimera);
  ASSERT_TRUE(oPrimera->oDocumento);
  // A second OpenJob ends the first template, clearing its document, before loading a new
  // instance.
  e->OpenJob();
  EXPECT_FALSE(oPrimera->oDocumento);
  EXPECT_NE(e->oPlantillaRuntime, oPrimera);
  const std::shared_ptr<TPlantilla> oSegunda = e->oPlantillaRuntime;
  e->End();
  EXPECT_FALSE(oSegunda->oDocumento);
  EXPECT_FALSE(e->oPlantillaRuntime);
}

// The label layout can be read before any job opens: 16 keys, with lLabelDocument first and
// nCapacity fourth, where 3 columns by 8 rows give 24.
TEST(TZREngineTemplate, LabelPrintLayout) {
  const Value hEtiquetas = H({{"cFormatVersion", "1.0"}, {"cDocumentKind", "label"}, {"nPaperWidth", 210},
                              {"nPaperHeight", Value::Num(297.5, 1)},
                              {"hLabelLayout", H({{"nColumns", 3}, {"nRows", 8}})}, {"aObjects", A({})}});
  auto e = TZREngine::New();
  e->SetPlantillaContent(Value(JsonWrite(hEtiquetas)));
  const Hash h = e->GetLabelPrintLayout();
  ASSERT_EQ(h.Len(), 16u);
  EXPECT_EQ(h.KeyAt(0), "lLabelDocument");
  EXPECT_EQ(h.Get("lLabelDocument"), Value(true));
  EXPECT_EQ(h.KeyAt(3), "nCapacity");
  EXPECT_EQ(h.Get("nCapacity").Num(), 24.0);
  EXPECT_EQ(h.Get("nPaperWidth").Num(), 210.0);
  EXPECT_EQ(h.Get("nPaperHeight").Num(), 297.5);
  EXPECT_EQ(h.Get("nColumns").Num(), 3.0);
  EXPECT_FALSE(e->oPlantillaRuntime);

  // A template without a label kind yields only four keys: false, paper sizes of 0 and a capacity
  // of 0.
  e->SetPlantillaContent(Value(kPlantilla));
  e->OpenJob();
  EXPECT_EQ(Value(e->GetLabelPrintLayout()), H({{"lLabelDocument", false}, {"nPaperWidth", Value::Num(0.0, 1)},
                                                 {"nPaperHeight", Value::Num(0.0, 1)}, {"nCapacity", 0}}));
}

}  // namespace
}  // namespace zr
