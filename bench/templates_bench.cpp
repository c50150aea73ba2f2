// Template loading and saving: a template file of 5,000 report objects read
// by the bare JSON reader, loaded through the template loader (read, decode,
// normalise, build every object) and saved back (the template hash, then its
// JSON text), in one run so that the figures compare.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/templates/TPlantilla.h"
#include "engine/values/Json.h"
#include "engine/values/Platform.h"

namespace {

using zr::Array;
using zr::Hash;
using zr::Value;

constexpr int kObjetos = 5000;

// One entry per object, cycling through the tags of the simple objects and
// the texts, with the common keys a designer writes.
Value Entrada(int i) {
  static const char* const kTipos[] = {"TText", "TLine", "TRectangle", "TEllipse", "TFormattedText"};
  Hash e;
  e.Set("cType", kTipos[i % 5]);
  e.Set("cId", "obj" + std::to_string(i));
  e.Set("cName", "Objeto " + std::to_string(i));
  e.Set("nLeft", Value::Num(10.0 + (i % 180), 1));
  e.Set("nTop", Value::Num(5.25 + (i % 270), 2));
  e.Set("nWidth", Value::Num(40.0, 1));
  e.Set("nHeight", Value::Num(6.0, 1));
  e.Set("nLayerId", 0);
  e.Set("lVisible", true);
  e.Set("cCondition", i % 7 == 0 ? "LINEAS.IMPORTE > 0" : "");
  e.Set("cForeColor", "#000000");
  e.Set("cBackgroundColor", "#ffffff");
  e.Set("cText", "Texto del objeto " + std::to_string(i));
  e.Set("cFontName", "Arial");
  e.Set("nFontSize", 10);
  e.Set("lBold", i % 3 == 0);
  return Value(e);
}

// The template, written once per process and deleted at its end.
struct FicheroPrueba {
  std::string cRuta;
  FicheroPrueba() {
    Array aObjetos;
    aObjetos.Reserve(kObjetos);
    for (int i = 0; i < kObjetos; ++i) aObjetos.Add(Entrada(i));
    Hash h;
    h.Set("cType", "TDocument");
    h.Set("cTemplateName", "Banco de pruebas");
    h.Set("hLayers", Value(Array()));
    h.Set("aObjects", Value(aObjetos));
    cRuta = zr::CreateTempFile("zr_tpl_bench_", ".json");
    zr::WriteFile(cRuta, zr::JsonWrite(Value(h)));
  }
  ~FicheroPrueba() { zr::DeleteFile(cRuta); }
};

const std::string& Fichero() {
  static const FicheroPrueba f;
  return f.cRuta;
}

void BM_JsonReadOnly(benchmark::State& state) {
  const std::string& c = Fichero();
  for (auto _ : state) {
    Value x = zr::JsonRead(zr::ReadTextFile(c));
    benchmark::DoNotOptimize(x);
  }
  state.SetLabel(std::to_string(zr::ReadFile(c).size() / 1024) + " KB");
}
BENCHMARK(BM_JsonReadOnly)->Unit(benchmark::kMillisecond);

void BM_LoadTemplate(benchmark::State& state) {
  const std::string& c = Fichero();
  std::size_t nObjetos = 0;
  for (auto _ : state) {
    auto p = zr::TPlantilla::New(Value(c));
    p->Create();
    nObjetos = p->GetObjetos().Len();
    p->End();
  }
  state.counters["objects"] = static_cast<double>(nObjetos);
}
BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond);

void BM_SaveTemplate(benchmark::State& state) {
  auto p = zr::TPlantilla::New(Value(Fichero()));
  p->Create();
  for (auto _ : state) {
    Hash h = p->oDocumento->Save();
    benchmark::DoNotOptimize(h);
  }
  p->End();
}
BENCHMARK(BM_SaveTemplate)->Unit(benchmark::kMillisecond);

void BM_SaveTemplateToJson(benchmark::State& state) {
  auto p = zr::TPlantilla::New(Value(Fichero()));
  p->Create();
  for (auto _ : state) {
    std::string c = zr::JsonWrite(Value(p->oDocumento->Save()));
    benchmark::DoNotOptimize(c);
  }
  p->End();
}
BENCHMARK(BM_SaveTemplateToJson)->Unit(benchmark::kMillisecond);

}  // namespace
