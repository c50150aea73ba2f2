// Page-by-page generation with several tables on the same detail records:
// what the facade carries from one page run to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ZREnginePrueba.h"

namespace zr {
namespace {

using prueba::A;
using prueba::H;

Value Linea(const char* cTexto, double nAlto, double nAncho = 38) {
  return Value(H({{"nHeight", Value(Number{nAlto, 1})},
                  {"aCells", A({Value(H({{"nWidth", Value(Number{nAncho, 0})},
                                         {"hContent", Value(H({{"cType", "TText"},
                                                               {"hObject", Value(H({{"cText", cTexto}}))}}))}}))})}}));
}

// A table of 5 mm detail lines with a 5 mm footer showing SUM.TOT: a box
// of nAlto mm holds (nAlto - 5) / 5 records a page.
Value Tabla(const char* cId, double nLeft, double nAlto) {
  return Value(H({{"cType", "TTable"}, {"cId", cId}, {"nLeft", Value(Number{nLeft, 0})}, {"nTop", 0}, {"nWidth", 38},
                  {"nHeight", Value(Number{nAlto, 1})},
                  {"hSections", Value(H({{"detail", Value(H({{"aLines", A({Linea("LINEAS.V", 5)})}}))},
                                         {"footer", Value(H({{"aLines", A({Linea("SUM.TOT", 5)})}}))}}))}}));
}

// Per page and table: the records of the detail lines and the footer text.
struct PaginaTablas {
  std::map<std::string, std::vector<long>> registros;
  std::map<std::string, std::string> pies;
};

std::vector<PaginaTablas> Paginas(TDocumentoRenderizable& oDoc) {
  std::vector<PaginaTablas> out;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    PaginaTablas p;
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      const std::string& id = x.AsHash().Get("id").AsText();
      const std::string tabla = id.substr(0, 1);
      if (id.find("_detail_r") == 1 && id.find("_line_") != std::string::npos && id.find("_border") == std::string::npos) {
        p.registros[tabla].push_back(std::stol(id.substr(10)));
      }
      if (id == tabla + "_footer_0_0_text") p.pies[tabla] = x.AsHash().Get("texto").AsText();
    }
    out.push_back(p);
  }
  return out;
}

std::vector<long> Rango(long a, long b) {
  std::vector<long> v;
  for (long i = a; i < b; ++i) v.push_back(i);
  return v;
}

// Table T fits 4 records a page and U 10: each prints all 12 records once,
// in order, with its own running total, through the page runs and the
// redone last page.
TEST(TZREnginePaginas, TablesOnTheSameRecordsEachPrintEveryRecord) {
  const Hash hPlantilla =
      H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 60},
         {"hAcumVars", Value(H({{"TOT", Value(H({{"tipo", "N"}, {"formula", "LINEAS.V"}}))}}))},
         {"aObjects", A({Tabla("T", 0, 25), Tabla("U", 40, 55)})}});
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (int k = 1; k <= 12; ++k) o->SendDetalle("LINEAS", Value(H({{"V", k}})));
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_EQ(o->GetPaginationDiagnostics().Get("cTerminationReason").AsText(), "all-data-consumed");
  const std::vector<PaginaTablas> paginas = Paginas(*oDoc);
  ASSERT_EQ(paginas.size(), 3u);
  EXPECT_EQ(paginas[0].registros.at("T"), Rango(0, 4));
  EXPECT_EQ(paginas[1].registros.at("T"), Rango(4, 8));
  EXPECT_EQ(paginas[2].registros.at("T"), Rango(8, 12));
  EXPECT_EQ(paginas[0].registros.at("U"), Rango(0, 10));
  EXPECT_EQ(paginas[1].registros.at("U"), Rango(10, 12));
  EXPECT_EQ(paginas[2].registros.count("U"), 0u) << "a finished table prints nothing more";
  EXPECT_EQ(paginas[0].pies, (std::map<std::string, std::string>{{"T", "10"}, {"U", "55"}}));
  EXPECT_EQ(paginas[1].pies, (std::map<std::string, std::string>{{"T", "36"}, {"U", "78"}}));
  EXPECT_EQ(paginas[2].pies, (std::map<std::string, std::string>{{"T", "78"}}));
  o->End();
}

// Table T's first record never fits its body and T stays there, warned;
// U still prints every record, on the pages that follow, before the runs stop.
TEST(TZREnginePaginas, ATableThatCannotMoveOnDoesNotStopTheOthers) {
  Hash hT = Tabla("T", 0, 25).AsHash().Clone();
  hT.Set("hSections", Value(H({{"detail", Value(H({{"aLines", A({Linea("LINEAS.V", 30)})}}))}})));
  const Hash hPlantilla =
      H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 60},
         {"hAcumVars", Value(H({{"TOT", Value(H({{"tipo", "N"}, {"formula", "LINEAS.V"}}))}}))},
         {"aObjects", A({Value(hT), Tabla("U", 40, 55)})}});
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (int k = 1; k <= 12; ++k) o->SendDetalle("LINEAS", Value(H({{"V", k}})));
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_EQ(o->GetPaginationDiagnostics().Get("cTerminationReason").AsText(), "stalled-without-consuming-data");
  std::vector<long> u;
  for (const PaginaTablas& p : Paginas(*oDoc)) {
    EXPECT_EQ(p.registros.count("T"), 0u);
    if (p.registros.count("U")) u.insert(u.end(), p.registros.at("U").begin(), p.registros.at("U").end());
  }
  EXPECT_EQ(u, Rango(0, 12));
  o->End();
}

// A job over table T grouped by LINEAS.P on an 80 x 297 mm page, with the
// accumulator TOT adding LINEAS.V; records {N: i, V: i + 1, P: grupos[i]}.
std::shared_ptr<TZREngine> JobAgrupado(const Hash& hTabla, const char* grupos) {
  Hash h = hTabla.Clone();
  h.Set("hGroup", Value(H({{"cBreakExpression", "LINEAS.P"}})));
  const Hash hPlantilla =
      H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 297},
         {"hAcumVars", Value(H({{"TOT", Value(H({{"tipo", "N"}, {"formula", "LINEAS.V"}}))}}))},
         {"aObjects", A({Value(h)})}});
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (int i = 0; grupos[i] != 0; ++i) {
    o->SendDetalle("LINEAS", Value(H({{"N", i}, {"V", i + 1}, {"P", std::string(1, grupos[i])}})));
  }
  return o;
}

// Page breaks before under grouping, through whole jobs: a detail below its
// group header, and a group footer that keeps with its detail by default.
// Each job prints every record once and consumes all of them.
TEST(TZREnginePaginas, PageBreaksBeforeUnderGroupsConsumeEveryRecord) {
  const auto conSalto = [](Value linea) {
    Hash h = linea.AsHash().Clone();
    h.Set("lPageBreakBefore", true);
    return Value(h);
  };
  const auto seccion = [](Value linea) { return Value(H({{"aLines", A({linea})}})); };
  struct Caso {
    const char* nombre;
    double alto;
    Hash secciones;
    const char* grupos;
    std::vector<std::vector<long>> registros;  // detail records per page
    std::vector<std::string> pies;             // group footer texts, in order
  };
  const Caso casos[] = {
      {"detail under its group header", 100,
       H({{"groupHeader", seccion(Linea("LINEAS.P", 5))}, {"detail", seccion(conSalto(Linea("LINEAS.V", 8)))}}),
       "AAB", {{0}, {1}, {2}}, {}},
      {"detail under its group header, one record", 100,
       H({{"groupHeader", seccion(Linea("LINEAS.P", 5))}, {"detail", seccion(conSalto(Linea("LINEAS.V", 8)))}}),
       "A", {{0}}, {}},
      {"group footer, one record", 270,
       H({{"groupHeader", seccion(Linea("LINEAS.P", 10))},
          {"detail", seccion(Linea("LINEAS.V", 3.5))},
          {"groupFooter", seccion(conSalto(Linea("SUM.TOT", 3)))}}),
       "A", {{0}, {}}, {"1"}},
  };
  for (const Caso& c : casos) {
    Hash hTabla = Tabla("T", 0, c.alto).AsHash().Clone();
    hTabla.Set("hSections", Value(c.secciones));
    auto o = JobAgrupado(hTabla, c.grupos);
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << c.nombre << ": " << o->cLastError;
    EXPECT_EQ(o->GetPaginationDiagnostics().Get("cTerminationReason").AsText(), "all-data-consumed") << c.nombre;
    EXPECT_EQ(o->cLastError, "") << c.nombre;
    std::vector<std::vector<long>> registros;
    std::vector<std::string> pies;
    for (std::int64_t k = 1; k <= oDoc->TotalPaginas(); ++k) {
      registros.emplace_back();
      for (const Value& x : oDoc->GetPagina(Value(k)).Get("objetos").AsArray()) {
        const std::string& id = x.AsHash().Get("id").AsText();
        if (id.rfind("T_detail_r", 0) == 0 && id.find("_line_") != std::string::npos &&
            id.find("_border") == std::string::npos) {
          registros.back().push_back(std::stol(id.substr(10)));
        }
        if (id.rfind("T_groupFooter_r", 0) == 0 && id.size() > 7 && id.substr(id.size() - 7) == "_0_text") {
          pies.push_back(x.AsHash().Get("texto").AsText());
        }
      }
    }
    EXPECT_EQ(registros, c.registros) << c.nombre;
    EXPECT_EQ(pies, c.pies) << c.nombre;
    o->End();
  }
}

// ---- page totals refreshed after the page runs

// Table T, 80 mm by 80 mm, over LINEAS: 5 mm detail lines showing LINEAS.N
// and the given footer lines, with the accumulator TOT adding LINEAS.V.
Hash PlantillaPie(const Array& aPie) {
  const auto seccion = [](const Array& a) { return Value(H({{"aLines", Value(a)}})); };
  const Value hTabla(H({{"cType", "TTable"}, {"cId", "T"}, {"nLeft", 0}, {"nTop", 0}, {"nWidth", 80}, {"nHeight", 80},
                        {"hSections", Value(H({{"detail", seccion(A({Linea("LINEAS.N", 5, 80)}))},
                                               {"footer", seccion(aPie)}}))}}));
  return H({{"cType", "TDocument"}, {"cFormatVersion", "1.0"}, {"nPaperWidth", 80}, {"nPaperHeight", 100},
            {"hAcumVars", Value(H({{"TOT", Value(H({{"tipo", "N"}, {"formula", "LINEAS.V"}}))}}))},
            {"aObjects", A({hTabla})}});
}

const char* const kPieTotal = "'P' + PAGE() + '/' + TOTALPAGES() + ' S' + SUM.TOT";

Value ConCondicion(Value hLinea, const char* cCondicion) {
  Hash h = hLinea.AsHash().Clone();
  h.Set("cConditionFormula", cCondicion);
  return Value(h);
}

// Records {N: i, V: i + 1} for i = 0 .. n - 1, CLIENTE from the list when
// it is not empty.
std::shared_ptr<TZREngine> JobPie(const Hash& hPlantilla, int n, const std::vector<std::string>& aClientes = {}) {
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(JsonWrite(Value(hPlantilla)));
  o->OpenJob();
  for (int i = 0; i < n; ++i) {
    Hash h = H({{"N", i}, {"V", i + 1}});
    if (!aClientes.empty()) h.Set("CLIENTE", aClientes[static_cast<std::size_t>(i)]);
    o->SendDetalle("LINEAS", Value(h));
  }
  return o;
}

using TextosPorPagina = std::vector<std::vector<std::string>>;

// Each page as the texts of T, in order: "d r<k>" for the detail line of
// record k, "F <text>" for a footer line.
TextosPorPagina TextosPaginas(TDocumentoRenderizable& oDoc) {
  TextosPorPagina out;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    out.emplace_back();
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      if (!h.Get("tipo").AsText().starts_with("texto")) continue;
      const std::string& id = h.Get("id").AsText();
      const Value xTexto = h.Get("texto");
      const std::string cTexto = xTexto.IsText() ? xTexto.AsText() : ExpressionText(xTexto);
      if (const long r = TZREngineTestPeer::IndiceRegistroRender(Value(id)); r >= 0) {
        out.back().push_back("d r" + WholeNumberText(static_cast<double>(r)));
      } else if (id.starts_with("T_footer_")) {
        out.back().push_back("F " + cTexto);
      }
    }
  }
  return out;
}

// A text that shows the page count and a running total, refreshed once the
// count is known, keeps the total it was composed with.
TEST(TZREnginePaginas, PageTotalTextKeepsTheTotalItWasComposedWith) {
  auto o = JobPie(PlantillaPie(A({Linea("SUM.TOT", 5, 80), Linea(kPieTotal, 5, 80)})), 3);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_EQ(o->GetPerformanceDiagnostics().Get("cMode").AsText(), "single-pass-selective-finalization");
  EXPECT_EQ(TextosPaginas(*oDoc), (TextosPorPagina{{"d r0", "d r1", "d r2", "F 6", "F P1/1 S6"}}));
  // What the refresh needed is not left in the page.
  for (const Value& x : oDoc->GetPagina(Value(1)).Get("objetos").AsArray()) {
    EXPECT_FALSE(x.AsHash().Has(TContextoEjecucion::kClaveEstadoComposicion));
  }
  o->End();
}

// A two-pass total that never settles (a footer line shown on a single page
// takes the room of two records) keeps the last document and refreshes its
// page texts with its own count: they keep the total they were composed with.
TEST(TZREnginePaginas, UnsettledTwoPassTotalKeepsTheComposedTotals) {
  auto o = JobPie(
      PlantillaPie(A({Linea(kPieTotal, 5, 80), ConCondicion(Linea("'X'", 60, 80), "TOTALPAGES() == 1")})), 5);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  EXPECT_EQ(o->GetPerformanceDiagnostics().Get("cMode").AsText(), "two-pass");
  EXPECT_NE(o->cLastError.find("no se ha estabilizado"), std::string::npos) << o->cLastError;
  EXPECT_EQ(TextosPaginas(*oDoc), (TextosPorPagina{{"d r0", "d r1", "d r2", "d r3", "d r4", "F P1/1 S15"}}));
  for (const Value& x : oDoc->GetPagina(Value(1)).Get("objetos").AsArray()) {
    EXPECT_FALSE(x.AsHash().Has(TContextoEjecucion::kClaveEstadoComposicion));
  }
  o->End();
}

// The refresh of the single pass and the two-pass mode print the same texts:
// the same layout, once with a footer line whose condition needs the page
// count (two passes) and once with one that does not, over several pages,
// with and without logical documents. Every page shows its own running
// total, which restarts with each logical document.
TEST(TZREnginePaginas, SinglePassRefreshAndTwoPassesPrintTheSameTexts) {
  constexpr int n = 40;  // 13 records a page
  struct Caso {
    const char* nombre;
    std::vector<std::string> clientes;
    const char* modoUnaPasada;
  };
  const Caso casos[] = {
      {"one document", {}, "single-pass-selective-finalization"},
      {"logical documents", [] {
         std::vector<std::string> c(n, "A");
         for (int i = 17; i < n; ++i) c[static_cast<std::size_t>(i)] = "B";
         return c;
       }(),
       "logical-documents"},
  };
  for (const Caso& c : casos) {
    std::map<std::string, TextosPorPagina> porCondicion;
    for (const char* cCondicion : {"PAGE() > 0", "TOTALPAGES() > 0"}) {
      const Hash hPlantilla = PlantillaPie(
          A({Linea("SUM.TOT", 5, 80), Linea(kPieTotal, 5, 80), ConCondicion(Linea("'T'", 5, 80), cCondicion)}));
      auto o = JobPie(hPlantilla, n, c.clientes);
      if (!c.clientes.empty()) o->SetLogicalDocumentBreak("LINEAS", "CLIENTE");
      const auto oDoc = o->RunEngine();
      ASSERT_TRUE(oDoc != nullptr) << c.nombre << ": " << o->cLastError;
      const bool lDosPasadas = std::string(cCondicion).starts_with("TOTAL");
      EXPECT_EQ(o->GetPerformanceDiagnostics().Get("cMode").AsText(),
                c.clientes.empty() && lDosPasadas ? "two-pass" : c.modoUnaPasada)
          << c.nombre;
      porCondicion[cCondicion] = TextosPaginas(*oDoc);
      o->End();
    }
    const TextosPorPagina& una = porCondicion["PAGE() > 0"];
    EXPECT_EQ(una, porCondicion["TOTALPAGES() > 0"]) << c.nombre;

    // Pages per document and the running total at each page's end; a
    // logical document numbers its records from 0.
    std::vector<int> aDocPaginas;  // page count of each document
    std::vector<int> aDocPagina;   // each page's number within its document
    std::vector<long> aSumas;
    long nSuma = 0, nBase = 0, nFin = 0;
    for (const auto& p : una) {
      ASSERT_GE(p.size(), 4u) << c.nombre;
      if (aDocPagina.empty() || p.front() == "d r0") {
        nBase = nFin;
        nSuma = 0;
        aDocPaginas.push_back(0);
      }
      aDocPagina.push_back(++aDocPaginas.back());
      for (const std::string& t : p) {
        if (!t.starts_with("d r")) continue;
        const long r = nBase + std::stol(t.substr(3));
        nSuma += r + 1;
        nFin = std::max(nFin, r + 1);
      }
      aSumas.push_back(nSuma);
    }
    EXPECT_EQ(nFin, n) << c.nombre;
    ASSERT_GE(una.size(), 4u) << c.nombre;
    std::size_t d = 0;
    for (std::size_t k = 0; k < una.size(); ++k) {
      if (k > 0 && aDocPagina[k] == 1) ++d;
      const std::string s = WholeNumberText(static_cast<double>(aSumas[k]));
      const std::vector<std::string> pie(una[k].end() - 3, una[k].end());
      EXPECT_EQ(pie, (std::vector<std::string>{"F " + s,
                                               "F P" + WholeNumberText(aDocPagina[k]) + "/" +
                                                   WholeNumberText(aDocPaginas[d]) + " S" + s,
                                               "F T"}))
          << c.nombre << ", page " << k + 1;
    }
  }
}

// Spooled pages keep what their page texts need beside their files: every
// page shows its own running total, and no page carries that kept state.
TEST(TZREnginePaginas, SpooledPagesRefreshWithTheirOwnTotals) {
  constexpr int n = 20000;  // spooled from the first page
  auto o = JobPie(PlantillaPie(A({Linea("SUM.TOT", 5, 80), Linea(kPieTotal, 5, 80)})), n);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  ASSERT_TRUE(oDoc->IsPageSpooling());
  EXPECT_FALSE(oDoc->HasPageSpoolError());
  const std::int64_t nPaginas = oDoc->TotalPaginas();
  ASSERT_GT(nPaginas, 1);
  const std::string cTotal = WholeNumberText(static_cast<double>(nPaginas));
  const TextosPorPagina paginas = TextosPaginas(*oDoc);
  // The first page whose footers disagree, and the pages with a kept state.
  std::string cPrimeraMal;
  std::int64_t nConEstado = 0;
  for (std::int64_t k = 1; k <= nPaginas; ++k) {
    const auto& p = paginas[static_cast<std::size_t>(k - 1)];
    ASSERT_GE(p.size(), 2u) << k;
    const std::string cEsperado =
        "F P" + WholeNumberText(static_cast<double>(k)) + "/" + cTotal + " S" + p[p.size() - 2].substr(2);
    if (cPrimeraMal.empty() && p.back() != cEsperado) {
      cPrimeraMal = "page " + WholeNumberText(static_cast<double>(k)) + ": " + p.back() + " for " + cEsperado;
    }
    for (const Value& x : oDoc->GetPagina(Value(k)).Get("objetos").AsArray()) {
      nConEstado += x.AsHash().Has(TContextoEjecucion::kClaveEstadoComposicion);
    }
  }
  EXPECT_EQ(cPrimeraMal, "");
  EXPECT_EQ(nConEstado, 0);
  EXPECT_EQ(paginas.back()[paginas.back().size() - 2], "F " + WholeNumberText(n * (n + 1.0) / 2));
  o->End();
}

// What a page-count text keeps for the refresh is what it reads: the usual
// "page of pages" footer keeps nothing, the footer beside it that shows the
// running total keeps that total alone. Both print right in a short job and
// in a spooled one, whose marks hold what the spooled items kept.
TEST(TZREnginePaginas, PageTextsKeepOnlyWhatTheyRead) {
  const char* const kPiePaginas = "'Pagina ' + PAGE() + ' de ' + TOTALPAGES()";
  const Hash hPlantilla =
      PlantillaPie(A({Linea("SUM.TOT", 5, 80), Linea(kPieTotal, 5, 80), Linea(kPiePaginas, 5, 80)}));
  {
    auto o = JobPie(hPlantilla, 3);
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
    EXPECT_EQ(TextosPaginas(*oDoc),
              (TextosPorPagina{{"d r0", "d r1", "d r2", "F 6", "F P1/1 S6", "F Pagina 1 de 1"}}));
    o->End();
  }

  constexpr int n = 20000;  // spooled from the first page
  auto o = JobPie(hPlantilla, n);
  const auto oDoc = o->RunEngine();
  ASSERT_TRUE(oDoc != nullptr) << o->cLastError;
  ASSERT_TRUE(oDoc->IsPageSpooling());
  const std::int64_t nPaginas = oDoc->TotalPaginas();
  const std::string cTotal = WholeNumberText(static_cast<double>(nPaginas));
  // Per marked formula, the shapes of the states its items kept: "-" for
  // none, else the state's keys with those of its map in braces.
  std::map<std::string, std::set<std::string>> estados;
  const TextosPorPagina paginas = TextosPaginas(*oDoc);
  for (std::int64_t k = 1; k <= nPaginas; ++k) {
    const auto& p = paginas[static_cast<std::size_t>(k - 1)];
    ASSERT_GE(p.size(), 3u) << k;
    const std::string cPagina = WholeNumberText(static_cast<double>(k));
    EXPECT_EQ(p.back(), "F Pagina " + cPagina + " de " + cTotal);
    EXPECT_EQ(p[p.size() - 2], "F P" + cPagina + "/" + cTotal + " S" + p[p.size() - 3].substr(2));
    const auto* aMarcas = oDoc->GetElementosMarcados(Value(k));
    ASSERT_NE(aMarcas, nullptr) << k;
    for (const auto& m : *aMarcas) {
      std::string cForma = "-";
      if (const Hash* h = m.xEstado.HashIf()) {
        cForma.clear();
        for (const auto& [cClave, v] : *h) {
          cForma += std::string(cClave.view()) + " ";
          if (!v.IsHash()) continue;
          cForma += "{";
          for (const auto& [cVariable, x] : v.AsHash()) cForma += std::string(cVariable.view()) + " ";
          cForma += "} ";
        }
      }
      estados[*m.cFormula].insert(cForma);
    }
  }
  EXPECT_EQ(estados, (std::map<std::string, std::set<std::string>>{{kPiePaginas, {"-"}},
                                                                   {kPieTotal, {"hVariables {SUM.TOT } "}}}));
  o->End();
}

// The lines of every page in the notation of a layout sketch: "d r<K>" for a
// detail line of record K, "gh <text>", "gf <text>", "H <text>", "F <text>"
// for group header, group footer, header and footer lines (the text of the
// line's first cell, "" when it shows none).
std::vector<std::vector<std::string>> Bosquejo(TDocumentoRenderizable& oDoc, const std::string& cTabla) {
  std::vector<std::vector<std::string>> out;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    std::vector<std::string> pagina;
    std::map<std::string, std::string> textos;  // line id stem -> text of its first cell
    const Array objetos = oDoc.GetPagina(Value(k)).Get("objetos").AsArray();
    for (const Value& x : objetos) {
      const std::string& id = x.AsHash().Get("id").AsText();
      if (id.size() > 7 && id.substr(id.size() - 7) == "_0_text") {
        textos[id.substr(0, id.size() - 7)] = x.AsHash().Get("texto").AsText();
      }
    }
    for (const Value& x : objetos) {
      const std::string& id = x.AsHash().Get("id").AsText();
      const std::size_t linea = id.find("_line_");
      if (id.rfind(cTabla + "_", 0) != 0 || linea == std::string::npos || id.find("_border") != std::string::npos) {
        continue;
      }
      // T_<section>[_r<K>]_line_<L>: the cell stem is T_<section>[_r<K>]_<L>.
      const std::string seccion = id.substr(cTabla.size() + 1, linea - cTabla.size() - 1);
      const std::string celda = id.substr(0, linea) + "_" + id.substr(linea + 6);
      const std::string texto = textos.count(celda) ? textos[celda] : "";
      const std::size_t r = seccion.find("_r");
      const std::string nombre = seccion.substr(0, r);
      if (nombre == "detail") pagina.push_back("d r" + seccion.substr(r + 2));
      else if (nombre == "groupHeader" || nombre == "groupHeaderRepeat") pagina.push_back("gh " + texto);
      else if (nombre == "groupFooter") pagina.push_back("gf " + texto);
      else if (nombre == "header") pagina.push_back("H " + texto);
      else pagina.push_back("F " + texto);
    }
    out.push_back(pagina);
  }
  return out;
}

// Group lines judged and shown on the totals they print: a group footer on
// the totals that include the record ending its group, a group header on the
// totals after its own reset; a hidden group line still resets what it names
// at its boundary; a concatenated group header goes only where its record's
// detail and the footer staying with it follow.
TEST(TZREnginePaginas, GroupLinesShowTheirOwnGroupTotals) {
  const auto linea = [](const char* cTexto, double nAlto, std::initializer_list<std::pair<const char*, Value>> extra) {
    Hash h = H({{"nHeight", Value(Number{nAlto, 1})},
                {"aCells", A({Value(H({{"nWidth", 80},
                                       {"hContent", Value(H({{"cType", "TText"},
                                                             {"hObject", Value(H({{"cText", cTexto}}))}}))}}))})}});
    for (const auto& [k, v] : extra) h.Set(k, v);
    return Value(h);
  };
  const auto seccion = [](Value l) { return Value(H({{"aLines", A({l})}})); };
  const Value resetTot = A({"TOT"});
  const Value detalle = seccion(linea("LINEAS.N", 5, {}));
  struct Caso {
    const char* nombre;
    double alto;
    Hash secciones;
    const char* grupos;
    std::vector<std::vector<std::string>> paginas;
  };
  const Caso casos[] = {
      {"a blank-when-zero footer judged on its group's total", 80,
       H({{"detail", detalle},
          {"groupFooter", seccion(linea("IIF(SUM.TOT == 0, '', SUM.TOT)", 5,
                                        {{"lIgnoreEmpty", true}, {"aResetAcumuladores", resetTot}}))}}),
       "ABB", {{"d r0", "gf 1", "d r1", "d r2", "gf 5"}}},
      {"the same footer without the empty test", 80,
       H({{"detail", detalle},
          {"groupFooter", seccion(linea("IIF(SUM.TOT == 0, '', SUM.TOT)", 5, {{"aResetAcumuladores", resetTot}}))}}),
       "ABB", {{"d r0", "gf 1", "d r1", "d r2", "gf 5"}}},
      {"a footer hidden by its condition still resets its total", 80,
       H({{"detail", detalle},
          {"groupFooter", seccion(linea("SUM.TOT", 5,
                                        {{"cConditionFormula", "SUM.TOT > 2"}, {"aResetAcumuladores", resetTot}}))}}),
       "ABB", {{"d r0", "d r1", "d r2", "gf 5"}}},
      {"a header tested for emptiness shows its total after its reset", 80,
       H({{"groupHeader",
           seccion(linea("SUM.TOT", 5, {{"aResetAcumuladores", resetTot}, {"lIgnoreEmpty", true}}))},
          {"detail", detalle}}),
       "AABB", {{"gh 0", "d r0", "d r1", "gh 0", "d r2", "d r3"}}},
      {"the same header without the empty test", 80,
       H({{"groupHeader", seccion(linea("SUM.TOT", 5, {{"aResetAcumuladores", resetTot}}))}, {"detail", detalle}}),
       "AABB", {{"gh 0", "d r0", "d r1", "gh 0", "d r2", "d r3"}}},
      {"a concatenated header goes where its detail and footer follow", 30,
       H({{"header", seccion(linea("'H'", 5, {}))},
          {"footer", seccion(linea("'F'", 5, {}))},
          {"groupHeader", Value(H({{"lConcatNextDataLine", true}, {"aLines", A({linea("LINEAS.P", 3, {})})}}))},
          {"detail", seccion(linea("LINEAS.N", 3, {}))},
          {"groupFooter", seccion(linea("SUM.TOT", 4, {}))}}),
       "AAB", {{"H H", "gh A", "d r0", "d r1", "gf 3", "F F"}, {"H H", "gh B", "d r2", "gf 6", "F F"}}},
  };
  for (const Caso& c : casos) {
    Hash hTabla = H({{"cType", "TTable"}, {"cId", "T"}, {"nLeft", 0}, {"nTop", 0}, {"nWidth", 80},
                     {"nHeight", Value(Number{c.alto, 0})}});
    hTabla.Set("hSections", Value(c.secciones));
    auto o = JobAgrupado(hTabla, c.grupos);
    const auto oDoc = o->RunEngine();
    ASSERT_TRUE(oDoc != nullptr) << c.nombre << ": " << o->cLastError;
    EXPECT_EQ(o->GetPaginationDiagnostics().Get("cTerminationReason").AsText(), "all-data-consumed") << c.nombre;
    EXPECT_EQ(Bosquejo(*oDoc, "T"), c.paginas) << c.nombre;
    o->End();
  }
}

}  // namespace
}  // namespace zr
