// The last page in two passes, however the template tells the last page
// from the others: a grand total shown on LASTPAGE() or on PAGE() ==
// TOTALPAGES(), a "Continued" shown on PAGE() < TOTALPAGES(), and last-page
// blocks up to 70 mm of a 100 mm table. Every record is printed once, the
// grand total once, on the last page, and the page count is the one the
// pages have, whatever count the measuring pass gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/TrabajoUltimaPagina.h"

namespace zr {
namespace {

using ultima::Paginas;
using ultima::Resultado;

constexpr std::string_view kUltimaPagina = "LASTPAGE()";
constexpr std::string_view kPaginaTotal = "PAGE() == TOTALPAGES()";

// Paper 200 x 120 mm; table "TA" at (5, 5), 190 x 100 mm: a 5 mm header
// 'H'; a detail of a 5 mm line 'R' + N and a line 'TALL' shown for the
// record with T = 1; a footer of a 5 mm line 'S' + SUM.TOT, in the invoice a
// 5 mm line 'Continued' shown when PAGE() < TOTALPAGES(), and the grand
// total 'GRAND TOTAL ' + SUM.TOT shown on the last page; 'Page ' + PAGE() +
// ' of ' + TOTALPAGES() below the table.
struct Forma {
  std::string_view cUltima = kUltimaPagina;  // the grand total's condition
  int nGranTotal = 20;                       // its height in mm
  bool lContinuado = false;                  // the invoice's 'Continued'
  int nTall = 70;
  bool lPartir = false;        // both detail lines with "lKeepTogether" false
  bool lLogico = false;        // "hLogicalDocumentBreak" on LINEAS.K
  std::string cCondicionSuma;  // the condition of the 'S' line, if any
  bool lGranTotal = true;      // false: the footer without the grand total
  std::string_view cSigue = "PAGE() < TOTALPAGES()";  // the condition of 'Continued'
  // The two conditions above are suppress conditions: each line is hidden
  // where its condition holds.
  bool lSupresion = false;
};

std::string Linea(int nAlto, std::string_view cTexto, std::string_view cCondicion = "", bool lPartir = false,
                  std::string_view cClave = "cConditionFormula") {
  std::string c = R"J({"nHeight":)J" + std::to_string(nAlto) + ",";
  if (lPartir) c += R"J("lKeepTogether":false,)J";
  c += R"J("aCells":[{"nWidth":40,"hContent":{"cType":"TText","hObject":{"cText":")J" + std::string(cTexto) +
       R"J("}}}])J";
  if (!cCondicion.empty()) c += ",\"" + std::string(cClave) + "\":\"" + std::string(cCondicion) + "\"";
  return c + "}";
}

std::string Plantilla(const Forma& f) {
  const std::string_view cClave = f.lSupresion ? "cSuppressCondition" : "cConditionFormula";
  std::string cPie = Linea(5, "'S' + SUM.TOT", f.cCondicionSuma);
  if (f.lContinuado) cPie += "," + Linea(5, "'Continued'", f.cSigue, false, cClave);
  if (f.lGranTotal) cPie += "," + Linea(f.nGranTotal, "'GRAND TOTAL ' + SUM.TOT", f.cUltima, false, cClave);
  return R"J({"cType":"TDocument","cFormatVersion":"1.0","nPaperWidth":200,"nPaperHeight":120,)J"
         R"J("cDocumentKind":"report",)J" +
         std::string(f.lLogico ? R"J("hLogicalDocumentBreak":{"cDetailGroup":"LINEAS","aFields":["K"]},)J" : "") +
         R"J("hAcumVars":{"TOT":{"tipo":"numerico","formula":"LINEAS.AMT"}},"aObjects":[{"cType":"TTable",)J"
         R"J("cId":"TA","nLeft":5,"nTop":5,"nWidth":190,"nHeight":100,"hSections":{"header":{"aLines":[)J" +
         Linea(5, "'H'") + R"J(]},"detail":{"aLines":[)J" + Linea(5, "'R' + LINEAS.N", "", f.lPartir) + "," +
         Linea(f.nTall, "'TALL'", "LINEAS.T == 1", f.lPartir) + R"J(]},"footer":{"aLines":[)J" + cPie +
         R"J(]}}},{"cType":"TText","cId":"PF","nLeft":5,"nTop":110,"nWidth":80,"nHeight":5,)J"
         R"J("cText":"'Page ' + PAGE() + ' of ' + TOTALPAGES()"}]})J";
}

bool DosPasadas(const Forma& f) {
  return f.lContinuado || f.cUltima != kUltimaPagina || !f.cCondicionSuma.empty();
}

// A page of records nDesde to nHasta, the k-th of m, that is not the last.
Paginas Pagina(std::size_t nDesde, std::size_t nHasta, std::size_t k, std::size_t m, bool lTall = false,
               bool lContinuado = true) {
  std::vector<std::string> p{"H"};
  for (std::size_t i = nDesde; i <= nHasta; ++i) p.push_back("R" + std::to_string(i));
  if (lTall) p.push_back("TALL");
  p.push_back("S" + std::to_string(10 * nHasta));
  if (lContinuado) p.push_back("Continued");
  p.push_back("Page " + std::to_string(k) + " of " + std::to_string(m));
  return {p};
}

// The last page of a document of m pages that holds no record.
Paginas Final(std::size_t nTotal, std::size_t m) {
  const std::string t = std::to_string(nTotal);
  const std::string cPagina = "Page " + std::to_string(m) + " of " + std::to_string(m);
  return {{"H", "S" + t, "GRAND TOTAL " + t, cPagina}};
}

Paginas Mas(Paginas a, const Paginas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What is wrong with a job's pages and diagnostics, for the template f over
// the records aT (keys aClaves).
std::string Defectos(const Resultado& r, const Forma& f, const std::vector<int>& aT, const std::vector<int>& aClaves) {
  std::string c;
  for (const std::string& d : ultima::Defectos(r, aT, aClaves, {f.lPartir, f.lContinuado, false, true})) {
    c += "\n  " + d;
  }
  std::int64_t nPartidas = 0;
  if (DosPasadas(f)) {
    // A split in two passes is a last page that holds no record.
    nPartidas = ultima::DocumentosSinRegistroAlFinal(r);
    const char* cModo = f.lLogico ? "logical-documents" : "two-pass";
    if (r.cModo != cModo) c += "\n  mode " + r.cModo;
  } else {
    Forma sin = f;
    sin.lGranTotal = false;
    nPartidas = ultima::PaginasGanadas(r, ultima::Ejecutar(Plantilla(sin), aT, aClaves));
  }
  for (const std::string& d : ultima::DefectosDiagnostico(r, nPartidas, aT.size(), f.lLogico)) c += "\n  " + d;
  return c;
}

// ---- the reproducers

struct Reproductor {
  const char* cNombre;
  Forma f;
  std::vector<int> aT;       // T per record
  std::vector<int> aClaves;  // K per record when logical documents are on
  Paginas aEsperadas;
};

void Comprobar(const Reproductor& c) {
  SCOPED_TRACE(c.cNombre);
  const Resultado r = ultima::Ejecutar(Plantilla(c.f), c.aT, c.aClaves);
  EXPECT_EQ(r.paginas, c.aEsperadas) << ultima::Mostrar(r.paginas);
  EXPECT_EQ(r.cError, "");
  EXPECT_EQ(Defectos(r, c.f, c.aT, c.aClaves), "") << ultima::Mostrar(r.paginas);
}

std::vector<int> Ts(std::size_t n, int t = 0) { return std::vector<int>(n, t); }

std::vector<int> Claves(std::size_t nPrimero, std::size_t nSegundo) {
  std::vector<int> a(nPrimero, 1);
  a.insert(a.end(), nSegundo, 2);
  return a;
}

// A grand total written PAGE() == TOTALPAGES() is a last-page line as
// LASTPAGE() is: the passes end with a last page of its own where the
// records cannot share the last page with it.
TEST(TZREngineUltimaPaginaTotal, AGrandTotalOnPageEqualsTotalPagesGetsALastPageOfItsOwn) {
  Forma f;
  f.cUltima = kPaginaTotal;
  Forma factura = f;
  factura.lContinuado = true;
  Forma tall = f;
  tall.nTall = 80;
  tall.lPartir = true;
  std::vector<int> aTercero = Ts(3);
  aTercero[2] = 1;
  const Reproductor aCasos[] = {
      {"15 records", f, Ts(15), {}, Mas(Pagina(1, 15, 1, 2, false, false), Final(150, 2))},
      {"the invoice, 16 records", factura, Ts(16), {}, Mas(Pagina(1, 16, 1, 2), Final(160, 2))},
      {"one record 70 mm taller", f, Ts(1, 1), {}, Mas(Pagina(1, 1, 1, 2, true, false), Final(10, 2))},
      {"three records free to split, the third 80 mm taller", tall, aTercero, {},
       {{"H", "R1", "R2", "R3", "S20", "Page 1 of 3"}, {"H", "TALL", "S30", "Page 2 of 3"}, Final(30, 3)[0]}},
  };
  for (const Reproductor& c : aCasos) Comprobar(c);
}

// A last-page block of 60 mm leaves room for six records on the last page,
// where a page that is not the last holds seventeen (the invoice) or
// eighteen: the count is found whatever the measuring pass laid out.
TEST(TZREngineUltimaPaginaTotal, ALargeLastPageBlockFindsItsPageCount) {
  Forma factura;
  factura.nGranTotal = 60;
  factura.lContinuado = true;
  Forma altos = factura;
  altos.nTall = 40;
  Forma suma;
  suma.nGranTotal = 60;
  suma.lPartir = true;
  suma.cCondicionSuma = "TOTALPAGES() > 0";
  Forma facturaLogica = factura;
  facturaLogica.lLogico = true;
  Forma sumaLogica = suma;
  sumaLogica.lLogico = true;
  Paginas aAltos;
  for (std::size_t k = 1; k <= 7; ++k) aAltos = Mas(aAltos, Pagina(k, k, k, 8, true));
  const Reproductor aCasos[] = {
      {"the invoice, 13 records", factura, Ts(13), {}, Mas(Pagina(1, 13, 1, 2), Final(130, 2))},
      {"the invoice, 17 records", factura, Ts(17), {}, Mas(Pagina(1, 17, 1, 2), Final(170, 2))},
      {"the invoice, 30 records", factura, Ts(30), {},
       Mas(Mas(Pagina(1, 17, 1, 3), Pagina(18, 30, 2, 3)), Final(300, 3))},
      {"the invoice, 7 records 40 mm taller", altos, Ts(7, 1), {}, Mas(aAltos, Final(70, 8))},
      {"13 records free to split, the total on TOTALPAGES() > 0", suma, Ts(13), {},
       Mas(Pagina(1, 13, 1, 2, false, false), Final(130, 2))},
      {"the invoice, documents of 2 and 13 records", facturaLogica, Ts(15), Claves(2, 13),
       Mas({{"H", "R1", "R2", "S20", "GRAND TOTAL 20", "Page 1 of 1"}},
           Mas({{"H", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15", "S130",
                 "Continued", "Page 1 of 2"}},
               Final(130, 2)))},
      {"documents of 13 and 2 records free to split", sumaLogica, Ts(15), Claves(13, 2),
       Mas(Mas(Pagina(1, 13, 1, 2, false, false), Final(130, 2)),
           {{"H", "R14", "R15", "S20", "GRAND TOTAL 20", "Page 1 of 1"}})},
  };
  for (const Reproductor& c : aCasos) Comprobar(c);
}

// However its conditions tell the last page from the others, the invoice of
// 13 records with a 60 mm grand total prints the same two pages.
TEST(TZREngineUltimaPaginaTotal, EveryWayOfTellingTheLastPageWorksAlike) {
  struct Condiciones {
    std::string_view cUltima;
    std::string_view cSigue;
    bool lSupresion;
  };
  const Condiciones aCasos[] = {
      {"LASTPAGE()", "PAGE() < TOTALPAGES()", false},
      {"PAGE() == TOTALPAGES()", "PAGE() < TOTALPAGES()", false},
      {"PAGE() >= TOTALPAGES()", "!LASTPAGE()", false},
      {"PAGE() == PAGES()", "PAGE() <> PAGES()", false},
      {"PAGE() < TOTALPAGES()", "PAGE() == TOTALPAGES()", true},
      {"PAGE() <> PAGES()", "PAGE() == PAGES()", true},
  };
  for (const Condiciones& c : aCasos) {
    Forma f;
    f.nGranTotal = 60;
    f.lContinuado = true;
    f.cUltima = c.cUltima;
    f.cSigue = c.cSigue;
    f.lSupresion = c.lSupresion;
    const Reproductor r{c.cUltima.data(), f, Ts(13), {}, Mas(Pagina(1, 13, 1, 2), Final(130, 2))};
    Comprobar(r);
  }
}

// ---- every layout

// The grand total on LASTPAGE() and on PAGE() == TOTALPAGES(), 20 to 70 mm
// high, against 1 to 40 records, with and without 'Continued', plain, with
// the last record 70 mm taller or every record 40 mm taller, kept together
// or free to split, with and without logical documents (the first record a
// document of its own). Those that came out right before the two passes
// looked for their count keep their pages byte for byte, and two-pass ones
// their page runs (digests in facade/ultima_pagina_total.tsv;
// ZR_GRABAR_ULTIMA_PAGINA_TOTAL=path appends those that come out right).
class TZREngineUltimaPaginaTotalCasos : public testing::TestWithParam<std::tuple<std::string_view, int>> {};

TEST_P(TZREngineUltimaPaginaTotalCasos, EachRecordAndTheGrandTotalArePrintedOnce) {
  const auto [cUltima, nGranTotal] = GetParam();
  const auto hGrabados = ultima::Grabados("facade/ultima_pagina_total.tsv");
  const char* cGrabar = std::getenv("ZR_GRABAR_ULTIMA_PAGINA_TOTAL");
  ASSERT_TRUE(cGrabar != nullptr || !hGrabados.empty());
  std::ofstream oGrabar;
  if (cGrabar) oGrabar.open(cGrabar, std::ios::app);
  enum class Tall { kNinguno, kUltimo, kTodos };
  std::vector<std::string> aFallos;
  for (const bool lContinuado : {false, true}) {
    for (const Tall eTall : {Tall::kNinguno, Tall::kUltimo, Tall::kTodos}) {
      for (const bool lPartir : {false, true}) {
        if (eTall == Tall::kNinguno && lPartir) continue;  // nothing to split
        for (const bool lLogico : {false, true}) {
          for (std::size_t n = 1; n <= 40; ++n) {
            Forma f;
            f.cUltima = cUltima;
            f.nGranTotal = nGranTotal;
            f.lContinuado = lContinuado;
            f.nTall = eTall == Tall::kTodos ? 40 : 70;
            f.lPartir = lPartir;
            f.lLogico = lLogico;
            std::vector<int> aClaves;
            if (lLogico) aClaves = Claves(1, n - 1);
            const std::vector<int> aT = eTall == Tall::kNinguno ? Ts(n)
                                        : eTall == Tall::kTodos  ? Ts(n, 1)
                                                                 : ultima::TallAlFinal(n, aClaves, true);
            const std::string cCaso =
                std::string(cUltima == kUltimaPagina ? "lastpage" : "total") + "-" + std::to_string(nGranTotal) +
                (lContinuado ? "-invoice" : "-plain") +
                (eTall == Tall::kNinguno ? "-flat" : eTall == Tall::kUltimo ? "-tall-last" : "-tall-every") +
                (lPartir ? "-split" : "") + (lLogico ? "-docs-" : "-one-") + std::to_string(n);
            const Resultado r = ultima::Ejecutar(Plantilla(f), aT, aClaves);
            const std::string cDefectos = Defectos(r, f, aT, aClaves);
            const std::string cDigesto = ultima::Digesto(r.json);
            const std::string cRuns = DosPasadas(f) ? std::to_string(r.nRuns) : "-";
            if (cGrabar) {
              if (cDefectos.empty()) oGrabar << cCaso << '\t' << cDigesto << '\t' << cRuns << '\n';
              continue;
            }
            std::string cFallo;
            if (!cDefectos.empty()) cFallo = cDefectos;
            const auto it = hGrabados.find(cCaso);
            if (it != hGrabados.end() && cDigesto != it->second.first) cFallo += "\n  pages changed";
            if (it != hGrabados.end() && cRuns != it->second.second) {
              cFallo += "\n  page runs " + cRuns + ", were " + it->second.second;
            }
            if (!cFallo.empty()) aFallos.push_back(cCaso + ":" + cFallo + ultima::Mostrar(r.paginas));
          }
        }
      }
    }
  }
  std::string cInforme;
  for (std::size_t i = 0; i < aFallos.size() && i < 12; ++i) cInforme += "\n" + aFallos[i];
  EXPECT_TRUE(aFallos.empty()) << aFallos.size() << " layouts are wrong, the first:" << cInforme;
}

INSTANTIATE_TEST_SUITE_P(Alturas, TZREngineUltimaPaginaTotalCasos,
                         testing::Combine(testing::Values(kUltimaPagina, kPaginaTotal),
                                          testing::Values(20, 30, 40, 50, 60, 70)),
                         [](const testing::TestParamInfo<std::tuple<std::string_view, int>>& i) {
                           return std::string(std::get<0>(i.param) == kUltimaPagina ? "LastPage" : "PageTotal") +
                                  std::to_string(std::get<1>(i.param));
                         });

}  // namespace
}  // namespace zr
