// Logical documents: N documents of 5 records each through the facade, time
// per document, beside one plain 5-record job in the same run. The cost per
// document should stay flat from 100 to 1,000 documents.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/facade/TZREngine.h"
#include "engine/run/TDocumentoRenderizable.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"

namespace zr {
namespace {

std::string Template() {
  // An 80 x 30 page holding a table whose detail line prints LINEAS.TEXTO, plus a footer text
  // showing page and total pages.
  return R"json({"cType": "TDocument", "nPaperWidth": 80, "nPaperHeight": 30, "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 2.0, "nTop": 2.0, "nWidth": 76.0, "nHeight": 26.0,
     "hSections": {"header": {"aLines": []}, "footer": {"aLines": []}, "groupHeader": {"aLines": []},
       "groupFooter": {"aLines": []},
       "detail": {"aLines": [{"nHeight": 3.0, "aCells": [{"nWidth": 76.0,
          "hContent": {"cType": "TText", "hObject": {"cText": "LINEAS.TEXTO"}}}]}]}}},
    {"cType": "TText", "cId": "pie", "cText": "STR(PAGE()) + '/' + STR(TOTALPAGES())", "nTop": 26,
     "nWidth": 40, "nHeight": 4}]})json";
}

// Each iteration fills a fresh engine with nDocuments * 5 detail rows while paused; only RunEngine
// is timed.
void Job(benchmark::State& state, std::int64_t nDocuments, bool lBreak) {
  const std::string cTemplate = Template();
  double nSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto o = TZREngine::New();
    o->Create();
    o->SetEncodingUTF8();
    o->SetPlantillaContent(cTemplate);
    o->OpenJob();
    for (std::int64_t k = 0; k < nDocuments * 5; ++k) {
      Hash h;
      // Integer division groups rows in fives: k 0..4 give DOC 0, k 5..9 give DOC 1.
      h.Set("DOC", Value(k / 5));
      h.Set("TEXTO", "Linea " + WholeNumberText(static_cast<double>(k)));
      o->SendDetalle("LINEAS", Value(h));
    }
    // The break on DOC is set after the rows are sent; without it, the rows run as one plain job.
    if (lBreak) o->SetLogicalDocumentBreak("LINEAS", "DOC");
    state.ResumeTiming();
    // RunEngine is also timed with steady_clock, separately from the library's own timing, to feed
    // ms_per_document.
    const auto t0 = std::chrono::steady_clock::now();
    auto oDoc = o->RunEngine();
    nSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    // A null document marks the run failed with the engine's last error.
    if (!oDoc) state.SkipWithError(o->cLastError.c_str());
    o->End();
    state.ResumeTiming();
  }
  // For example, 1,000 documents taking 2 s in one iteration give 2000 / 1000 / 1 = 2 ms per
  // document.
  state.counters["ms_per_document"] =
      nSeconds * 1e3 / static_cast<double>(nDocuments) / static_cast<double>(state.iterations());
}

void BM_PlainJobOf5(benchmark::State& state) { Job(state, 1, false); }
void BM_LogicalDocuments(benchmark::State& state) { Job(state, state.range(0), true); }
BENCHMARK(BM_PlainJobOf5)->Unit(benchmark::kMillisecond);
// One iteration each, since a run sends and renders up to 5,000 rows.
BENCHMARK(BM_LogicalDocuments)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zr
