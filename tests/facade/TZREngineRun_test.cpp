// Run orchestration: mode choice, page runs, last-page work, exportable
// tables, progress and cancellation, through the facade end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::H;

// A cell line {"nHeight": h, "aCells": [one text cell of width w]}.
Value Linea(const char* cTexto, double nAlto = 3.0, double nAncho = 76.0) {
  return Value(H({{"nHeight", Value(Number{nAlto, 1})},
                  {"aCells", A({Value(H({{"nWidth", Value(Number{nAncho, 1})},
                                         {"hContent", Value(H({{"cType", "TText"},
                                                               {"hObject", Value(H({{"cText", cTexto}}))}}))}}))})}}));
}

Value Seccion(const Value& aLineas) { return Value(H({{"aLines", aLineas}})); }

// The acceptance program's one-table template (80 x 30 mm), with extra
// objects appended.
Hash Plantilla(const Array& aExtra = Array(), const char* cFooter = nullptr) {
  Hash hSecciones = H({{"header", Seccion(A({Linea("'Titulo'")}))},
                       {"detail", Seccion(A({Linea("LINEAS.TEXTO")}))},
                       {"footer", Seccion(cFooter ? A({Linea(cFooter)}) : A({}))},
                       {"groupHeader", Seccion(A({}))},
                       {"groupFooter", Seccion(A({}))}});
  Array aObjetos = A({Value(H({{"cType", "TTable"}, {"cId", "semantic_table"}, {"cName", "Datos"},
                                {"nLeft", Value(Number{2.0, 1})}, {"nTop", Value(Number{2.0, 1})},
                                {"nWidth", Value(Number{76.0, 1})}, {"nHeight", Value(Number{26.0, 1})},
                                {"hSections", Value(hSecciones)}}))});
  for (const Value& x : aExtra) aObjetos.Add(x);
  return H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 30},
            {"aObjects", Value(aObjetos)}});
}

std::shared_ptr<TZREngine> Motor(const Hash& hPlantilla, int nRegistros) {
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (int k = 1; k <= nRegistros; ++k) {
    o->SendDetalle("LINEAS", Value(H({{"TEXTO", Value("Linea " + WholeNumberText(k))}})));
  }
  return o;
}

std::string Argumentos(std::span<const Value> args) {
  Array a;
  for (const Value& x : args) a.Add(x);
  return ExpressionText(Value(a));
}

std::string Modo(TZREngine& o) { return o.GetPerformanceDiagnostics().Get("cMode").AsText(); }
std::string Razon(TZREngine& o) { return o.GetPaginationDiagnostics().Get("cTerminationReason").AsText(); }

Value Texto(const char* cId, const char* cText, double nTop = 0) {
  return Value(H({{"cType", "TText"}, {"cId", cId}, {"cText", cText}, {"nTop", Value(Number{nTop, 1})},
                  {"nHeight", 4}, {"nWidth", 20}}));
}

TEST(TZREngineRunModes, PageTotalSearchAndSelectiveFinalisation) {
  struct Caso {
    Value x;
    bool lTotal;
    bool lSelectiva;
  };
  const Caso aCasos[] = {
      {Value(H({{"cText", "'Pag ' + STR(PAGE())"}})), false, true},
      {Value(H({{"cText", "TOTALPAGES ( )"}})), true, true},
      {Value(H({{"cConditionFormula", "LASTPAGE()"}})), true, true},
      {Value(H({{"cConditionFormula", "LASTPAGE() .AND. TOTALPAGES() > 1"}})), true, false},
      {Value(H({{"cSuppressCondition", "!LASTPAGE()"}})), true, true},
      {Value(H({{"cSuppressCondition", "PAGE() < TOTALPAGES()"}})), true, false},
      {Value(H({{"cPageBreakCondition", "lastpageby('x')"}})), true, false},
      {Value(H({{"cCaption", "pages( here"}})), true, true},
      {Value(H({{"cPageBreakConditionX", "PAGES()"}})), true, false},
      {Value(H({{"hUserVars", Value(H({{"V", Value(H({{"formula", "TOTALPAGES()"}}))}}))}})), true, false},
      {Value(A({Value(H({{"cText", "LASTPAGE()"}})), 5})), true, true},
      {Value(H({{"PAGES(", 1}})), false, true},
  };
  for (const Caso& c : aCasos) {
    EXPECT_EQ(TZREngineTestPeer::ContienePaginacionPrevia(c.x), c.lTotal) << ExpressionText(c.x);
    EXPECT_EQ(TZREngineTestPeer::FinalizacionSelectiva(c.x, Value("")), c.lSelectiva) << ExpressionText(c.x);
  }
}

TEST(TZREngineRunModes, RecordIndexOfRenderIds) {
  const std::pair<const char*, long> aCasos[] = {
      {"tbl_detail_r7_line_1", 7}, {"tbl_detail_line_1", -1}, {"x_r07_y", -1},
      {"x_r7", -1},                {"t_res_r7_x", -1},         {"a_r0_b", 0},
  };
  for (const auto& [cId, n] : aCasos) EXPECT_EQ(TZREngineTestPeer::IndiceRegistroRender(Value(cId)), n) << cId;
}

TEST(TZREngineRunModes, ModeChoice) {
  {
    auto o = Motor(Plantilla(), 0);
    o->SendDetalleSchema("LINEAS", Value(H({{"TEXTO", ""}})));
    EXPECT_TRUE(o->RunEngine() != nullptr) << o->cLastError;
    EXPECT_EQ(Modo(*o), "single-pass-label-or-no-detail");
    o->End();
  }
  {
    auto o = Motor(Plantilla(), 3);
    EXPECT_TRUE(o->RunEngine() != nullptr);
    EXPECT_EQ(Modo(*o), "single-pass-no-prepagination");
    o->End();
  }
  {
    auto o = Motor(Plantilla(A({Texto("pie", "'Pagina ' + STR(PAGE()) + ' de ' + STR(TOTALPAGES())", 26)})), 3);
    EXPECT_TRUE(o->RunEngine() != nullptr);
    EXPECT_EQ(Modo(*o), "single-pass-selective-finalization");
    o->End();
  }
  {
    Hash hPlantilla = Plantilla();
    hPlantilla.Set("hUserVars", Value(H({{"TOTAL", Value(H({{"tipo", "N"}, {"formula", "TOTALPAGES()"}}))}})));
    auto o = Motor(hPlantilla, 3);
    EXPECT_TRUE(o->RunEngine() != nullptr);
    EXPECT_EQ(Modo(*o), "two-pass");
    o->End();
  }
}

// The acceptance job: several pages, every record once in one exportable table.
TEST(TZREngineRunPages, AcceptanceTemplateGivesPagesAndOneTable) {
  auto o = Motor(Plantilla(), 12);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_GT(oDoc->TotalPaginas(), 1);
  EXPECT_EQ(Razon(*o), "all-data-consumed");
  EXPECT_EQ(o->GetPaginationDiagnostics().Get("nLastDataLine").Num(), 12);
  const Array& aTablas = oDoc->GetDataTables();
  ASSERT_EQ(aTablas.Len(), 1u);
  const Hash& hTabla = aTablas[0].AsHash();
  EXPECT_EQ(hTabla.Get("cEncoding").AsText(), "UTF-8");
  const Array& aFilas = hTabla.Get("aRows").AsArray();
  ASSERT_EQ(aFilas.Len(), 12u);
  EXPECT_EQ(aFilas[11].AsArray()[0].AsText(), "Linea 12");
  EXPECT_EQ(o->GetDocumento(), oDoc);
  o->End();
}

// Page totals in a footer are right on every page, in memory and spooled.
TEST(TZREngineRunPages, TotalPagesFooterOnEveryPage) {
  for (const bool lSpool : {false, true}) {
    auto o = Motor(Plantilla(A({Texto("pie", "TOTALPAGES()", 26)})), 30);
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
    if (lSpool) {
      // Spool a copy of the pages: what a reader gets back must carry the totals.
      oDoc->EnablePageSpooling();
    }
    const std::int64_t n = oDoc->TotalPaginas();
    ASSERT_GT(n, 1);
    for (std::int64_t k = 1; k <= n; ++k) {
      const Hash hPagina = oDoc->GetPagina(Value(k));
      int nPies = 0;
      for (const Value& x : hPagina.Get("objetos").AsArray()) {
        if (x.AsHash().Get("id").AsText() != "pie") continue;
        ++nPies;
        EXPECT_EQ(ExpressionText(x.AsHash().Get("texto")), WholeNumberText(static_cast<double>(n))) << k;
      }
      EXPECT_EQ(nPies, 1) << k;
    }
    o->End();
  }
}

// The page files a document names in its page list.
std::vector<std::string> FicherosPaginas(const TDocumentoRenderizable& oDoc) {
  std::vector<std::string> out;
  for (const Value& x : oDoc.aPaginas) {
    const Hash* h = x.HashIf();
    const Value* p = h ? h->Find(TDocumentoRenderizable::kClaveFichero) : nullptr;
    if (p && p->IsText()) out.push_back(p->AsText());
  }
  return out;
}

// 20,000 records spool from the first page and leave no page file behind.
TEST(TZREngineRunPages, LargeJobsSpoolAndCleanUp) {
  auto o = Motor(Plantilla(), 20000);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_TRUE(oDoc->IsPageSpooling());
  EXPECT_EQ(Razon(*o), "all-data-consumed");
  EXPECT_EQ(oDoc->GetDataTables()[0].AsHash().Get("aRows").AsArray().Len(), 20000u);
  const std::vector<std::string> aFicheros = FicherosPaginas(*oDoc);
  ASSERT_EQ(static_cast<std::int64_t>(aFicheros.size()), oDoc->TotalPaginas());
  for (const std::string& f : aFicheros) EXPECT_TRUE(FileExists(f)) << f;
  o->End();
  for (const std::string& f : aFicheros) EXPECT_FALSE(FileExists(f)) << f;
}

// A job that spools from its first page still gets its page totals, in the
// page footer and in table cells that need their record, on every page.
TEST(TZREngineRunPages, SpooledJobRefreshesPageTotals) {
  Hash hPlantilla = Plantilla(A({Texto("pie", "'Pagina ' + ALLTRIM(STR(PAGE())) + ' de ' + ALLTRIM(STR(TOTALPAGES()))", 26)}));
  Hash hDetalle = hPlantilla.Get("aObjects").AsArray()[0].AsHash().Get("hSections").AsHash().Get("detail").AsHash();
  hDetalle.Set("aLines", A({Linea("LINEAS.TEXTO + ' / ' + ALLTRIM(STR(TOTALPAGES()))")}));
  auto o = Motor(hPlantilla, 20000);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  ASSERT_TRUE(oDoc->IsPageSpooling());
  const std::int64_t n = oDoc->TotalPaginas();
  const std::string cTotal = WholeNumberText(static_cast<double>(n));
  std::int64_t nCeldas = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    int nPies = 0;
    for (const Value& x : oDoc->GetPagina(Value(k)).Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      if (h.Get("tipo").AsText() != "texto") continue;
      const std::string cId = h.Get("id").AsText();
      const Value xTexto = h.Get("texto");
      const std::string cTexto = xTexto.IsText() ? xTexto.AsText() : ExpressionText(xTexto);
      if (cId == "pie") {
        ++nPies;
        EXPECT_EQ(cTexto, "Pagina " + WholeNumberText(static_cast<double>(k)) + " de " + cTotal);
      } else if (const long r = TZREngineTestPeer::IndiceRegistroRender(Value(cId)); r >= 0) {
        ++nCeldas;
        EXPECT_EQ(cTexto, "Linea " + WholeNumberText(static_cast<double>(r + 1)) + " / " + cTotal) << cId;
      }
    }
    ASSERT_EQ(nPies, 1) << k;
  }
  EXPECT_EQ(nCeldas, 20000);
  EXPECT_FALSE(oDoc->HasPageSpoolError());
  o->End();
}

// "page/total" of a footer on every page, and the pages that show the line
// with the text 'ultima'.
struct Paginacion {
  std::vector<std::string> aPies;
  std::vector<std::int64_t> aConUltima;
};

Paginacion LeerPaginacion(TDocumentoRenderizable& oDoc) {
  Paginacion p;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    bool lUltima = false;
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      const Value xTexto = h.Get("texto");
      const std::string cTexto = xTexto.IsText() ? xTexto.AsText() : ExpressionText(xTexto);
      if (h.Get("id").AsText() == "pie") p.aPies.push_back(cTexto);
      lUltima = lUltima || cTexto == "ultima";
    }
    if (lUltima) p.aConUltima.push_back(k);
  }
  return p;
}

// A line hash with a condition formula.
Value ConCondicion(const Value& hLinea, const char* cCondicion) {
  Hash h = hLinea.AsHash();  // shared: the line itself gets the key
  h.Set("cConditionFormula", cCondicion);
  return hLinea;
}

// The acceptance template whose detail line for record 3 is taller than any page.
Hash PlantillaConRegistroQueNoCabe() {
  Hash hPlantilla = Plantilla();
  Hash hDetalle = hPlantilla.Get("aObjects").AsArray()[0].AsHash().Get("hSections").AsHash().Get("detail").AsHash();
  hDetalle.Set("aLines", A({ConCondicion(Linea("LINEAS.TEXTO"), "LINEAS.TEXTO <> 'Linea 3'"),
                            ConCondicion(Linea("LINEAS.TEXTO", 40.0), "LINEAS.TEXTO == 'Linea 3'")}));
  return hPlantilla;
}

// A run that stops early says so, in its message and in its last progress
// call alike; a template with nothing that consumes records is complete
// after its one page, whatever number of records was sent.
TEST(TZREngineRunProgress, StopsAreReportedTruthfully) {
  struct Caso {
    const char* cNombre;
    Hash hPlantilla;
    std::string cError;
    std::string cRegistrosHechos;  // of the last progress call
  };
  const Hash hSoloTextos = H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80},
                              {"nPaperHeight", 30}, {"aObjects", A({Texto("t", "'Hola'"), Texto("u", "'Mundo'", 5)})}});
  const std::vector<Caso> aCasos = {
      {"text objects only", hSoloTextos, "", "3"},
      {"record 3 never fits", PlantillaConRegistroQueNoCabe(),
       "La generacion de paginas se detuvo (stalled-without-consuming-data) tras el registro 2 de 3.", "2"},
  };
  for (const Caso& k : aCasos) {
    auto o = Motor(k.hPlantilla, 3);
    std::vector<std::string> aLlamadas;
    o->SetProgressCallback(Value::Fn([&](std::span<const Value> args) -> Value {
      aLlamadas.push_back(Argumentos(args));
      return Value(true);
    }));
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << k.cNombre;
    if (k.cError.empty()) {
      EXPECT_EQ(oDoc->TotalPaginas(), 1);
    }
    EXPECT_EQ(Modo(*o), "single-pass-no-prepagination") << k.cNombre;
    EXPECT_EQ(o->cLastError, k.cError) << k.cNombre;
    ASSERT_FALSE(aLlamadas.empty()) << k.cNombre;
    EXPECT_EQ(aLlamadas.back(),
              "{" + k.cRegistrosHechos + ", 3, " + WholeNumberText(static_cast<double>(oDoc->TotalPaginas())) + "}")
        << k.cNombre;
    o->End();
  }
}

// The acceptance template with a page footer "page/total" and the given
// detail lines.
Hash PlantillaConPie(const Array& aDetalle) {
  Hash hPlantilla = Plantilla(A({Texto("pie", "ALLTRIM(STR(PAGE())) + '/' + ALLTRIM(STR(TOTALPAGES()))", 26)}));
  Hash hDetalle = hPlantilla.Get("aObjects").AsArray()[0].AsHash().Get("hSections").AsHash().Get("detail").AsHash();
  hDetalle.Set("aLines", Value(aDetalle));
  return hPlantilla;
}

// When the layout depends on the page total, the definitive pass runs again
// until the total it was given is the count it makes: every footer shows
// the document's own count and last-page lines land on the last page.
TEST(TZREngineRunPages, TwoPassTotalsSettleOnTheDocumentsOwnCount) {
  struct Caso {
    const char* cNombre;
    Array aDetalle;
    bool lSoloUltima;  // 'ultima' shows on the last page only, else on every page
  };
  const std::vector<Caso> aCasos = {
      // Measured without the line (no total yet), the pages grow once it prints.
      {"every page", A({Linea("LINEAS.TEXTO"), ConCondicion(Linea("'ultima'"), "TOTALPAGES() > 1")}), false},
      // The closing line finds record 12 on the last page only once the
      // total of 4 is known.
      {"last page",
       A({Linea("LINEAS.TEXTO"), ConCondicion(Linea("'extra'"), "TOTALPAGES() > 1"),
          ConCondicion(Linea("'ultima'"), "PAGE() == TOTALPAGES() .AND. LINEAS.TEXTO == 'Linea 12'")}),
       true},
  };
  for (const Caso& c : aCasos) {
    auto o = Motor(PlantillaConPie(c.aDetalle), 12);
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
    EXPECT_EQ(Modo(*o), "two-pass") << c.cNombre;
    EXPECT_EQ(o->cLastError, "") << c.cNombre;
    const std::int64_t n = oDoc->TotalPaginas();
    ASSERT_GT(n, 2) << c.cNombre;
    const Paginacion p = LeerPaginacion(*oDoc);
    std::vector<std::string> aPies;
    std::vector<std::int64_t> aConUltima;
    for (std::int64_t k = 1; k <= n; ++k) {
      aPies.push_back(WholeNumberText(static_cast<double>(k)) + "/" + WholeNumberText(static_cast<double>(n)));
      if (!c.lSoloUltima || k == n) aConUltima.push_back(k);
    }
    EXPECT_EQ(p.aPies, aPies) << c.cNombre;
    EXPECT_EQ(p.aConUltima, aConUltima) << c.cNombre;
    o->End();
  }
}

// A line shown on the last page only that takes the room of the records it
// follows has no stable total here (2 pages ask for 3, 3 make 2): after four
// passes the last document is kept, says so, and its footers still show its
// own count.
TEST(TZREngineRunPages, TwoPassTotalThatNeverSettlesIsReported) {
  auto o = Motor(PlantillaConPie(A({Linea("LINEAS.TEXTO"), ConCondicion(Linea("'ultima'"), "PAGE() == TOTALPAGES()")})),
                 12);
  std::vector<std::string> aLlamadas;
  o->SetProgressCallback(Value::Fn([&](std::span<const Value> args) -> Value {
    aLlamadas.push_back(Argumentos(args));
    return Value(true);
  }));
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_EQ(o->cLastError,
            "El total de paginas no se ha estabilizado tras 4 pasadas: el documento se compuso para 3 paginas y "
            "tiene 2.");
  EXPECT_EQ(LeerPaginacion(*oDoc).aPies, (std::vector<std::string>{"1/2", "2/2"}));
  // The first call and one at the start of each of the three definitive passes.
  EXPECT_EQ(std::count(aLlamadas.begin(), aLlamadas.end(), "{0, 12, 0}"), 4);
  EXPECT_EQ(aLlamadas.back(), "{12, 12, 2}");
  o->End();
}

TEST(TZREngineRunProgress, MissingVariablesCancelAndTwoRuns) {
  {
    auto o = Motor(Plantilla(A({Texto("t", "DATOS.CLIENTE")})), 2);
    EXPECT_EQ(o->RunEngine(), nullptr);
    EXPECT_EQ(o->cLastError, "Faltan variables requeridas por la plantilla:\r\n- DATOS.CLIENTE");
    EXPECT_EQ(Modo(*o), "validation-error");
    EXPECT_EQ(o->GetDocumento(), nullptr);
    o->End();
  }
  {
    auto o = Motor(Plantilla(), 5);
    std::vector<std::string> aLlamadas;
    o->SetProgressCallback(Value::Fn([&](std::span<const Value> args) -> Value {
      aLlamadas.push_back(Argumentos(args));
      return Value(false);
    }));
    EXPECT_EQ(o->RunEngine(), nullptr);
    EXPECT_TRUE(o->WasCanceled());
    EXPECT_EQ(Modo(*o), "starting");
    EXPECT_EQ(aLlamadas, (std::vector<std::string>{"{0, 5, 0}"}));
    o->End();
  }
  {
    auto o = Motor(Plantilla(), 5);
    std::vector<std::string> aLlamadas;
    o->SetProgressCallback(Value::Fn([&](std::span<const Value> args) -> Value {
      aLlamadas.push_back(Argumentos(args));
      return Value(true);
    }));
    const auto oPrimero = o->RunEngine();
    const auto oSegundo = o->RunEngine();
    ASSERT_TRUE(oPrimero && oSegundo);
    EXPECT_NE(oPrimero, oSegundo);
    EXPECT_GT(oPrimero->TotalPaginas(), 0);  // the first was not ended by the second
    ASSERT_GE(aLlamadas.size(), 2u);
    EXPECT_EQ(aLlamadas.front(), "{0, 5, 0}");
    EXPECT_EQ(aLlamadas.back(), "{5, 5, " + WholeNumberText(static_cast<double>(oSegundo->TotalPaginas())) + "}");
    oPrimero->End();
    o->End();
  }
}

// Runs a label job (a 4 x 5 grid of 45 x 30 mm labels) with the given
// objects over the detail records LINEAS.N = 10, 11, 12, and gives the text
// of every text item (of the given id only, when one is given) in page order,
// or the job's error.
std::vector<std::string> TextosEtiquetas(const Array& aObjetos, std::string_view cId = {},
                                         const Hash& hAcumVars = Hash()) {
  Hash hPlantilla = H({{"cFormatVersion", "1.0"}, {"cDocumentKind", "label"},
                       {"hLabelLayout", Value(H({{"nLabelWidth", 45}, {"nLabelHeight", 30},
                                                 {"nColumns", 4}, {"nRows", 5}}))},
                       {"aObjects", Value(aObjetos)}});
  if (!hAcumVars.Empty()) hPlantilla.Set("hAcumVars", Value(hAcumVars));
  auto o = TZREngine::New();
  o->Create();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (const int n : {10, 11, 12}) o->SendDetalle("LINEAS", Value(H({{"N", n}})));
  const auto oDoc = o->RunEngine();
  std::vector<std::string> out;
  if (!oDoc) out.push_back("error: " + o->cLastError);
  for (std::int64_t k = 1; oDoc && k <= oDoc->TotalPaginas(); ++k) {
    for (const Value& x : oDoc->GetPagina(Value(k)).Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      if (!h.Get("tipo").AsText().starts_with("texto")) continue;
      if (!cId.empty() && !(h.Get("id").IsText() && h.Get("id").AsText() == cId)) continue;
      const Value xTexto = h.Get("texto");
      out.push_back(xTexto.IsText() ? xTexto.AsText() : ExpressionText(xTexto));
    }
  }
  o->End();
  return out;
}

// A chart walks every record of the job for its points; the objects of a
// label composed after it still see the label's own record, its number, the
// count and its neighbours, as those composed before it do.
TEST(TZREngineRunLabels, ObjectsAfterAChartKeepTheLabelsRecord) {
  const Value hGrafico = Value(H({{"cType", "TChart"}, {"cId", "g"}, {"nLeft", 1}, {"nTop", 1}, {"nWidth", 30},
                                  {"nHeight", 20}, {"hChartSpec", Value(Hash())}}));
  const Value hRegistro = Texto("r", "'R' + RECNO() + '/' + RECCOUNT() + ' N' + LINEAS.N", 22);
  const Value hVecinos = Texto("v", "'P' + STR(PREVIOUS(LINEAS.N), 2) + ' S' + STR(NEXT(LINEAS.N), 2)", 26);
  const std::vector<std::string> aRegistros = {"R1/3 N10", "R2/3 N11", "R3/3 N12"};
  const std::vector<std::string> aVecinos = {"P   S11", "P10 S12", "P11 S  "};
  struct Caso {
    const char* cNombre;
    Array aObjetos;
    std::vector<std::string> aEsperado;
  };
  const std::vector<Caso> aCasos = {
      {"text, then chart", A({hRegistro, hGrafico}), aRegistros},
      {"chart, then text", A({hGrafico, hRegistro}), aRegistros},
      {"chart, then neighbours", A({hGrafico, hVecinos}), aVecinos},
  };
  for (const Caso& c : aCasos) EXPECT_EQ(TextosEtiquetas(c.aObjetos), c.aEsperado) << c.cNombre;
}

// A table walks the job's records for its lines; a text composed after it in
// a label still sees the label's own record, its number, the count and its
// neighbours, as one composed before it does.
TEST(TZREngineRunLabels, ObjectsAfterATableKeepTheLabelsRecord) {
  const Value hTabla = JsonRead(
      R"json({"cType":"TTable","cId":"TB","nLeft":1,"nTop":1,"nWidth":30,"nHeight":20,)json"
      R"json("hSections":{"detail":{"aLines":[{"nHeight":3,"aCells":[{"nWidth":30,)json"
      R"json("hContent":{"cType":"TText","hObject":{"cText":"LINEAS.N"}}}]}]}}})json");
  const Value hTexto = JsonRead(
      R"json({"cType":"TText","cId":"TY","nLeft":1,"nTop":22,"nWidth":40,"nHeight":5,)json"
      R"json("cText":"'R' + RECNO() + '/' + RECCOUNT() + ' N' + LINEAS.N + )json"
      R"json(' P' + PREVIOUS(LINEAS.N) + ' S' + NEXT(LINEAS.N)"})json");
  const std::vector<std::string> aEsperado = {"R1/3 N10 P S11", "R2/3 N11 P10 S12", "R3/3 N12 P11 S"};
  struct Caso {
    const char* cNombre;
    Array aObjetos;
  };
  const std::vector<Caso> aCasos = {
      {"text, then table", A({hTexto, hTabla})},
      {"table, then text", A({hTabla, hTexto})},
  };
  for (const Caso& c : aCasos) EXPECT_EQ(TextosEtiquetas(c.aObjetos, "TY"), aEsperado) << c.cNombre;
}

// A table too low for its first record prints what fits of it in every
// label: each label is composed afresh, so a label's table does not go on
// where the table of the label before stopped.
TEST(TZREngineRunLabels, EachLabelsTableStartsAfresh) {
  const Value hTabla = JsonRead(
      R"json({"cType":"TTable","cId":"TB","nLeft":1,"nTop":1,"nWidth":30,"nHeight":4,)json"
      R"json("hSections":{"detail":{"aLines":[)json"
      R"json({"nHeight":3,"lKeepTogether":false,"aCells":[{"nWidth":30,)json"
      R"json("hContent":{"cType":"TText","hObject":{"cText":"'a' + LINEAS.N"}}}]},)json"
      R"json({"nHeight":3,"lKeepTogether":false,"aCells":[{"nWidth":30,)json"
      R"json("hContent":{"cType":"TText","hObject":{"cText":"'b' + LINEAS.N"}}}]}]}}})json");
  EXPECT_EQ(TextosEtiquetas(A({hTabla})), (std::vector<std::string>{"a10", "a10", "a10"}));
}

// The totals a table adds up in one label are not those a text shows before
// the table in the next: every label shows the same before and after it.
TEST(TZREngineRunLabels, EachLabelStartsWithTheRunsTotals) {
  const Value hTabla = JsonRead(
      R"json({"cType":"TTable","cId":"TB","nLeft":1,"nTop":5,"nWidth":30,"nHeight":20,)json"
      R"json("hSections":{"detail":{"aLines":[{"nHeight":3,"aCells":[{"nWidth":30,)json"
      R"json("hContent":{"cType":"TText","hObject":{"cText":"LINEAS.N"}}}]}]}}})json");
  const std::vector<std::string> aEsperado = {"antes 0", "despues 33", "antes 0", "despues 33", "antes 0",
                                              "despues 33"};
  std::vector<std::string> aTextos =
      TextosEtiquetas(A({Texto("a", "'antes ' + SUM.TOT", 1), hTabla, Texto("d", "'despues ' + SUM.TOT", 26)}),
                      {}, H({{"TOT", Value(H({{"tipo", "N"}, {"formula", "LINEAS.N"}}))}}));
  std::erase_if(aTextos, [](const std::string& c) { return !c.starts_with("antes") && !c.starts_with("despues"); });
  EXPECT_EQ(aTextos, aEsperado);
}

}  // namespace
}  // namespace zr
