// Five report formulas over 1,000 records of 20 fields, beside the same five
// written in Lua (the peer script formulas.lua, run with lua5.4 in the same
// process run). Formula/<n> evaluates one formula per record through
// EvaluarFormula, as the execution context does, cycling over the records;
// Formula/all evaluates the five in turn. Counters: "ns_per_eval" ours and
// "lua_ns_per_eval" the peer's, measured by the peer script while this
// program runs. Before timing, the results of a few records are checked
// against the peer's own ("lua5.4 formulas.lua verify"); a mismatch stops the
// benchmark with an error.
//
// The peer script is looked for in $ZR_LUA_PEER, then in shared/peers/ beside
// the repository or one level further up. Without lua5.4 or the script only
// our figures are given.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"

namespace zr {
namespace {

constexpr std::array<const char*, 5> kFormulas = {
    "CANTIDAD * PRECIO",
    "IIF(TIPO == 'A', IMPORTE, 0)",
    "ALLTRIM(DESCRIPCION) + ' (' + CODIGO + ')'",
    "IMPORTE > 100 .AND. TIPO <> 'B'",
    "SUBSTR(CODIGO, 1, 3)",
};

// Record i (1-based) as the peer builds it.
Hash Record(int i) {
  Hash r;
  for (int f = 1; f <= 14; ++f) r.Set("F" + std::to_string(f), Value("v" + std::to_string(f)));
  r.Set("CANTIDAD", Value(i % 7 + 1));
  r.Set("PRECIO", Value::Num((i % 13) * 1.25, 2));
  r.Set("IMPORTE", Value::Num((i % 250) * 1.0, 2));
  r.Set("TIPO", Value(i % 3 == 0 ? "A" : "B"));
  r.Set("DESCRIPCION", Value("  Articulo " + std::to_string(i) + "  "));
  r.Set("CODIGO", Value("ART" + std::to_string(i)));
  return r;
}

std::vector<Value> Records() {
  std::vector<Value> records;
  for (int i = 1; i <= 1000; ++i) records.emplace_back(Record(i));
  return records;
}

std::string PeerScript() {
  if (const char* env = std::getenv("ZR_LUA_PEER")) return env;
  const std::filesystem::path repo = std::filesystem::path(__FILE__).parent_path().parent_path();
  for (const auto& candidate : {repo.parent_path() / "shared/peers/formulas.lua",
                                repo.parent_path().parent_path() / "shared/peers/formulas.lua"})
    if (std::filesystem::exists(candidate)) return candidate.string();
  return std::string();
}

// The lines the peer prints, or nothing when it cannot run.
std::vector<std::string> RunPeer(const std::string& arguments) {
  std::vector<std::string> lines;
  const std::string script = PeerScript();
  if (script.empty()) return lines;
  const std::string command = "lua5.4 '" + script + "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  pclose(pipe);
  return lines;
}

// "RESULT lua f<k> <ns> ns/eval ..." and "RESULT lua all <ns> ..." by key "f1".."f5", "all".
const std::map<std::string, double>& PeerFigures() {
  static const std::map<std::string, double> figures = [] {
    std::map<std::string, double> m;
    for (const std::string& line : RunPeer("1000000")) {
      if (line.rfind("RESULT lua ", 0) != 0) continue;
      const std::string rest = line.substr(11);
      const std::size_t blank = rest.find(' ');
      const std::size_t unit = rest.find(" ns/eval");
      if (blank == std::string::npos || unit == std::string::npos) continue;
      m[rest.substr(0, blank)] = TextToNumber(rest.substr(blank + 1, unit - blank - 1)).value;
    }
    return m;
  }();
  return figures;
}

// Our result in the peer's text form: numbers by value, logicals as words.
bool SameAsPeer(const Value& ours, std::string_view peer) {
  if (ours.IsNumber()) return TextToNumber(peer).value == ours.Num();
  if (ours.IsLogical()) return peer == (ours.AsLogical() ? "true" : "false");
  return ours.IsText() && ours.AsText() == peer;
}

// Empty when every result of the peer's "verify" records matches ours.
std::string CheckAgainstPeer(TEvaluadorFormulas& evaluator) {
  for (const std::string& line : RunPeer("verify")) {
    // "lua rec   <i>: r1 | r2 | r3 | r4 | r5"
    const std::size_t colon = line.find(':');
    if (line.rfind("lua rec", 0) != 0 || colon == std::string::npos) continue;
    const int record = static_cast<int>(TextToNumber(Trim(line.substr(7, colon - 7))).value);
    const Value map(Record(record));
    std::string_view rest = std::string_view(line).substr(colon + 2);
    for (std::size_t f = 0; f < kFormulas.size(); ++f) {
      const std::size_t bar = rest.find(" | ");
      const std::string_view peer = rest.substr(0, bar);
      const Value ours = evaluator.Evaluar(Value(kFormulas[f]), map);
      if (!SameAsPeer(ours, peer))
        return "record " + std::to_string(record) + ", " + kFormulas[f] + ": ours " + ExpressionText(ours) +
               ", lua " + std::string(peer);
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 3);
    }
  }
  return std::string();
}

void BM_Formula(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));  // 1..5, 0 for all five
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  if (const std::string mismatch = CheckAgainstPeer(*evaluator); !mismatch.empty()) {
    state.SkipWithError(mismatch.c_str());
    return;
  }
  const std::vector<Value> records = Records();
  std::vector<Value> formulas;
  for (std::size_t f = 0; f < kFormulas.size(); ++f)
    if (which == 0 || which == static_cast<int>(f) + 1) formulas.emplace_back(kFormulas[f]);
  state.SetLabel(which == 0 ? "all five" : kFormulas[static_cast<std::size_t>(which - 1)]);

  std::size_t k = 0;
  long evaluations = 0;
  for (auto _ : state) {
    const Value& map = records[k];
    k = k + 1 == records.size() ? 0 : k + 1;
    for (const Value& formula : formulas) benchmark::DoNotOptimize(evaluator->EvaluarFormula(formula, map));
    evaluations += static_cast<long>(formulas.size());
  }
  state.counters["ns_per_eval"] = benchmark::Counter(static_cast<double>(evaluations),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const auto& peer = PeerFigures();
  if (const auto it = peer.find(which == 0 ? "all" : "f" + std::to_string(which)); it != peer.end())
    state.counters["lua_ns_per_eval"] = it->second;
  evaluator->End();
}
BENCHMARK(BM_Formula)->DenseRange(1, 5)->Arg(0)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace zr
