// FormulaBenchSetup.h - what the formula benchmarks share: representative
// formulas, a 60-key variable map and an evaluator with executable plans on
// or off.
#pragma once

#include <memory>
#include <string>

#include "engine/formulas/TEvaluadorFormulas.h"

namespace zr::bench {

struct Formula {
  const char* name;
  const char* text;
};

// Formulas that hold "*" or an "@" reference are not compilable and take the
// interpretive path at least in part.
inline constexpr Formula kFormulas[] = {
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
    {"PageNumber", "'Pagina ' + PAGE()"},
};

inline Hash SixtyKeyMap() {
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

// An evaluator with its function library; `plans` false sends every formula
// down the interpretive path.
inline std::shared_ptr<TEvaluadorFormulas> NewEvaluator(bool plans) {
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  evaluator->lPlanesEjecutables = plans;
  return evaluator;
}

}  // namespace zr::bench
