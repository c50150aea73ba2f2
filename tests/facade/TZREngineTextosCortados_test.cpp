// Texts cut over pages, through whole jobs: every page prints its own lines
// of the text, in whole characters and with the style of the runs they came
// from, in every run mode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/facade/TZREngine.h"
#include "engine/formulas/TContextoEjecucion.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/FragmentosTexto.h"

namespace zr {
namespace {

using prueba::H;

// A template whose only object is the given object entry (JSON text).
std::string Plantilla(std::string_view cObjeto) {
  return R"({"cType":"TDocument","cFormatVersion":"1.0","aObjects":[)" + std::string(cObjeto) + "]}";
}

// A job on the template with the header variables CAB and nDetalle records
// of LINEAS (N = 1, 2, ...); nil when it did not run.
struct Trabajo {
  std::shared_ptr<TZREngine> o;
  std::shared_ptr<TDocumentoRenderizable> oDoc;
  std::string cModo;
};

Trabajo Ejecutar(const std::string& cPlantilla, const Hash& hCab, int nDetalle, bool lLogicos = false) {
  Trabajo t;
  t.o = TZREngine::New();
  t.o->Create();
  t.o->SetEncodingUTF8();
  t.o->SetPlantillaContent(Value(cPlantilla));
  t.o->OpenJob();
  t.o->SendDataVar(Value("CAB"), Value(hCab));
  for (int i = 1; i <= nDetalle; ++i) t.o->SendDetalle("LINEAS", Value(H({{"N", i}, {"DOC", "A"}})));
  if (lLogicos) t.o->SetLogicalDocumentBreak("LINEAS", "DOC");
  t.oDoc = t.o->RunEngine();
  t.cModo = t.o->GetPerformanceDiagnostics().Get("cMode").AsText();
  return t;
}

// The pieces of object A, page by page (its fragments, or the item itself).
std::vector<Hash> PiezasDeA(TDocumentoRenderizable& oDoc) {
  std::vector<Hash> a;
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      const Hash& h = x.AsHash();
      const Value xOrigen = h.Get("idOrigenPaginacion", h.Get("id"));
      if (xOrigen.IsText() && xOrigen.AsText() == "A") a.push_back(h);
    }
  }
  return a;
}

std::vector<std::string> Textos(const std::vector<Hash>& aPiezas) {
  std::vector<std::string> a;
  for (const Hash& h : aPiezas) a.push_back(h.Get("texto").IsText() ? h.Get("texto").AsText() : "?");
  return a;
}

// Each piece's runs as "tag:text".
std::vector<std::vector<std::string>> Runs(const std::vector<Hash>& aPiezas) {
  std::vector<std::vector<std::string>> a;
  for (const Hash& h : aPiezas) {
    a.emplace_back();
    for (const Value& r : h.Get("runs").AsArray()) {
      a.back().push_back(std::to_string(static_cast<int>(r.AsHash().Get("nTag").Num())) + ":" +
                         r.AsHash().Get("cText").AsText());
    }
  }
  return a;
}

bool SinEstadoGuardado(TDocumentoRenderizable& oDoc) {
  for (std::int64_t k = 1; k <= oDoc.TotalPaginas(); ++k) {
    for (const Value& x : oDoc.GetPagina(Value(k)).Get("objetos").AsArray()) {
      if (x.AsHash().Has(TContextoEjecucion::kClaveEstadoComposicion)) return false;
    }
  }
  return true;
}

// A text that may break over pages and shows the page count: each page
// prints its own line, as with no detail record, without the page-count
// function or in the two passes (which such a template now takes), and the
// count is the real one.
TEST(TZREngineTextosCortados, CutPageCountTextPrintsEachPageItsOwnLines) {
  const std::string cReportado =
      R"j({"cType":"TText","cId":"A","nLeft":1,"nTop":1,"nWidth":100,"nHeight":4,"nFontSize":10,"lAllowPageBreak":true,"cText":"IIF(TOTALPAGES() == -7, '', CAB.T)"})j";
  const auto conTexto = [&](std::string_view cFormula) {
    std::string c = cReportado;
    const std::string cAntes = R"j("IIF(TOTALPAGES() == -7, '', CAB.T)")j";
    c.replace(c.find(cAntes), cAntes.size(), cFormula);
    return c;
  };
  struct Caso {
    const char* nombre;
    std::string cObjeto;
    int nDetalle;
    const char* cModo;
    std::vector<std::string> aPaginas;
  };
  const Caso casos[] = {
      {"as reported", cReportado, 1, "two-pass", {"ab", "cd"}},
      {"no detail record", cReportado, 0, "single-pass-label-or-no-detail", {"ab", "cd"}},
      {"no page-count function", conTexto(R"("CAB.T")"), 1, "single-pass-no-prepagination", {"ab", "cd"}},
      {"the count on its own line", conTexto(R"j("'P' + PAGE() + '/' + TOTALPAGES() + CRLF + CAB.T")j"), 3,
       "two-pass", {"P1/3", "ab", "cd"}},
  };
  for (const Caso& c : casos) {
    Trabajo t = Ejecutar(Plantilla(c.cObjeto), H({{"T", "ab\ncd"}}), c.nDetalle);
    ASSERT_TRUE(t.oDoc != nullptr) << c.nombre << ": " << t.o->cLastError;
    EXPECT_EQ(t.cModo, c.cModo) << c.nombre;
    EXPECT_EQ(t.oDoc->TotalPaginas(), static_cast<std::int64_t>(c.aPaginas.size())) << c.nombre;
    EXPECT_EQ(Textos(PiezasDeA(*t.oDoc)), c.aPaginas) << c.nombre;
    EXPECT_TRUE(SinEstadoGuardado(*t.oDoc)) << c.nombre;
    t.o->End();
  }
}

// A formatted text that drops its blank lines: its runs drop them too, so
// each page's runs spell that page's lines with their own styles, and a
// character is never split between two runs. With the blank lines kept, a
// line break stays with the run that holds it.
TEST(TZREngineTextosCortados, CutFormattedTextRunsSpellTheirPageLines) {
  const std::string cReportado =
      R"({"cType":"TFormattedText","cId":"A","nLeft":1,"nTop":1,"nWidth":100,"nHeight":4,"nFontSize":10,"lAllowPageBreak":true,"lKeepEmptyParagraphs":false,"cText":"CAB.T","aRichTextRuns":[{"cExpression":"CAB.A","nTag":0},{"cExpression":"CAB.B","nTag":1}]})";
  std::string cDosLineas = cReportado;
  cDosLineas.replace(cDosLineas.find(R"("nHeight":4)"), 11, R"("nHeight":8.5)");
  cDosLineas.erase(cDosLineas.find(R"("lKeepEmptyParagraphs":false,)"), 29);
  struct Caso {
    const char* nombre;
    const std::string& cObjeto;
    Hash hCab;
    std::vector<std::string> aTextos;
    std::vector<std::vector<std::string>> aRuns;
  };
  const Caso casos[] = {
      {"a", cReportado, H({{"T", "ab\n \ncd"}, {"A", "ab\n \n"}, {"B", "cd"}}), {"ab", "cd"}, {{"0:ab"}, {"1:cd"}}},
      {"b", cReportado, H({{"T", "ab\n \n\xE6\x97\xA5x"}, {"A", "ab\n \n"}, {"B", "\xE6\x97\xA5x"}}),
       {"ab", "\xE6\x97\xA5x"}, {{"0:ab"}, {"1:\xE6\x97\xA5x"}}},
      {"c", cDosLineas, H({{"T", "\n\n\n"}, {"A", "\n\n"}, {"B", "\n"}}), {"\n", "\n"}, {{"0:\n"}, {"1:\n"}}},
  };
  for (const Caso& c : casos) {
    Trabajo t = Ejecutar(Plantilla(c.cObjeto), c.hCab, 0);
    ASSERT_TRUE(t.oDoc != nullptr) << c.nombre << ": " << t.o->cLastError;
    const std::vector<Hash> aPiezas = PiezasDeA(*t.oDoc);
    EXPECT_EQ(Textos(aPiezas), c.aTextos) << c.nombre;
    EXPECT_EQ(Runs(aPiezas), c.aRuns) << c.nombre;
    t.o->End();
  }
}

// Random texts of words, blanks, TABs, CR, CR LF, blank lines and
// multi-byte characters, shown by a breakable text (plain or formatted, its
// runs the text cut at random bytes, with or without its blank lines and
// outer blanks), with and without a page-count function, in every run mode
// that can cut it. Every mode prints the same pieces, and those pieces give
// back, line by line and byte by byte with its run's style, what the same
// text prints when it may not break.
TEST(TZREngineTextosCortados, RandomCutTextsPrintTheSameLinesInEveryMode) {
  static constexpr const char* kFichas[] = {"ab", "c d", " ", "\t", "\n", "\r", "\r\n", "\n \n",
                                            "\xE6\x97\xA5", "\xC3\xA9", "palabra larga"};
  std::mt19937 gen(4402);
  for (int ronda = 0; ronda < 60; ++ronda) {
    std::string cTexto;
    for (int n = 1 + static_cast<int>(gen() % 16); n > 0; --n) cTexto += kFichas[gen() % std::size(kFichas)];
    std::vector<std::string> aPartes;
    for (std::size_t i = 0; i < cTexto.size();) {
      const std::size_t n = std::min<std::size_t>(cTexto.size() - i, 1 + gen() % 8);
      aPartes.push_back(cTexto.substr(i, n));
      i += n;
    }
    Hash hCab = H({{"T", cTexto}});
    std::string cRuns;
    for (std::size_t i = 0; i < aPartes.size(); ++i) {
      hCab.Set("R" + std::to_string(i), aPartes[i]);
      cRuns += std::string(i ? "," : "") + R"({"cExpression":"CAB.R)" + std::to_string(i) + R"(","nTag":)" +
               std::to_string(i) + "}";
    }
    const bool lFormateado = gen() % 3 != 0;
    const bool lConservar = gen() % 2 == 0;
    const bool lRecortar = gen() % 4 == 0;
    const std::string cAlto = gen() % 2 ? "4" : "8.5";
    const auto objeto = [&](bool lCortable, std::string_view cFormula) {
      std::string c = R"({"cType":")" + std::string(lFormateado ? "TFormattedText" : "TText") +
                      R"(","cId":"A","nLeft":1,"nTop":1,"nWidth":60,"nHeight":)" + cAlto +
                      R"(,"nFontSize":10,"lAllowPageBreak":)" + (lCortable ? "true" : "false") +
                      R"(,"lKeepEmptyParagraphs":)" + (lConservar ? "true" : "false") +
                      R"(,"lTrimSpaces":)" + (lRecortar ? "true" : "false") + R"(,"cText":")" +
                      std::string(cFormula) + R"(")";
      if (lFormateado) c += R"(,"aRichTextRuns":[)" + cRuns + "]";
      return Plantilla(c + "}");
    };
    const std::string cCaso = "round " + std::to_string(ronda) + " [" + cTexto + "]";

    // What the text prints whole: its text and, formatted, its runs.
    Trabajo tEntero = Ejecutar(objeto(false, "CAB.T"), hCab, 0);
    ASSERT_TRUE(tEntero.oDoc != nullptr) << cCaso;
    const std::vector<Hash> aEntero = PiezasDeA(*tEntero.oDoc);
    ASSERT_EQ(aEntero.size(), 1u) << cCaso;
    const std::string cImpreso = aEntero[0].Get("texto").AsText();
    std::vector<std::string> aRunsImpresos;
    if (lFormateado) {
      for (const Value& r : aEntero[0].Get("runs").AsArray()) aRunsImpresos.push_back(r.AsHash().Get("cText").AsText());
      std::string cUnido;
      for (const std::string& r : aRunsImpresos) cUnido += r;
      EXPECT_EQ(cUnido, cImpreso) << cCaso << ": the runs spell the text";
    }
    const test::TextoFuente oFuente = test::FuenteDeRuns(cImpreso, aRunsImpresos);
    tEntero.o->End();

    struct Modo {
      const char* cFormula;
      int nDetalle;
      bool lLogicos;
    };
    const Modo modos[] = {
        {"CAB.T", 0, false},
        {"IIF(TOTALPAGES() == -7, '', CAB.T)", 0, false},
        {"CAB.T", 2, false},
        {"IIF(TOTALPAGES() == -7, '', CAB.T)", 2, false},
        {"IIF(PAGE() == -7, '', CAB.T)", 2, true},
        {"IIF(TOTALPAGES() == -7, '', CAB.T)", 2, true},
    };
    std::vector<Hash> aReferencia;
    for (const Modo& m : modos) {
      Trabajo t = Ejecutar(objeto(true, m.cFormula), hCab, m.nDetalle, m.lLogicos);
      ASSERT_TRUE(t.oDoc != nullptr) << cCaso << " " << m.cFormula << ": " << t.o->cLastError;
      const std::string cModo = cCaso + " " + t.cModo + " " + m.cFormula;
      const std::vector<Hash> aPiezas = PiezasDeA(*t.oDoc);
      ASSERT_FALSE(aPiezas.empty()) << cModo;
      if (aReferencia.empty()) {
        aReferencia = aPiezas;
        if (aPiezas[0].Has("nPaginaContinuacion")) {
          EXPECT_EQ(test::ComprobarFragmentos(oFuente, aPiezas, lFormateado ? "nTag" : ""), "") << cModo;
        } else {
          ASSERT_EQ(aPiezas.size(), 1u) << cModo;
          EXPECT_EQ(aPiezas[0].Get("texto").AsText(), cImpreso) << cModo;
        }
      } else {
        EXPECT_EQ(Textos(aPiezas), Textos(aReferencia)) << cModo;
        if (lFormateado) {
          EXPECT_EQ(Runs(aPiezas), Runs(aReferencia)) << cModo;
        }
      }
      EXPECT_TRUE(SinEstadoGuardado(*t.oDoc)) << cModo;
      t.o->End();
    }
  }
}

}  // namespace
}  // namespace zr
