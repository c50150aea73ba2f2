// Speed of the value model and its text forms: number texts, JSON, hashes,
// cloning and page serialisation.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/values/Json.h"
#include "engine/values/Serializer.h"
#include "engine/values/TextForms.h"
#include "engine/values/Value.h"

namespace zr {
namespace {

// Uses a fixed seed, so every run times the same 1024 numbers. Dividing whole cents in ±10,000,000
// by 100 gives values from -100000.00 to 100000.00 in steps of 0.01; for example, 1234567 becomes
// 12345.67.
std::vector<Number> SampleNumbers() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cents(-10000000, 10000000);
  std::vector<Number> out;
  for (int i = 0; i < 1024; ++i) out.push_back({cents(rng) / 100.0, 2});
  return out;
}

void BM_NumberTextTrim(benchmark::State& state) {
  const auto numbers = SampleNumbers();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask `& 1023` cycles through the 1024 samples without a division. It only works while
    // SampleNumbers returns a power-of-two count.
    std::string s = NumberTextTrim(numbers[i++ & 1023]);
    // Keeps the result alive so the compiler cannot drop the call being timed.
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_NumberTextTrim);

void BM_NumberTextPadded(benchmark::State& state) {
  const auto numbers = SampleNumbers();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = NumberText(numbers[i++ & 1023]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_NumberTextPadded);

void BM_TextToNumber(benchmark::State& state) {
  std::vector<std::string> texts;
  // Each text gets two leading spaces, so the timing covers parsing input that does not start with
  // the digits.
  for (const Number& n : SampleNumbers()) texts.push_back("  " + NumberTextTrim(n));
  std::size_t i = 0;
  for (auto _ : state) {
    Number n = TextToNumber(texts[i++ & 1023]);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TextToNumber);

// A template-like document of a few megabytes: object entries with texts,
// formulas, numbers with decimals and nested style hashes.
std::string TemplateText() {
  Hash doc;
  doc.Set("cType", Value("TDocument"));
  doc.Set("cFormatVersion", Value("2"));
  Array objects;
  // 6000 entries, with every third one a TTable. This is what brings the written text to a few
  // megabytes.
  for (int i = 0; i < 6000; ++i) {
    Hash o;
    o.Set("cType", Value(i % 3 == 0 ? "TTable" : "TText"));
    o.Set("cId", Value("obj_" + std::to_string(i)));
    o.Set("nLeft", Value::Num(10.25 + i % 50, 2));
    o.Set("nTop", Value::Num(20.5 + i % 70, 1));
    o.Set("nWidth", Value::Num(80, 0));
    o.Set("nHeight", Value::Num(5.75, 2));
    o.Set("cText", Value("Importe total: {{LINEAS.IMPORTE}} \xE2\x82\xAC " + std::to_string(i)));
    o.Set("cFormula", Value("IIF(nTotal > 100, Str(nTotal, 10, 2), \"-\")"));
    o.Set("lVisible", Value(true));
    o.Set("cCondition", Value());
    Hash font;
    font.Set("cName", Value("Helvetica"));
    font.Set("nSize", Value::Num(9.5, 1));
    font.Set("lBold", Value(i % 2 == 0));
    font.Set("cColor", Value("#1a2b3c"));
    o.Set("hFont", Value(font));
    Array cols;
    for (int c = 0; c < 4; ++c) cols.Add(Value::Num(c * 12.5, 1));
    o.Set("aColumns", Value(cols));
    objects.Add(Value(o));
  }
  doc.Set("aObjects", Value(objects));
  return JsonWrite(Value(doc));
}

void BM_JsonRead(benchmark::State& state) {
  // The document is built and written once, outside the timing loop, so only the parse is
  // measured.
  const std::string text = TemplateText();
  for (auto _ : state) {
    Value v = JsonRead(text);
    benchmark::DoNotOptimize(v);
  }
  // Reports throughput as iterations times input size, so runs with different iteration counts
  // compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
  const std::string text = TemplateText();
  // Writes the value as parsed back, not the hash TemplateText built. The bytes reported below are
  // the input text's size, not the size of the output.
  const Value v = JsonRead(text);
  for (auto _ : state) {
    std::string out = JsonWrite(v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

// Appends i / 10 to one of ten stems, so keys never repeat. For example, Keys(12) gives nLeft0 to
// colorFondo0, then nLeft1 and nTop1.
std::vector<std::string> Keys(int n) {
  static const char* kStems[] = {"nLeft", "nTop", "cText", "cFont", "hStyle", "lVisible", "ordenOriginal",
                                 "zIndex", "capa", "colorFondo"};
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(std::string(kStems[i % 10]) + std::to_string(i / 10));
  return keys;
}

void BM_HashLookup(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  Hash h;
  for (const auto& k : keys) h.Set(k, Value(1));
  std::size_t i = 0;
  for (auto _ : state) {
    // Uses a modulo here rather than a mask, because the sizes 20 and 60 are not powers of two.
    const Value* v = h.Find(keys[i++ % keys.size()]);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_HashLookup)->Arg(20)->Arg(60);

// Builds a whole hash of n keys; the figure is per hash.
void BM_HashInsert(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The hash is made inside the loop, so each iteration pays for building and destroying a whole
    // hash.
    Hash h;
    for (const auto& k : keys) h.Set(k, Value::Num(1.5, 1));
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_HashInsert)->Arg(20)->Arg(60);

// A render item: 53 scalar keys, a nested style hash and an array.
Hash RenderItem(int id) {
  Hash item;
  item.Set("id", Value("txt_" + std::to_string(id)));
  item.Set("tipo", Value("texto"));
  // The 51 generated keys plus id and tipo give the 53 scalar keys. Cycling on k % 3 gives a
  // number, a text or a bool in turn.
  const auto keys = Keys(51);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k % 3 == 0) item.Set(keys[k], Value::Num(12.5 + static_cast<double>(k), 2));
    else if (k % 3 == 1) item.Set(keys[k], Value("value " + std::to_string(k)));
    else item.Set(keys[k], Value(k % 2 == 0));
  }
  Hash style;
  style.Set("fuente", Value("Helvetica"));
  style.Set("tamano", Value::Num(9, 0));
  style.Set("color", Value("#000000"));
  style.Set("negrita", Value(false));
  item.Set("estilo", Value(style));
  Array dash;
  dash.Add(Value(1));
  dash.Add(Value(2));
  item.Set("patron", Value(dash));
  return item;
}

void BM_CloneRenderItem(benchmark::State& state) {
  const Hash item = RenderItem(1);
  for (auto _ : state) {
    Hash c = item.Clone();
    benchmark::DoNotOptimize(c);
  }
  // Records item.Len() so the report shows how large the cloned hash is.
  state.counters["keys"] = static_cast<double>(item.Len());
}
BENCHMARK(BM_CloneRenderItem);

Value Page(int items) {
  Array objetos;
  for (int i = 0; i < items; ++i) {
    Hash item;
    item.Set("id", Value("txt_" + std::to_string(i)));
    item.Set("tipo", Value("texto"));
    item.Set("x", Value::Num(10 + i % 100, 2));
    item.Set("y", Value::Num(5.5 * (i % 40), 1));
    item.Set("ancho", Value::Num(40, 0));
    item.Set("alto", Value::Num(4.5, 1));
    item.Set("texto", Value("Linea de detalle numero " + std::to_string(i)));
    item.Set("fuente", Value("Helvetica"));
    item.Set("tamano", Value::Num(9, 0));
    item.Set("color", Value("#000000"));
    item.Set("colorFondo", Value("transparent"));
    item.Set("alineacion", Value("izquierda"));
    item.Set("negrita", Value(false));
    item.Set("cursiva", Value(false));
    item.Set("ordenOriginal", Value(i));
    item.Set("capa", Value("principal"));
    item.Set("zIndex", Value(0));
    // A fixed date keeps the serialised bytes identical from run to run.
    item.Set("fecha", Value(Date::FromYMD(2026, 9, 7)));
    item.Set("vacio", Value());
    objetos.Add(Value(item));
  }
  Hash page;
  page.Set("objetos", Value(objetos));
  return Value(page);
}

void BM_PageSerializeRoundTrip(benchmark::State& state) {
  const Value page = Page(500);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = SerializeValue(page);
    Value back = DeserializeValue(s);
    // The page never changes, so each iteration gives the same size, and keeping the last one is
    // enough.
    bytes = s.size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageSerializeRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PageSerialize(benchmark::State& state) {
  const Value page = Page(500);
  for (auto _ : state) {
    std::string s = SerializeValue(page);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_PageSerialize)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zr
