// Formula evaluation against a 60-key variable map: ns per evaluation of a
// few representative formulas, once per evaluation variant.
//
// A variant is one way of turning (formula, map) into a value; add a row to
// kVariants to measure another path over the same formulas.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/formulas/TEvaluadorFormulas.h"

namespace {

using zr::Hash;
using zr::TEvaluadorFormulas;
using zr::Value;

struct Formula {
  const char* name;
  const char* text;
};

const Formula kFormulas[] = {
    {"FieldReference", "LINEAS.IMPORTE"},
    {"TextLiteral", "'Total del pedido'"},
    {"NumberLiteral", "12.50"},
    {"IifOverComparison", "IIF(LINEAS.CANTIDAD > 10, 'mayor', 'menor')"},
    {"PlusTimes", "LINEAS.CANTIDAD + LINEAS.PRECIO * LINEAS.DESCUENTO"},
    {"CallWithThreeArguments", "SUBSTR(CLIENTE.NOMBRE, 2, 5)"},
    {"AndOfComparisons", "LINEAS.CANTIDAD > 1 .AND. LINEAS.TIPO == 'A'"},
    {"Concatenation", "CLIENTE.NOMBRE + ' - ' + CLIENTE.CIUDAD"},
    {"UserVariable", "@TOTAL"},
    {"ColourConstant", "ZR.COLOR.RED"},
    {"CaseInsensitiveField", "lineas.importe"},
};

using EvaluateFn = Value (*)(TEvaluadorFormulas&, const Value& formula, const Value& map);

struct Variant {
  const char* name;
  EvaluateFn evaluate;
};

const Variant kVariants[] = {
    {"EvaluarFormula",
     [](TEvaluadorFormulas& e, const Value& f, const Value& map) { return e.EvaluarFormula(f, map); }},
};

Hash SixtyKeyMap() {
  Hash map;
  map.Set("LINEAS.IMPORTE", Value::Num(125.5, 2));
  map.Set("LINEAS.CANTIDAD", Value(12));
  map.Set("LINEAS.PRECIO", Value::Num(9.95, 2));
  map.Set("LINEAS.DESCUENTO", Value::Num(0.1, 2));
  map.Set("LINEAS.TIPO", Value("A"));
  map.Set("CLIENTE.NOMBRE", Value("Distribuciones del Norte"));
  map.Set("CLIENTE.CIUDAD", Value("Oviedo"));
  map.Set("VAR.TOTAL", Value("LINEAS.CANTIDAD + 1"));
  for (int i = 0; map.Len() < 60; ++i)
    map.Set("CAMPO.EXTRA" + std::to_string(i), Value("valor " + std::to_string(i)));
  return map;
}

void BM_Evaluate(benchmark::State& state, const Variant* variant, const Formula* formula) {
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  const Value map(SixtyKeyMap());
  const Value text(formula->text);
  for (auto _ : state) {
    // Each evaluation sees a fresh execution state, as on a new record.
    evaluator->ClearResolvedVariableCache();
    benchmark::DoNotOptimize(variant->evaluate(*evaluator, text, map));
  }
  evaluator->End();
}

const bool kRegistered = [] {
  for (const Variant& variant : kVariants)
    for (const Formula& formula : kFormulas)
      benchmark::RegisterBenchmark((std::string(variant.name) + "/" + formula.name).c_str(),
                                   BM_Evaluate, &variant, &formula);
  return true;
}();

}  // namespace
