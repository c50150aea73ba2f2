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
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"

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

struct Resultado {
  std::vector<std::vector<std::string>> paginas;  // the texts of each page's items, in order
  std::vector<std::string> json;                   // each page as JSON
  std::vector<std::vector<std::pair<double, double>>> franjas;  // y and height of the table's texts
  Hash diag;
  std::string cModo;
  std::string cError;
  std::int64_t nRuns = 0;  // page runs over every pass
};

// Runs the template over records N = 1, 2, ... with AMT 10 and T = 1 for
// the last record of each document (T = 0 for every record unless lTall);
// aClaves gives K per record (and the documents), or is empty: one
// document, no K.
Resultado Ejecutar(const std::string& cPlantilla, std::size_t n, const std::vector<int>& aClaves = {},
                   bool lTall = true) {
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(Value(cPlantilla));
  o->OpenJob();
  for (std::size_t i = 0; i < n; ++i) {
    const bool lUltimo = i + 1 == n || (!aClaves.empty() && aClaves[i + 1] != aClaves[i]);
    Hash h;
    h.Set("N", static_cast<std::int64_t>(i + 1));
    h.Set("AMT", 10);
    h.Set("T", lUltimo && lTall ? 1 : 0);
    if (!aClaves.empty()) h.Set("K", aClaves[i]);
    o->SendDetalle("LINEAS", Value(h));
  }
  Resultado r;
  const auto oDoc = o->RunEngine();
  r.diag = o->GetPaginationDiagnostics();
  r.cModo = o->GetPerformanceDiagnostics().Get("cMode").AsText();
  r.cError = o->cLastError;
  r.nRuns = static_cast<std::int64_t>(o->GetPerformanceDiagnostics().Get("nPageExecutions").Num());
  for (std::int64_t k = 1; oDoc && k <= oDoc->TotalPaginas(); ++k) {
    const Hash hPagina = oDoc->GetPagina(Value(k));
    r.json.push_back(JsonWrite(Value(hPagina)));
    std::vector<std::string> aTextos;
    std::vector<std::pair<double, double>> aFranjas;
    for (const Value& x : hPagina.Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      if (h.Get("tipo").AsText() != "texto") continue;
      aTextos.push_back(ValueText(h.Get("texto")));
      if (h.Get("id").AsText().starts_with("TA_")) aFranjas.emplace_back(h.Get("y").Num(), h.Get("alto").Num());
    }
    r.paginas.push_back(std::move(aTextos));
    r.franjas.push_back(std::move(aFranjas));
  }
  o->End();
  return r;
}

using Paginas = std::vector<std::vector<std::string>>;

std::string Mostrar(const Paginas& p) {
  std::string c;
  for (std::size_t k = 0; k < p.size(); ++k) {
    c += "\n  page " + std::to_string(k + 1) + ":";
    for (const std::string& t : p[k]) c += " [" + t + "]";
  }
  return c;
}

// What the pages of each document must show besides their records.
struct Esperado {
  bool lTall = true;         // the last record of each document shows TALL
  bool lPartir = false;      // its TALL may start the page after its record
  bool lContinuado = false;  // 'Continued' below the total on every page but the last
  bool lTotalPaginas = true; // 'Pages ' + the document's page count on every page
};

// The pages of each document: each starts at its "Page 1".
std::vector<std::vector<std::size_t>> PaginasPorDocumento(const Resultado& r) {
  std::vector<std::vector<std::size_t>> aPaginasDoc;
  for (std::size_t k = 0; k < r.paginas.size(); ++k) {
    const auto& p = r.paginas[k];
    if (std::find(p.begin(), p.end(), "Page 1") != p.end() || aPaginasDoc.empty()) aPaginasDoc.emplace_back();
    aPaginasDoc.back().push_back(k);
  }
  return aPaginasDoc;
}

// What is wrong with the pages of n records (keys as for Ejecutar).
std::vector<std::string> Defectos(const Resultado& r, std::size_t n, const std::vector<int>& aClaves,
                                  const Esperado& e = {}) {
  std::vector<std::string> d;
  const auto falla = [&d](bool lBien, const std::string& c) {
    if (!lBien) d.push_back(c);
  };
  // The documents: runs of equal keys.
  std::vector<std::pair<std::size_t, std::size_t>> aDocs;  // first record (1-based), last
  for (std::size_t i = 1; i <= n; ++i) {
    if (i == 1 || (!aClaves.empty() && aClaves[i - 1] != aClaves[i - 2])) aDocs.emplace_back(i, i);
    aDocs.back().second = i;
  }
  const std::vector<std::vector<std::size_t>> aPaginasDoc = PaginasPorDocumento(r);
  falla(aPaginasDoc.size() == aDocs.size(), "documents: " + std::to_string(aPaginasDoc.size()));
  for (std::size_t i = 0; i < std::min(aDocs.size(), aPaginasDoc.size()); ++i) {
    const auto [nPrimero, nUltimo] = aDocs[i];
    const std::string cTotal = std::to_string(10 * (nUltimo - nPrimero + 1));
    const std::size_t m = aPaginasDoc[i].size();
    std::vector<std::string> aRegistros;
    std::vector<std::string> aSecuencia;  // the records and TALL, over the pages
    std::size_t nHechos = 0;
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t k = aPaginasDoc[i][j];
      const auto& p = r.paginas[k];
      const std::string cDonde = "document " + std::to_string(i + 1) + " page " + std::to_string(j + 1) + ": ";
      falla(!p.empty() && p.front() == "H", cDonde + "no header first");
      falla(std::count(p.begin(), p.end(), "Page " + std::to_string(j + 1)) == 1, cDonde + "page number");
      falla(!e.lTotalPaginas || std::count(p.begin(), p.end(), "Pages " + std::to_string(m)) == 1,
            cDonde + "page total");
      for (std::size_t t = 0; t < p.size(); ++t) {
        if (p[t].starts_with("R")) {
          aRegistros.push_back(p[t]);
          aSecuencia.push_back(p[t]);
          ++nHechos;
        }
        if (p[t] == "TALL") {
          aSecuencia.push_back(p[t]);
          const bool lJunto = t > 0 && p[t - 1] == "R" + std::to_string(nUltimo);
          falla(lJunto || (e.lPartir && t == 1), cDonde + "TALL apart from its record");
        }
      }
      // The running total of the records printed so far (a record whose
      // TALL is still to come is not counted yet), then the grand total on
      // the last page only, and 'Continued' on the others.
      const bool lPendiente = e.lTall && aSecuencia.size() == nUltimo - nPrimero + 1;
      const std::string cSuma = "S" + std::to_string(10 * (nHechos - (lPendiente ? 1 : 0)));
      const auto s = std::find(p.begin(), p.end(), cSuma);
      falla(s != p.end(), cDonde + "no " + cSuma);
      const std::string cGran = "GRAND TOTAL " + cTotal;
      const long nGran = std::count_if(p.begin(), p.end(), [](const std::string& t) { return t.starts_with("GRAND"); });
      const long nSigue = std::count(p.begin(), p.end(), "Continued");
      if (j + 1 == m) {
        falla(nGran == 1 && s != p.end() && s + 1 != p.end() && *(s + 1) == cGran, cDonde + "no " + cGran + " below " + cSuma);
        falla(nSigue == 0, cDonde + "'Continued' on the last page");
      } else {
        falla(nGran == 0, cDonde + "a grand total before the last page");
        falla(nSigue == (e.lContinuado ? 1 : 0) && (!e.lContinuado || (s != p.end() && s + 1 != p.end() && *(s + 1) == "Continued")),
              cDonde + (e.lContinuado ? "no 'Continued' below " + cSuma : "'Continued'"));
      }
      // The table's lines one below the other, inside its box.
      double y = 5;
      for (const auto& [ny, nAlto] : r.franjas[k]) {
        falla(ny + 0.01 >= y && ny + nAlto <= 105.01, cDonde + "a line overlaps another or leaves the box");
        y = ny + nAlto;
      }
    }
    std::vector<std::string> aEsperados;
    for (std::size_t k = nPrimero; k <= nUltimo; ++k) aEsperados.push_back("R" + std::to_string(k));
    falla(aRegistros == aEsperados, "document " + std::to_string(i + 1) + ": records not each once in order");
    if (e.lTall) aEsperados.push_back("TALL");
    falla(aSecuencia == aEsperados, "document " + std::to_string(i + 1) + ": TALL not once after its record");
  }
  return d;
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
  for (const std::string& cDefecto : Defectos(r, c.n, c.aClaves, {c.lTall, c.lPartir, lDosPasadas, false})) {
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

std::uint64_t Fnv1a(const std::vector<std::string>& aPaginas) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::string& c : aPaginas) {
    for (const unsigned char b : c + '\x1e') {
      h ^= b;
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::string Hex(std::uint64_t n) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string c(16, '0');
  for (int i = 15; i >= 0; --i, n >>= 4) c[static_cast<std::size_t>(i)] = kDigitos[n & 15];
  return c;
}

// What the diagnostics misreport about that document.
std::int64_t PaginasGanadas(const Resultado& r, const Resultado& base) {
  return static_cast<std::int64_t>(r.paginas.size()) - static_cast<std::int64_t>(base.paginas.size());
}

// nPartidas: the splits of the last page the pages show (for a single pass,
// the pages gained over the same job without the last-page line).
std::vector<std::string> DefectosDiagnostico(const Resultado& r, std::int64_t nPartidas, std::size_t n, bool lLogico) {
  std::vector<std::string> d;
  const auto falla = [&d](bool lBien, const std::string& c) {
    if (!lBien) d.push_back(c);
  };
  falla(r.cError.empty(), "error: " + r.cError);
  falla(r.diag.Get("nLastDataLine").Num() == static_cast<double>(n), "nLastDataLine");
  falla(r.diag.Get("nPages").Num() == static_cast<double>(r.paginas.size()), "nPages");
  falla(r.diag.Get("nLastPageSplitPages").Num() == static_cast<double>(nPartidas),
        "nLastPageSplitPages " + ValueText(r.diag.Get("nLastPageSplitPages")) + ", splits shown " +
            std::to_string(nPartidas));
  falla(r.diag.Get("lLastPageSplit").IsLogical() && r.diag.Get("lLastPageSplit").AsLogical() == (nPartidas > 0),
        "lLastPageSplit");
  const std::string cRazon = lLogico        ? "all-logical-documents-consumed"
                             : nPartidas > 0 ? "all-data-consumed-after-lastpage-split"
                                             : "all-data-consumed";
  falla(ValueText(r.diag.Get("cTerminationReason")) == cRazon,
        "reason " + ValueText(r.diag.Get("cTerminationReason")));
  return d;
}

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
        const std::vector<std::string> d = Defectos(r, n, aClaves);
        const std::string cDigesto = Hex(Fnv1a(r.json));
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
  std::map<std::string, std::pair<std::string, std::string>> hGrabados;
  for (const auto& l : test::ReadTsv("facade/ultima_pagina_modos.tsv")) {
    if (l.size() >= 3) hGrabados[l[0]] = {l[1], l[2]};
  }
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
    const std::vector<std::string> d = Defectos(r, c.n, aClaves, {c.lTall, c.v.lPartir, lDosPasadas});
    const std::string cDigesto = Hex(Fnv1a(r.json));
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
      std::int64_t nSinRegistros = 0;
      for (const auto& aPaginas : PaginasPorDocumento(r)) {
        const auto& p = r.paginas[aPaginas.back()];
        nSinRegistros += std::none_of(p.begin(), p.end(), [](const std::string& t) { return t.starts_with("R"); });
      }
      for (const std::string& cD : DefectosDiagnostico(r, nSinRegistros, c.n, c.v.lLogico)) cDefectos += "\n  " + cD;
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
