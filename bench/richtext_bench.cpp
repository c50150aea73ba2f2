// Speed of rich content: RTF to HTML (1 MB and 2 MB), HTML to RTF (200 KB
// with 5,000 tags and twice that) and placeholder filling (10,000 and
// 20,000 placeholders). Each pair shows whether the time grows linearly;
// on a shared machine compare the "min" rows of one run
// (--benchmark_repetitions=9).
//
// Hostile RTF at 1, 2, 4 and 10 MB: a font table of entries that never name
// their font, and nothing but opening braces. The time must grow linearly
// (at most 2.3 times per doubling) and "peak_per_input", the peak of live
// heap bytes during one conversion over the input's size, stay at most 4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/CountingAllocator.h"
#include "engine/texts/RichTextContent.h"
#include "engine/texts/RichTextHtmlToRtf.h"
#include "engine/texts/RichTextRtfToHtml.h"

namespace zr {
namespace {

// An RTF document of about `bytes` bytes: tables, then formatted paragraphs.
std::string Rtf(std::size_t bytes) {
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}{\\*\\generator bench;}\\viewkind4\\uc1\\pard\\f0\\fs24 ";
  const std::string para =
      "Texto normal con {\\b negrita} y {\\i cursiva}, \\cf1 rojo\\cf0 , caf\\'e9 y caf\\u233? "
      "{\\f1\\fs20 monoespaciado} <&> \\tab tabulado\\par\n";
  while (s.size() + para.size() < bytes) s += para;
  return s + "}";
}

// `tags` tags in HTML of about 40 bytes a tag (200 KB for 5,000 tags).
std::string Html(int tags) {
  std::string s;
  const std::string item =
      "<p style=\"text-align:center;color:#ff0000\">Hola <b>negrita</b> y texto corriente de un informe, "
      "con importes, fechas y referencias de cliente que ocupan la mayor parte de la l\xC3\xADnea, "
      "como en un albar\xC3\xA1n o una factura de verdad, con algo m\xC3\xA1s de texto aqu\xC3\xAD, "
      "con importes y fechas <span style=\"font-size:12px;font-family:Verdana\">peque&ntilde;o &amp; caf\xC3\xA9"
      "</span> y unas palabras m\xC3\xA1s para llenar la l\xC3\xADnea como en una carta real.</p>"
      "<ul><li>uno</li></ul>";  // 12 tags
  for (int i = 0; i < tags / 12; ++i) s += item;
  return s;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::string Plantilla(int placeholders) {
  std::string s;
  for (int i = 0; i < placeholders; ++i) s += "<p>Cliente {{ NOMBRE }} importe {{IMPORTE}}</p>";
  return s;
}

void BM_RtfToHtml(benchmark::State& state) {
  const Value rtf(Rtf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::string html = ZRRICHTEXTRTFTOHTML(rtf);
    benchmark::DoNotOptimize(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.AsText().size()));
}
BENCHMARK(BM_RtfToHtml)->Arg(256 << 10)->Arg(512 << 10)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

void BM_HtmlToRtf(benchmark::State& state) {
  const std::string html = Html(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string rtf = ZRRICHTEXTHTMLTORTF(html);
    benchmark::DoNotOptimize(rtf);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(html.size()));
  state.counters["kB"] = static_cast<double>(html.size()) / 1000.0;
}
BENCHMARK(BM_HtmlToRtf)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

void BM_Interpolate(benchmark::State& state) {
  // Two placeholders per piece: range(0) placeholders in all.
  const Value content(Plantilla(static_cast<int>(state.range(0)) / 2));
  const Value evaluador = Value::Fn([](std::span<const Value> a) -> Value {
    return Value(a[0].AsText() == "NOMBRE" ? "Garc\xC3\xAD" "a & hijos" : "1234.50");
  });
  const Value formato("html");
  for (auto _ : state) {
    std::string out = ZRRICHTEXTINTERPOLATE(content, formato, evaluador);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Interpolate)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

// A font table of about `bytes` bytes whose entries have neither a blank
// nor a ";", then one word of text.
std::string TablaDeFuentesSinNombres(std::size_t bytes) {
  std::string s = "{\\rtf1{\\fonttbl";
  const std::string entrada = "{\\f1\\fnil}";
  while (s.size() + entrada.size() < bytes) s += entrada;
  return s + "}x}";
}

std::string SoloLlaves(std::size_t bytes) { return "{\\rtf1 " + std::string(bytes, '{') + "x"; }

// One conversion per iteration, with the peak of live heap bytes it takes.
void ConvertirConPico(benchmark::State& state, const Value& rtf) {
  std::int64_t nPico = 0;
  for (auto _ : state) {
    bench::ResetPeak();
    const std::int64_t nBase = bench::g_alloc.live;
    {
      std::string html = ZRRICHTEXTRTFTOHTML(rtf);
      benchmark::DoNotOptimize(html);
    }
    nPico = std::max(nPico, bench::g_alloc.peak - nBase);
  }
  const double nBytes = static_cast<double>(rtf.AsText().size());
  state.counters["MB"] = nBytes / 1e6;
  state.counters["peak_per_input"] = static_cast<double>(nPico) / nBytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(nBytes));
}

void BM_RtfFontTableWithoutNames(benchmark::State& state) {
  ConvertirConPico(state, Value(TablaDeFuentesSinNombres(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_RtfFontTableWithoutNames)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

void BM_RtfNesting(benchmark::State& state) {
  ConvertirConPico(state, Value(SoloLlaves(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_RtfNesting)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);

}  // namespace
}  // namespace zr
