// TrabajoUltimaPagina.cpp - the last-page tests' jobs and their checker.
#include "tests/support/TrabajoUltimaPagina.h"

#include <algorithm>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"

namespace zr::ultima {

// Sends one LINEAS record per element of aT: N counts from 1, AMT is 10 and T is aT[i]. K is added
// only when aClaves is not empty, and then aClaves must be at least as long as aT. After the run
// it reads the diagnostics, the error text and the page-run count, and then, page by page, the
// JSON, the texts in order and the y and height of every text whose id starts with TA_.
Resultado Ejecutar(const std::string& cPlantilla, const std::vector<int>& aT, const std::vector<int>& aClaves) {
  auto o = TZREngine::New();
  o->Create();
  o->SetEncodingUTF8();
  o->SetPlantillaContent(Value(cPlantilla));
  o->OpenJob();
  for (std::size_t i = 0; i < aT.size(); ++i) {
    Hash h;
    // N is cast to a 64-bit integer so that it is stored as an integer and not as a size_t.
    h.Set("N", static_cast<std::int64_t>(i + 1));
    h.Set("AMT", 10);
    h.Set("T", aT[i]);
    if (!aClaves.empty()) h.Set("K", aClaves[i]);
    o->SendDetalle("LINEAS", Value(h));
  }
  Resultado r;
  const auto oDoc = o->RunEngine();
  r.diag = o->GetPaginationDiagnostics();
  r.cModo = o->GetPerformanceDiagnostics().Get("cMode").AsText();
  r.cError = o->cLastError;
  r.nRuns = static_cast<std::int64_t>(o->GetPerformanceDiagnostics().Get("nPageExecutions").Num());
  // The oDoc check ends the loop at once when RunEngine returns no document, which leaves paginas,
  // json and franjas empty. Pages are numbered from 1.
  for (std::int64_t k = 1; oDoc && k <= oDoc->TotalPaginas(); ++k) {
    const Hash hPagina = oDoc->GetPagina(Value(k));
    r.json.push_back(JsonWrite(Value(hPagina)));
    std::vector<std::string> aTextos;
    std::vector<std::pair<double, double>> aFranjas;
    for (const Value& x : hPagina.Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      // Only text items are read, so a page's list holds the texts alone, in the order the page
      // gives its objects.
      if (h.Get("tipo").AsText() != "texto") continue;
      aTextos.push_back(ValueText(h.Get("texto")));
      if (h.Get("id").AsText().starts_with("TA_")) aFranjas.emplace_back(h.Get("y").Num(), h.Get("alto").Num());
    }
    r.paginas.push_back(std::move(aTextos));
    r.franjas.push_back(std::move(aFranjas));
  }
  // The job is ended only after everything has been read from the document and the facade.
  o->End();
  return r;
}

// Gives T = 1 to each record that ends a document, meaning the last record or one whose next key
// differs. For example, n = 4 with keys {1,1,2,2} gives {0,1,0,1}, and empty keys give {0,0,0,1}.
// When lTall is false the loop never runs and every value stays 0.
std::vector<int> TallAlFinal(std::size_t n, const std::vector<int>& aClaves, bool lTall) {
  std::vector<int> aT(n, 0);
  for (std::size_t i = 0; i < n && lTall; ++i) {
    // Because of the short-circuit in ||, aClaves[i + 1] is read only when i + 1 < n.
    aT[i] = i + 1 == n || (!aClaves.empty() && aClaves[i + 1] != aClaves[i]) ? 1 : 0;
  }
  return aT;
}

// Formats the pages for failure messages: {{"H","R1"}} becomes "\n  page 1: [H] [R1]".
std::string Mostrar(const Paginas& p) {
  std::string c;
  for (std::size_t k = 0; k < p.size(); ++k) {
    c += "\n  page " + std::to_string(k + 1) + ":";
    for (const std::string& t : p[k]) c += " [" + t + "]";
  }
  return c;
}

std::vector<std::vector<std::size_t>> PaginasPorDocumento(const Resultado& r) {
  std::vector<std::vector<std::size_t>> aPaginasDoc;
  for (std::size_t k = 0; k < r.paginas.size(); ++k) {
    const auto& p = r.paginas[k];
    const bool lPrimera = std::any_of(p.begin(), p.end(), [](const std::string& t) {
      return t == "Page 1" || t.starts_with("Page 1 of ");
    });
    // A page that shows page 1 opens a new group. The first page always opens one, even without a
    // page 1, so no page is lost.
    if (lPrimera || aPaginasDoc.empty()) aPaginasDoc.emplace_back();
    aPaginasDoc.back().push_back(k);
  }
  return aPaginasDoc;
}

// Splits the records into documents by runs of equal keys and pairs them in order with the page
// groups. It then checks each page's header, page numbers, records, TALL lines, totals,
// 'Continued' and line positions. It returns one message per failed check, so an empty result
// means the pages passed.
std::vector<std::string> Defectos(const Resultado& r, const std::vector<int>& aT, const std::vector<int>& aClaves,
                                  const Esperado& e) {
  std::vector<std::string> d;
  const auto falla = [&d](bool lBien, const std::string& c) {
    if (!lBien) d.push_back(c);
  };
  const std::size_t n = aT.size();
  const auto tall = [&aT](std::size_t nRegistro) { return aT[nRegistro - 1] == 1; };
  // The documents: runs of equal keys.
  std::vector<std::pair<std::size_t, std::size_t>> aDocs;  // first record (1-based), last
  for (std::size_t i = 1; i <= n; ++i) {
    // Here i counts from 1, so record i is aClaves[i - 1]. Keys {5,5,7} give the documents (1,2)
    // and (3,3).
    if (i == 1 || (!aClaves.empty() && aClaves[i - 1] != aClaves[i - 2])) aDocs.emplace_back(i, i);
    aDocs.back().second = i;
  }
  const std::vector<std::vector<std::size_t>> aPaginasDoc = PaginasPorDocumento(r);
  falla(aPaginasDoc.size() == aDocs.size(), "documents: " + std::to_string(aPaginasDoc.size()));
  // When the counts differ, only the common leading documents are checked; the count mismatch has
  // already been reported.
  for (std::size_t i = 0; i < std::min(aDocs.size(), aPaginasDoc.size()); ++i) {
    const auto [nPrimero, nUltimo] = aDocs[i];
    // Each record carries AMT 10, so a document of records 3 to 5 has the grand total 30.
    const std::string cTotal = std::to_string(10 * (nUltimo - nPrimero + 1));
    const std::size_t m = aPaginasDoc[i].size();
    std::vector<std::string> aRegistros;
    std::vector<std::string> aSecuencia;  // the records and their TALL lines, over the pages
    std::size_t nHechos = 0;              // records printed
    std::size_t nUltimoImpreso = 0;       // the last record printed
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t k = aPaginasDoc[i][j];
      const auto& p = r.paginas[k];
      const std::string cDonde = "document " + std::to_string(i + 1) + " page " + std::to_string(j + 1) + ": ";
      falla(!p.empty() && p.front() == "H", cDonde + "no header first");
      if (e.lPaginaDe) {
        const std::string cPagina = "Page " + std::to_string(j + 1) + " of " + std::to_string(m);
        falla(std::count(p.begin(), p.end(), cPagina) == 1, cDonde + "no " + cPagina);
      } else {
        falla(std::count(p.begin(), p.end(), "Page " + std::to_string(j + 1)) == 1, cDonde + "page number");
        falla(!e.lTotalPaginas || std::count(p.begin(), p.end(), "Pages " + std::to_string(m)) == 1,
              cDonde + "page total");
      }
      for (std::size_t t = 0; t < p.size(); ++t) {
        if (p[t].starts_with("R")) {
          aRegistros.push_back(p[t]);
          aSecuencia.push_back(p[t]);
          ++nHechos;
          // The printed R texts are counted, not parsed, so nUltimoImpreso is the record that
          // should be printed now; a record out of order shows up later in the comparison with
          // aEsperados.
          nUltimoImpreso = nPrimero + nHechos - 1;
        }
        if (p[t] == "TALL") {
          aSecuencia.push_back(p[t]);
          // A TALL must directly follow the R text of the last counted record. With lPartir it may
          // also be the page's second text, right after the header H that is checked first.
          const bool lJunto = t > 0 && p[t - 1] == "R" + std::to_string(nUltimoImpreso);
          falla(lJunto || (e.lPartir && t == 1), cDonde + "TALL apart from its record");
        }
      }
      // The running total of the records printed so far (a record whose
      // TALL is still to come is not counted yet), then the grand total on
      // the last page only, and 'Continued' on the others.
      const bool lPendiente = !aSecuencia.empty() && aSecuencia.back().starts_with("R") && nUltimoImpreso >= 1 &&
                              nUltimoImpreso <= n && tall(nUltimoImpreso);
      // lPendiente looks at the document's sequence over all its pages so far. For example, 3
      // records printed with the third one tall and its TALL not yet seen expects S20, not S30.
      const std::string cSuma = "S" + std::to_string(10 * (nHechos - (lPendiente ? 1 : 0)));
      const auto s = std::find(p.begin(), p.end(), cSuma);
      falla(s != p.end(), cDonde + "no " + cSuma);
      const std::string cGran = "GRAND TOTAL " + cTotal;
      const long nGran = std::count_if(p.begin(), p.end(), [](const std::string& t) { return t.starts_with("GRAND"); });
      const long nSigue = std::count(p.begin(), p.end(), "Continued");
      // On the last page the grand total must be the very next text after the running total; on
      // the other pages 'Continued' takes that place when the template has it.
      if (j + 1 == m) {
        falla(nGran == 1 && s != p.end() && s + 1 != p.end() && *(s + 1) == cGran,
              cDonde + "no " + cGran + " below " + cSuma);
        falla(nSigue == 0, cDonde + "'Continued' on the last page");
      } else {
        falla(nGran == 0, cDonde + "a grand total before the last page");
        falla(nSigue == (e.lContinuado ? 1 : 0) &&
                  (!e.lContinuado || (s != p.end() && s + 1 != p.end() && *(s + 1) == "Continued")),
              cDonde + (e.lContinuado ? "no 'Continued' below " + cSuma : "'Continued'"));
      }
      // The table's lines one below the other, inside its box.
      double y = 5;
      // Each TA_ line must start no higher than the previous line's end, with 0.01 of slack, and
      // end within the box limit. y then moves to that line's bottom.
      for (const auto& [ny, nAlto] : r.franjas[k]) {
        falla(ny + 0.01 >= y && ny + nAlto <= 105.01, cDonde + "a line overlaps another or leaves the box");
        y = ny + nAlto;
      }
    }
    std::vector<std::string> aEsperados;
    std::vector<std::string> aConTall;
    // Builds the two expected orders: the plain list of records, and the same list with a TALL
    // after every tall record.
    for (std::size_t k = nPrimero; k <= nUltimo; ++k) {
      aEsperados.push_back("R" + std::to_string(k));
      aConTall.push_back("R" + std::to_string(k));
      if (tall(k)) aConTall.push_back("TALL");
    }
    falla(aRegistros == aEsperados, "document " + std::to_string(i + 1) + ": records not each once in order");
    falla(aSecuencia == aConTall, "document " + std::to_string(i + 1) + ": TALL not once after its record");
  }
  return d;
}

// Checks that the run reported no error and that the diagnostics count n data lines and as many
// pages as were read back. The split count and flag must agree with nPartidas. The expected reason
// is chosen with lLogico first, so lLogico false and nPartidas 2 expects
// all-data-consumed-after-lastpage-split.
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
  // The value is checked with IsLogical before AsLogical, so a missing or non-logical value fails
  // the check.
  falla(r.diag.Get("lLastPageSplit").IsLogical() && r.diag.Get("lLastPageSplit").AsLogical() == (nPartidas > 0),
        "lLastPageSplit");
  const std::string cRazon = lLogico        ? "all-logical-documents-consumed"
                             : nPartidas > 0 ? "all-data-consumed-after-lastpage-split"
                                             : "all-data-consumed";
  falla(ValueText(r.diag.Get("cTerminationReason")) == cRazon,
        "reason " + ValueText(r.diag.Get("cTerminationReason")));
  return d;
}

// Counts the documents whose last page holds neither an R text nor a TALL line; each such match
// adds 1 to the total.
std::int64_t DocumentosSinRegistroAlFinal(const Resultado& r) {
  std::int64_t nSinRegistros = 0;
  for (const auto& aPaginas : PaginasPorDocumento(r)) {
    const auto& p = r.paginas[aPaginas.back()];
    nSinRegistros +=
        std::none_of(p.begin(), p.end(), [](const std::string& t) { return t.starts_with("R") || t == "TALL"; });
  }
  return nSinRegistros;
}

// The result is negative when r has fewer pages than base.
std::int64_t PaginasGanadas(const Resultado& r, const Resultado& base) {
  return static_cast<std::int64_t>(r.paginas.size()) - static_cast<std::int64_t>(base.paginas.size());
}

std::map<std::string, std::pair<std::string, std::string>> Grabados(std::string_view cFichero) {
  std::map<std::string, std::pair<std::string, std::string>> h;
  for (const auto& l : test::ReadTsv(cFichero)) {
    // Rows with fewer than three columns are skipped, and when a case name repeats the last row
    // wins.
    if (l.size() >= 3) h[l[0]] = {l[1], l[2]};
  }
  return h;
}

std::string Digesto(const std::vector<std::string>& aPaginas) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::string& c : aPaginas) {
    // A 0x1e byte is hashed after each page, so {"ab","c"} and {"a","bc"} give different digests.
    // The bytes are read as unsigned char so none is sign-extended.
    for (const unsigned char b : c + '\x1e') {
      h ^= b;
      h *= 1099511628211ull;
    }
  }
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string c(16, '0');
  // Fills the digits from the right, taking the low four bits at each step, so the result is the
  // 64-bit value in hex with leading zeros.
  for (int i = 15; i >= 0; --i, h >>= 4) c[static_cast<std::size_t>(i)] = kDigitos[h & 15];
  return c;
}

}  // namespace zr::ultima
