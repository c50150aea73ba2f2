// Nanoseconds per library call through the dispatcher, on 100-byte UTF-8
// texts and with a Transform picture whose plan is already cached.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/formulas/TFuncFormulas.h"

namespace {

using zr::Array;
using zr::Value;

// 100 bytes of mixed one- and two-byte characters, with blanks around.
std::string Text100() {
  std::string s = "  a\xC3\xB1o-caf\xC3\xA9-";
  while (s.size() < 98) s += "ni\xC3\xB1o-";
  s.resize(98);
  if ((static_cast<unsigned char>(s.back()) & 0xE0) == 0xC0) s.back() = 'x';  // no cut sequence
  s += "  ";
  return s;
}

Array Args(std::initializer_list<Value> values) {
  Array a;
  for (const Value& v : values) a.Add(v);
  return a;
}

void Run(benchmark::State& state, const char* name, const Array& args) {
  auto lib = zr::TFuncFormulas::New();
  lib->Create();
  const std::string fn = name;
  benchmark::DoNotOptimize(lib->Ejecutar(fn, args));  // warms the Transform plan cache
  for (auto _ : state) benchmark::DoNotOptimize(lib->Ejecutar(fn, args));
  lib->End();
}

void BM_SubStr(benchmark::State& s) { Run(s, "SUBSTR", Args({Text100(), 20, 30})); }
void BM_AllTrim(benchmark::State& s) { Run(s, "ALLTRIM", Args({Text100()})); }
void BM_StrTran(benchmark::State& s) { Run(s, "STRTRAN", Args({Text100(), "-", " / "})); }
void BM_TransformCached(benchmark::State& s) {
  Run(s, "TRANSFORM", Args({Value::Num(1234567.891, 3), "@E 999,999,999.99"}));
}
void BM_DToC(benchmark::State& s) { Run(s, "DTOC", Args({"20240131"})); }

BENCHMARK(BM_SubStr);
BENCHMARK(BM_AllTrim);
BENCHMARK(BM_StrTran);
BENCHMARK(BM_TransformCached);
BENCHMARK(BM_DToC);

}  // namespace
