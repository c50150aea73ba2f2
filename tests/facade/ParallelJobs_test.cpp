// ParallelJobs_test.cpp - many jobs at once, one facade per job and thread,
// as a report server runs them: every document must be the one the same job
// gives alone. Built into the unit tests and, on its own, into the
// ThreadSanitizer build (ZR_TSAN).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/barcodes/TBarcodeUtil.h"
#include "engine/facade/TZREngine.h"
#include "engine/formulas/TFuncFormulas.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Encoding.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "exporters/TExportCSV.h"
#include "tests/support/TempFolderScope.h"
#include "tests/support/TrabajoAceptacion.h"

namespace zr {
namespace {

// One job: the acceptance template over nRegistros records whose texts
// begin with cPrefijo (Windows-1252 bytes, as the host sends them).
struct Trabajo {
  std::int64_t nRegistros;
  std::string cPrefijo;
};

// What a job produced, in a form that compares cheaply: a spooling job's
// pages come to tens of megabytes of JSON, so each page is kept as the hash
// of its JSON text.
struct Resultado {
  std::vector<std::size_t> aPaginas;  // hash of every page's JSON, in order
  std::string cCsv;      // the CSV export of the job's table
  std::int64_t nPaginas = 0;
  bool lSpooled = false;
  std::string cError;  // the facade's or the exporter's last error
};

// The facade spools a document's pages to temporary files from this many
// records on; the jobs that reach it exercise the temporary-file names.
constexpr std::int64_t kRegistrosSpool = 20000;

// Runs the job start to end on the calling thread. The CSV file goes to
// cCarpeta under a name of the job's own.
Resultado Ejecutar(const Trabajo& t, const std::string& cCarpeta, std::size_t nTrabajo) {
  std::vector<std::string> aTextos;
  aTextos.reserve(static_cast<std::size_t>(t.nRegistros));
  for (std::int64_t k = 1; k <= t.nRegistros; ++k)
    aTextos.push_back(t.cPrefijo + " " + WholeNumberText(static_cast<double>(k)));

  Resultado r;
  auto oEngine = SEMANTICENGINE(aTextos);
  const TZREngine::DocumentoRef oDoc = oEngine->RunEngine();
  if (!oDoc) {
    r.cError = oEngine->cLastError.empty() ? "no document" : oEngine->cLastError;
    oEngine->End();
    return r;
  }
  r.nPaginas = oDoc->TotalPaginas();
  r.lSpooled = oDoc->IsPageSpooling();
  for (std::int64_t k = 1; k <= r.nPaginas; ++k)
    r.aPaginas.push_back(std::hash<std::string>{}(JsonWrite(Value(oDoc->GetPagina(Value(k))))));
  auto oExporter = TExportCSV::New();
  oExporter->Create();
  oExporter->lOverwrite = true;
  const std::string cCsv = cCarpeta + "job" + WholeNumberText(static_cast<double>(nTrabajo)) + ".csv";
  if (oExporter->ExportTable(Value(ObjectRef(oDoc)), "semantic_table", cCsv)) {
    r.cCsv = ReadFile(cCsv);
  } else {
    r.cError = oExporter->GetLastError();
  }
  oExporter->End();
  oEngine->End();
  return r;
}

// The 1-based number of the first page that differs (or that only one of
// the two has); 0 when the pages are the same.
std::size_t PrimeraPaginaDistinta(const Resultado& a, const Resultado& b) {
  const std::size_t n = std::min(a.aPaginas.size(), b.aPaginas.size());
  for (std::size_t k = 0; k < n; ++k)
    if (a.aPaginas[k] != b.aPaginas[k]) return k + 1;
  return a.aPaginas.size() == b.aPaginas.size() ? 0 : n + 1;
}

TEST(ParallelJobsTest, EightFacadesInEightThreadsGiveTheDocumentsOfTheJobsRunAlone) {
  // TMPDIR is set here, before any thread starts; the jobs only read it.
  test::TempFolderScope oTemporal;
  ASSERT_FALSE(oTemporal.Path().empty());
  const std::string cCarpeta = oTemporal.Path() + "/";
  const std::vector<Trabajo> aTrabajos = {
      {40, "Linea"},
      {75, "Art\xED" "culo \"especial\""},  // quotes for the CSV
      {120, "Ni\xF1o; caf\xE9"},         // the CSV separator
      {333, "\x80 importe"},
      {500, "Registro largo que ocupa buena parte de la linea de la tabla"},
      {1001, ""},
      {2024, "Spool \xBA no"},
      // One job spools: under ThreadSanitizer it takes most of the test's time.
      {kRegistrosSpool + 7, "Spool \xBA"},
  };

  // Alone, one after another, on this thread.
  std::vector<Resultado> aSolos;
  for (std::size_t i = 0; i < aTrabajos.size(); ++i) {
    aSolos.push_back(Ejecutar(aTrabajos[i], cCarpeta + "solo_", i));
    const Resultado& r = aSolos.back();
    ASSERT_EQ(r.cError, "") << "job " << i;
    EXPECT_GT(r.nPaginas, 1) << "job " << i;
    EXPECT_EQ(r.lSpooled, aTrabajos[i].nRegistros >= kRegistrosSpool) << "job " << i;
  }
  // Texts arrive converted: the Windows-1252 bytes of a prefix come out as UTF-8.
  EXPECT_NE(aSolos[2].cCsv.find(Cp1252ToUtf8("\"Ni\xF1o; caf\xE9 120\"")), std::string::npos);
  EXPECT_NE(aSolos[7].cCsv.find(Cp1252ToUtf8("Spool \xBA 20007")), std::string::npos);

  // Together: every thread waits at the latch, so the jobs really overlap.
  std::vector<Resultado> aJuntos(aTrabajos.size());
  std::latch oSalida(static_cast<std::ptrdiff_t>(aTrabajos.size()));
  std::vector<std::thread> aHilos;
  for (std::size_t i = 0; i < aTrabajos.size(); ++i) {
    aHilos.emplace_back([&, i] {
      oSalida.arrive_and_wait();
      aJuntos[i] = Ejecutar(aTrabajos[i], cCarpeta + "juntos_", i);
    });
  }
  for (std::thread& h : aHilos) h.join();

  for (std::size_t i = 0; i < aTrabajos.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    EXPECT_EQ(aJuntos[i].cError, "");
    EXPECT_EQ(aJuntos[i].nPaginas, aSolos[i].nPaginas);
    EXPECT_EQ(aJuntos[i].lSpooled, aSolos[i].lSpooled);
    EXPECT_EQ(PrimeraPaginaDistinta(aJuntos[i], aSolos[i]), 0) << "first page that differs (1-based)";
    // A spooling job's CSV has 20000 lines: compare without printing it.
    EXPECT_TRUE(aJuntos[i].cCsv == aSolos[i].cCsv);
  }

  // Every page file a spooling document made is gone with its document; only
  // the CSV files remain.
  for (const std::string& cNombre : oTemporal.Names()) EXPECT_EQ(PathExtension(cNombre), ".csv") << cNombre;
}

// The process-wide pieces that may change while jobs run: a test fixes the
// clock, a host installs another barcode builder. Every read sees one whole
// setting, the old or the new.
TEST(ParallelJobsTest, ClockAndBarcodeBuilderChangeWhileJobsReadThem) {
  const Timestamp t1{Date::FromYMD(2026, 8, 4).julian, 0};
  const Timestamp t2{Date::FromYMD(2027, 1, 1).julian, 45000};
  const auto Millis = [](Timestamp t) { return static_cast<std::int64_t>(t.julian) * 86400000 + t.millis; };
  const TFuncFormulas::BarcodeBuilder fPrueba = [](const Value&, const Value&) {
    Hash h;
    h.Set("tipo", "prueba");
    return Value(h);
  };
  FixLocalNow(t1);
  TBarcodeUtil::InstalarEnFuncFormulas();

  constexpr std::size_t kHilos = 8;
  std::atomic<bool> lFin{false};
  std::latch oSalida(static_cast<std::ptrdiff_t>(kHilos + 1));
  std::vector<int> aFallos(kHilos, 0);
  std::vector<std::thread> aHilos;
  for (std::size_t i = 0; i < kHilos; ++i) {
    aHilos.emplace_back([&, i] {
      auto oLib = TFuncFormulas::New();
      oLib->Create();
      Array aArgs;
      aArgs.Add(Value("12345678"));
      aArgs.Add(Value("CODE128"));
      oSalida.arrive_and_wait();
      do {
        const Timestamp t = LocalNow();
        const std::int64_t n = MonotonicMillis();
        if (!(t == t1 || t == t2) || !(n == Millis(t1) || n == Millis(t2))) ++aFallos[i];
        const Value xCodigo = oLib->Ejecutar("BARCODE", aArgs);
        const Hash* h = xCodigo.HashIf();
        const Value cTipo = h ? h->Get("tipo") : Value();
        if (!cTipo.IsText() || (cTipo.AsText() != "barcode" && cTipo.AsText() != "prueba")) ++aFallos[i];
        if (h && cTipo.AsText() == "barcode" && h->Has("error")) ++aFallos[i];
      } while (!lFin.load());
      oLib->End();
    });
  }
  oSalida.arrive_and_wait();
  for (int k = 0; k < 2000; ++k) {
    FixLocalNow(k % 2 ? t2 : t1);
    if (k % 2) {
      TFuncFormulas::SetBarcodeBuilder(fPrueba);
    } else {
      TBarcodeUtil::InstalarEnFuncFormulas();
    }
  }
  lFin = true;
  for (std::thread& h : aHilos) h.join();
  TBarcodeUtil::InstalarEnFuncFormulas();
  UnfixLocalNow();
  for (std::size_t i = 0; i < kHilos; ++i) EXPECT_EQ(aFallos[i], 0) << "thread " << i;
}

}  // namespace
}  // namespace zr
