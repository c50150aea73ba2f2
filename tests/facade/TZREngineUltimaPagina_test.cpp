// The last page of a page-by-page run whose table shows a line only on the
// last page (a grand total, as on an invoice): every record is printed once,
// and the last-page line once, on the last page, with the final total,
// whether or not the last page can hold its records together with that line,
// in a single pass, in two passes (an invoice whose other pages say
// "Continued") and with records whose detail lines may split over pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TrabajoUltimaPagina.h"

namespace zr {
namespace {

// Paper 200 x 120 mm; table TA at (5, 5), 190 x 100 mm: a 5 mm header 'H';
// a detail of a 5 mm line 'R' + N and a 70 mm line 'TALL' shown for the
// record with T = 1; a footer of a 5 mm line 'S' + SUM.TOT and a 20 mm line
// 'GRAND TOTAL ' + SUM.TOT shown only on the last page; 'Page ' + PAGE()
// below the table. A page that is not the last has 90 mm of body, the last
// one 70 mm.
constexpr std::string_view kPlantilla =
    R"J({"cType":"TDocument","cFormatVersion":"1.0","nPaperWidth":200,"nPaperHeight":120,"cDocumentKind":"report","hAcumVars":{"TOT":{"tipo":"numerico","formula":"LINEAS.AMT"}},"aObjects":[{"cType":"TTable","cId":"TA","nLeft":5,"nTop":5,"nWidth":190,"nHeight":100,"hSections":{"header":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'H'"}}}]}]},"detail":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'R' + LINEAS.N"}}}]},{"nHeight":70,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'TALL'"}}}],"cConditionFormula":"LINEAS.T == 1"}]},"footer":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'S' + SUM.TOT"}}}]},{"nHeight":20,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'GRAND TOTAL ' + SUM.TOT"}}}],"cConditionFormula":"LASTPAGE()"}]}}},{"cType":"TText","cId":"PF","nLeft":5,"nTop":110,"nWidth":60,"nHeight":5,
"cText":"'Page ' + PAGE()"}]})J";

void Reemplazar(std::string& c, std::string_view cDe, std::string_view cA) {
  const std::size_t p = c.find(cDe);
  ASSERT_NE(p, std::string::npos) << cDe;
  c.replace(p, cDe.size(), cA);
}

// The invoice: kPlantilla with a 5 mm footer line 'Continued' between the
// total and the grand total, shown on every page but the last. It runs in
// two passes. A page that is not the last has 85 mm of body, the last 70.
constexpr std::string_view kFactura =
    R"J({"cType":"TDocument","cFormatVersion":"1.0","nPaperWidth":200,"nPaperHeight":120,"cDocumentKind":"report","hAcumVars":{"TOT":{"tipo":"numerico","formula":"LINEAS.AMT"}},"aObjects":[{"cType":"TTable","cId":"TA","nLeft":5,"nTop":5,"nWidth":190,"nHeight":100,"hSections":{"header":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'H'"}}}]}]},"detail":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'R' + LINEAS.N"}}}]},{"nHeight":70,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'TALL'"}}}],"cConditionFormula":"LINEAS.T == 1"}]},"footer":{"aLines":[{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'S' + SUM.TOT"}}}]},{"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'Continued'"}}}],"cConditionFormula":"PAGE() < TOTALPAGES()"},{"nHeight":20,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"c)J"
    R"J(Text":"'GRAND TOTAL ' + SUM.TOT"}}}],"cConditionFormula":"LASTPAGE()"}]}}},{"cType":"TText","cId":"PF","nLeft":5,"nTop":110,"nWidth":60,"nHeight":5,"cText":"'Page ' + PAGE()"}]})J";

struct Variante {
  int nTall = 70;
  bool lLogico = false;      // "hLogicalDocumentBreak" on LINEAS.K
  bool lTotal = false;       // a text 'Pages ' + TOTALPAGES() beside PF
  bool lGranTotal = true;    // false: the footer without its last-page line
  bool lPartir = false;      // both detail lines with "lKeepTogether" false
  std::string_view cBase = kPlantilla;
};

std::string Plantilla(const Variante& v) {
  std::string c(v.cBase);
  const std::string cAlto = R"("nHeight":)" + std::to_string(v.nTall) + ",";
  Reemplazar(c, R"("nHeight":70,)", cAlto);
  if (v.lPartir) {
    Reemplazar(c, cAlto, cAlto + R"("lKeepTogether":false,)");
    Reemplazar(c, R"J({"nHeight":5,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'R' + LINEAS.N"}})J",
               R"J({"nHeight":5,"lKeepTogether":false,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":"'R' + LINEAS.N"}})J");
  }
  if (v.lLogico) {
    Reemplazar(c, R"("cDocumentKind":"report",)",
               R"("cDocumentKind":"report","hLogicalDocumentBreak":{"cDetailGroup":"LINEAS","aFields":["K"]},)");
  }
  if (v.lTotal) {
    Reemplazar(c, R"J("'Page ' + PAGE()"}]})J",
               R"J("'Page ' + PAGE()"},{"cType":"TText","cId":"PT","nLeft":100,"nTop":110,"nWidth":60,)J"
               R"J("nHeight":5,"cText":"'Pages ' + TOTALPAGES()"}]})J");
  }
  if (!v.lGranTotal) {
    Reemplazar(c,
               R"J(,{"nHeight":20,"aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":)J"
               R"J({"cText":"'GRAND TOTAL ' + SUM.TOT"}}}],"cConditionFormula":"LASTPAGE()"})J",
               "");
  }
  return c;
}

using ultima::Defectos;
using ultima::DefectosDiagnostico;
using ultima::Digesto;
using ultima::Mostrar;
using ultima::Paginas;
using ultima::PaginasGanadas;
using ultima::Resultado;
using ultima::TallAlFinal;

// Runs the template over records N = 1, 2, ... with AMT 10 and T = 1 for
// the last record of each document (T = 0 for every record unless lTall);
// aClaves gives K per record (and the documents), or is empty: one
// document, no K.
Resultado Ejecutar(const std::string& cPlantilla, std::size_t n, const std::vector<int>& aClaves = {},
                   bool lTall = true) {
  return ultima::Ejecutar(cPlantilla, TallAlFinal(n, aClaves, lTall), aClaves);
}

// ---- invoices whose last record is tall

// Each case names its template and records; the pages must be exactly
// these, with no error and the diagnostics of a last page of its own.
struct Reproductor {
  const char* cNombre;
  std::string_view cBase;
  int nTall;
  bool lPartir;
  bool lTall;                // T = 1 for the last record of each document
  std::vector<int> aClaves;  // K per record when logical documents are on
  std::size_t n;
  Paginas aEsperadas;
  std::int64_t nPartidas;
};

void ComprobarReproductor(const Reproductor& c) {
  SCOPED_TRACE(c.cNombre);
  const bool lLogico = !c.aClaves.empty();
  Variante v;
  v.cBase = c.cBase;
  v.nTall = c.nTall;
  v.lPartir = c.lPartir;
  v.lLogico = lLogico;
  const Resultado r = Ejecutar(Plantilla(v), c.n, c.aClaves, c.lTall);
  EXPECT_EQ(r.paginas, c.aEsperadas) << Mostrar(r.paginas);
  EXPECT_EQ(r.cError, "");
  const bool lDosPasadas = c.cBase == kFactura;
  EXPECT_EQ(r.cModo, lLogico       ? "logical-documents"
                     : lDosPasadas ? "two-pass"
                                   : "single-pass-selective-finalization");
  EXPECT_EQ(r.diag.Get("nLastDataLine").Num(), static_cast<double>(c.n));
  EXPECT_EQ(r.diag.Get("nPages").Num(), static_cast<double>(c.aEsperadas.size()));
  EXPECT_EQ(ValueText(r.diag.Get("cTerminationReason")),
            lLogico ? "all-logical-documents-consumed" : "all-data-consumed-after-lastpage-split");
  EXPECT_TRUE(r.diag.Get("lLastPageSplit").IsLogical() && r.diag.Get("lLastPageSplit").AsLogical());
  EXPECT_EQ(r.diag.Get("nLastPageSplitPages").Num(), static_cast<double>(c.nPartidas));
  for (const std::string& cDefecto : Defectos(r, TallAlFinal(c.n, c.aClaves, c.lTall), c.aClaves, {c.lPartir, lDosPasadas, false})) {
    ADD_FAILURE() << cDefecto << Mostrar(r.paginas);
  }
}

TEST(TZREngineUltimaPagina, EveryRecordAndTheGrandTotalArePrinted) {
  const Reproductor aCasos[] = {
      {"three records, the last 70 mm taller", kPlantilla, 70, false, true, {}, 3,
       {{"H", "R1", "R2", "R3", "TALL", "S30", "Page 1"}, {"H", "S30", "GRAND TOTAL 30", "Page 2"}}, 1},
      {"one record 80 mm taller", kPlantilla, 80, false, true, {}, 1,
       {{"H", "R1", "TALL", "S10", "Page 1"}, {"H", "S10", "GRAND TOTAL 10", "Page 2"}}, 1},
      {"documents of 1 and 3 records, 80 mm", kPlantilla, 80, false, true, {1, 2, 2, 2}, 4,
       {{"H", "R1", "TALL", "S10", "Page 1"},
        {"H", "S10", "GRAND TOTAL 10", "Page 2"},
        {"H", "R2", "R3", "S20", "Page 1"},
        {"H", "R4", "TALL", "S30", "Page 2"},
        {"H", "S30", "GRAND TOTAL 30", "Page 3"}},
       2},
      {"documents of 2 and 3 records, 70 mm", kPlantilla, 70, false, true, {1, 1, 2, 2, 2}, 5,
       {{"H", "R1", "R2", "TALL", "S20", "Page 1"},
        {"H", "S20", "GRAND TOTAL 20", "Page 2"},
        {"H", "R3", "R4", "R5", "TALL", "S30", "Page 1"},
        {"H", "S30", "GRAND TOTAL 30", "Page 2"}},
       2},
  };
  for (const Reproductor& c : aCasos) ComprobarReproductor(c);
}

// A record taller than a page that does not show the grand total stalls the
// run, as before, and says so; nothing claims that every record was placed.
TEST(TZREngineUltimaPagina, ARecordTallerThanAnyPageStillStalls) {
  Variante v;
  v.nTall = 90;
  const Resultado r = Ejecutar(Plantilla(v), 4);
  EXPECT_EQ(r.cError, "La generacion de paginas se detuvo (stalled-without-consuming-data) tras el registro 3 de 4.");
  EXPECT_EQ(ValueText(r.diag.Get("cTerminationReason")), "stalled-without-consuming-data");
  EXPECT_EQ(r.diag.Get("nLastDataLine").Num(), 3);
  EXPECT_EQ(r.paginas, (Paginas{{"H", "R1", "R2", "R3", "S30", "Page 1"}, {"H", "S30", "Page 2"}}))
      << Mostrar(r.paginas);
}

// Beside TA, a table TB of the 5 mm detail line and the running total
// alone: the last page that follows the records shows TA's header, total
// and grand total, and nothing of TB, which has no last-page line to show.
TEST(TZREngineUltimaPagina, TheLastPageShowsOnlyTheTablesWithLastPageLines) {
  Variante v;
  v.nTall = 80;
  const Value hPlantilla = JsonRead(Plantilla(v));
  Array aObjetos = hPlantilla.AsHash().Get("aObjects").AsArray();
  Hash hTb = aObjetos[0].AsHash().Clone();
  hTb.Set("cId", "TB");
  hTb.Set("nLeft", 100);
  hTb.Set("nWidth", 90);
  Hash hSecciones = hTb.Get("hSections").AsHash();
  hSecciones.Get("detail").AsHash().Get("aLines").AsArray().Erase(1);
  hSecciones.Get("footer").AsHash().Get("aLines").AsArray().Erase(1);
  aObjetos.Insert(1, Value(hTb));
  const Resultado r = Ejecutar(JsonWrite(hPlantilla), 1);
  EXPECT_EQ(r.paginas, (Paginas{{"H", "R1", "TALL", "S10", "H", "R1", "S10", "Page 1"},
                                {"H", "S10", "GRAND TOTAL 10", "Page 2"}}))
      << Mostrar(r.paginas);
}

// ---- every layout of 1 to 4 records with the last one 10 to 85 mm taller

// Each layout prints what the reproducers ask for; those that came out
// right before (the last page holds its records and the grand total, or a
// split of it places every record) come out byte for byte as they did
// (pages digested in facade/ultima_pagina.tsv; ZR_GRABAR_ULTIMA_PAGINA=path
// writes the digests of the layouts that come out right instead).
TEST(TZREngineUltimaPagina, EveryLayoutPrintsEachRecordAndTheGrandTotalOnce) {
  std::map<std::string, std::string> hGrabados;
  for (const auto& l : test::ReadTsv("facade/ultima_pagina.tsv")) {
    if (l.size() >= 2) hGrabados[l[0]] = l[1];
  }
  const char* cGrabar = std::getenv("ZR_GRABAR_ULTIMA_PAGINA");
  ASSERT_TRUE(cGrabar != nullptr || !hGrabados.empty());
  std::ofstream oGrabar;
  if (cGrabar) oGrabar.open(cGrabar);
  for (const bool lLogico : {false, true}) {
    for (std::size_t n = 1; n <= 4; ++n) {
      for (int nTall = 10; nTall <= 85; nTall += 5) {
        // With logical documents the first record is a document of its own.
        std::vector<int> aClaves;
        if (lLogico) {
          for (std::size_t i = 0; i < n; ++i) aClaves.push_back(i == 0 ? 1 : 2);
        }
        const std::string cCaso =
            std::string(lLogico ? "docs" : "one") + "-" + std::to_string(n) + "-" + std::to_string(nTall);
        SCOPED_TRACE(cCaso);
        Variante v;
        v.nTall = nTall;
        v.lLogico = lLogico;
        v.lTotal = true;
        const Resultado r = Ejecutar(Plantilla(v), n, aClaves);
        v.lGranTotal = false;
        const Resultado base = Ejecutar(Plantilla(v), n, aClaves);
        const std::vector<std::string> d = Defectos(r, TallAlFinal(n, aClaves, true), aClaves);
        const std::string cDigesto = Digesto(r.json);
        if (cGrabar) {
          std::string cPaginas;
          for (const auto& p : r.paginas) {
            cPaginas += cPaginas.empty() ? "" : " | ";
            for (const std::string& t : p) cPaginas += "[" + t + "]";
          }
          if (d.empty()) oGrabar << cCaso << '\t' << cDigesto << '\t' << cPaginas << '\n';
          continue;
        }
        std::string cDefectos;
        for (const std::string& c : d) cDefectos += "\n  " + c;
        for (const std::string& c : DefectosDiagnostico(r, PaginasGanadas(r, base), n, lLogico)) {
          cDefectos += "\n  " + c;
        }
        EXPECT_EQ(cDefectos, "") << Mostrar(r.paginas);
        const auto it = hGrabados.find(cCaso);
        if (it != hGrabados.end()) {
          EXPECT_EQ(cDigesto, it->second) << "changed:" << Mostrar(r.paginas);
        }
      }
    }
  }
}


// ---- the invoice in two passes, and records that split

Paginas PaginaFactura(std::size_t nDesde, std::size_t nHasta, std::size_t nPagina, bool lTall = false) {
  std::vector<std::string> p{"H"};
  for (std::size_t i = nDesde; i <= nHasta; ++i) p.push_back("R" + std::to_string(i));
  if (lTall) p.push_back("TALL");
  p.push_back("S" + std::to_string(10 * nHasta));
  p.push_back("Continued");
  p.push_back("Page " + std::to_string(nPagina));
  return {p};
}

Paginas Mas(Paginas a, const Paginas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The invoice's "Continued" reads the page total, so it runs in two passes:
// when its records run out on the page before the last, the last page holds
// what the table prints with no record left.
TEST(TZREngineUltimaPagina, TwoPassInvoicesFindTheirPageCount) {
  const auto ultima = [](std::size_t nTotal, std::size_t nPagina) {
    const std::string t = std::to_string(nTotal);
    return Paginas{{"H", "S" + t, "GRAND TOTAL " + t, "Page " + std::to_string(nPagina)}};
  };
  const Reproductor aCasos[] = {
      {"15 records", kFactura, 70, false, false, {}, 15, Mas(PaginaFactura(1, 15, 1), ultima(150, 2)), 1},
      {"16 records", kFactura, 70, false, false, {}, 16, Mas(PaginaFactura(1, 16, 1), ultima(160, 2)), 1},
      {"17 records", kFactura, 70, false, false, {}, 17, Mas(PaginaFactura(1, 17, 1), ultima(170, 2)), 1},
      {"33 records", kFactura, 70, false, false, {}, 33,
       Mas(Mas(PaginaFactura(1, 17, 1), PaginaFactura(18, 33, 2)), ultima(330, 3)), 1},
      {"three records, the last 70 mm taller", kFactura, 70, false, true, {}, 3,
       Mas(PaginaFactura(1, 3, 1, true), ultima(30, 2)), 1},
      {"one record 80 mm taller", kFactura, 80, false, true, {}, 1, Mas(PaginaFactura(1, 1, 1, true), ultima(10, 2)), 1},
      {"documents of 2 and 3 records, 70 mm", kFactura, 70, false, true, {1, 1, 2, 2, 2}, 5,
       Mas(Mas(PaginaFactura(1, 2, 1, true), ultima(20, 2)),
           Mas(Paginas{{"H", "R3", "R4", "R5", "TALL", "S30", "Continued", "Page 1"}}, ultima(30, 2))),
       2},
  };
  for (const Reproductor& c : aCasos) ComprobarReproductor(c);
}

// A record whose detail lines may split has a later line that fits a page
// without the grand total but not the last page: it goes on a page that is
// not the last, and the grand total follows on a page of its own, drawn
// over nothing.
TEST(TZREngineUltimaPagina, ALaterLineOfASplitRecordKeepsOffTheLastPage) {
  const Reproductor aCasos[] = {
      {"three records, the last 80 mm taller", kPlantilla, 80, true, true, {}, 3,
       {{"H", "R1", "R2", "R3", "S20", "Page 1"}, {"H", "TALL", "S30", "Page 2"}, {"H", "S30", "GRAND TOTAL 30", "Page 3"}},
       1},
      {"documents of 2 and 3 records, 80 mm", kPlantilla, 80, true, true, {1, 1, 2, 2, 2}, 5,
       {{"H", "R1", "R2", "TALL", "S20", "Page 1"},
        {"H", "S20", "GRAND TOTAL 20", "Page 2"},
        {"H", "R3", "R4", "R5", "S20", "Page 1"},
        {"H", "TALL", "S30", "Page 2"},
        {"H", "S30", "GRAND TOTAL 30", "Page 3"}},
       2},
  };
  for (const Reproductor& c : aCasos) ComprobarReproductor(c);

  // Where the tall line and the totals stand on the first case's pages.
  Variante v;
  v.nTall = 80;
  v.lPartir = true;
  const Resultado r = Ejecutar(Plantilla(v), 3);
  ASSERT_EQ(r.franjas.size(), 3u);
  EXPECT_EQ(r.franjas[1], (std::vector<std::pair<double, double>>{{5, 5}, {10, 80}, {100, 5}}));
  EXPECT_EQ(r.franjas[2], (std::vector<std::pair<double, double>>{{5, 5}, {80, 5}, {85, 20}}));
}

// A tall record that no page can hold stalls the two passes too, and says
// so, with the pages the passes made.
TEST(TZREngineUltimaPagina, TwoPassARecordTallerThanAnyPageStillStalls) {
  Variante v;
  v.cBase = kFactura;
  v.nTall = 90;
  const Resultado r = Ejecutar(Plantilla(v), 4);
  EXPECT_EQ(r.cModo, "two-pass");
  EXPECT_EQ(r.cError, "La generacion de paginas se detuvo (stalled-without-consuming-data) tras el registro 3 de 4.");
  EXPECT_EQ(ValueText(r.diag.Get("cTerminationReason")), "stalled-without-consuming-data");
  EXPECT_EQ(r.diag.Get("nLastDataLine").Num(), 3);
  EXPECT_EQ(r.paginas, (Paginas{{"H", "R1", "R2", "R3", "S30", "Continued", "Page 1"}, {"H", "S30", "GRAND TOTAL 30", "Page 2"}}))
      << Mostrar(r.paginas);
}

// A line of the record's own shown only on the last page moves the count
// the invoice settles on: a last page without records would never show it,
// so none is made, and the passes report that no count holds, as before.
TEST(TZREngineUltimaPagina, TwoPassLastPageOfItsOwnNeverDropsARecordsLastPageLine) {
  Variante v;
  v.cBase = kFactura;
  const Value hPlantilla = JsonRead(Plantilla(v));
  Hash hLinea;
  hLinea.Set("nHeight", 5);
  hLinea.Set("cConditionFormula", "PAGE() == TOTALPAGES()");
  Hash hTexto;
  hTexto.Set("cText", "'L'");
  Hash hContenido;
  hContenido.Set("cType", "TText");
  hContenido.Set("hObject", Value(hTexto));
  Hash hCelda;
  hCelda.Set("nWidth", 40);
  hCelda.Set("hContent", Value(hContenido));
  Array aCeldas;
  aCeldas.Add(Value(hCelda));
  hLinea.Set("aCells", Value(aCeldas));
  const Hash hTabla = hPlantilla.AsHash().Get("aObjects").AsArray()[0].AsHash();
  hTabla.Get("hSections").AsHash().Get("detail").AsHash().Get("aLines").AsArray().Add(Value(hLinea));
  const Resultado r = Ejecutar(JsonWrite(hPlantilla), 8, {}, false);
  EXPECT_EQ(r.cModo, "two-pass");
  EXPECT_EQ(r.cError,
            "El total de paginas no se ha estabilizado tras 4 pasadas: el documento se compuso para 2 paginas y tiene 1.");
  EXPECT_EQ(r.paginas, PaginaFactura(1, 8, 1)) << Mostrar(r.paginas);
}

// The layouts of the invoice (two passes, 1 to 40 records, with no tall
// record or with the last one 70 or 80 mm taller) and of the split records
// (one pass, 1 to 4 records, the last 10 to 85 mm taller), with and without
// logical documents (the first record a document of its own). Those that
// came out right before keep their pages byte for byte, and two-pass ones
// their page runs (digests in facade/ultima_pagina_modos.tsv;
// ZR_GRABAR_ULTIMA_PAGINA_MODOS=path writes those that come out right).
TEST(TZREngineUltimaPagina, EveryInvoiceAndSplitLayoutPrintsEachRecordAndTheGrandTotalOnce) {
  const auto hGrabados = ultima::Grabados("facade/ultima_pagina_modos.tsv");
  const char* cGrabar = std::getenv("ZR_GRABAR_ULTIMA_PAGINA_MODOS");
  ASSERT_TRUE(cGrabar != nullptr || !hGrabados.empty());
  std::ofstream oGrabar;
  if (cGrabar) oGrabar.open(cGrabar);
  struct Caso {
    std::string cNombre;
    Variante v;
    std::size_t n;
    bool lTall;
  };
  std::vector<Caso> aCasos;
  for (const bool lLogico : {false, true}) {
    const std::string cDocs = lLogico ? "docs" : "one";
    for (std::size_t n = 1; n <= 40; ++n) {
      for (const int nTall : {0, 70, 80}) {
        Caso c{"invoice-" + cDocs + "-" + std::to_string(n) + "-" + std::to_string(nTall), {}, n, nTall > 0};
        c.v.cBase = kFactura;
        c.v.nTall = nTall > 0 ? nTall : 70;
        c.v.lLogico = lLogico;
        aCasos.push_back(c);
      }
    }
    for (std::size_t n = 1; n <= 4; ++n) {
      for (int nTall = 10; nTall <= 85; nTall += 5) {
        Caso c{"split-" + cDocs + "-" + std::to_string(n) + "-" + std::to_string(nTall), {}, n, true};
        c.v.nTall = nTall;
        c.v.lPartir = true;
        c.v.lLogico = lLogico;
        aCasos.push_back(c);
      }
    }
  }
  for (Caso& c : aCasos) {
    SCOPED_TRACE(c.cNombre);
    std::vector<int> aClaves;
    if (c.v.lLogico) {
      for (std::size_t i = 0; i < c.n; ++i) aClaves.push_back(i == 0 ? 1 : 2);
    }
    const bool lDosPasadas = c.v.cBase == kFactura;
    c.v.lTotal = true;
    const Resultado r = Ejecutar(Plantilla(c.v), c.n, aClaves, c.lTall);
    const std::vector<std::string> d = Defectos(r, TallAlFinal(c.n, aClaves, c.lTall), aClaves, {c.v.lPartir, lDosPasadas});
    const std::string cDigesto = Digesto(r.json);
    const std::string cRuns = lDosPasadas ? std::to_string(r.nRuns) : "-";
    if (cGrabar) {
      std::string cPaginas;
      for (const auto& p : r.paginas) {
        cPaginas += cPaginas.empty() ? "" : " | ";
        for (const std::string& t : p) cPaginas += "[" + t + "]";
      }
      if (d.empty() && r.cError.empty()) oGrabar << c.cNombre << '\t' << cDigesto << '\t' << cRuns << '\t' << cPaginas << '\n';
      continue;
    }
    std::string cDefectos;
    for (const std::string& cD : d) cDefectos += "\n  " + cD;
    if (lDosPasadas) {
      // A split in two passes is a last page that holds no record.
      for (const std::string& cD : DefectosDiagnostico(r, ultima::DocumentosSinRegistroAlFinal(r), c.n, c.v.lLogico)) {
        cDefectos += "\n  " + cD;
      }
      if (!c.v.lLogico) {
        EXPECT_EQ(r.cModo, "two-pass");
      }
    } else {
      c.v.lGranTotal = false;
      const Resultado base = Ejecutar(Plantilla(c.v), c.n, aClaves, c.lTall);
      for (const std::string& cD : DefectosDiagnostico(r, PaginasGanadas(r, base), c.n, c.v.lLogico)) {
        cDefectos += "\n  " + cD;
      }
    }
    EXPECT_EQ(cDefectos, "") << Mostrar(r.paginas);
    const auto it = hGrabados.find(c.cNombre);
    if (it != hGrabados.end()) {
      EXPECT_EQ(cDigesto, it->second.first) << "changed:" << Mostrar(r.paginas);
      EXPECT_EQ(cRuns, it->second.second) << "page runs";
    }
  }
}

}  // namespace
}  // namespace zr
