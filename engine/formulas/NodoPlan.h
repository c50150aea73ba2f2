// NodoPlan.h - the evaluator's own form of an executable plan: the same tree
// as the plan hash, with the node kind as an enumeration and every key read
// once, so that evaluating a node compares no texts and looks up no keys.
//
// Only TEvaluadorFormulas makes and reads these nodes. It builds one from
// every plan hash it evaluates (kept beside the hash, which stays the form
// handed out) and, for a formula that has no plan because it holds "-", "*"
// or "/", one that does the same arithmetic as the interpretive path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

struct NodoPlan {
  enum class Tipo : std::uint8_t {
    Nulo,         // an unknown "tipo" or no node at all: nil
    Valor,        // "value": `valor`
    Variable,     // "variable": `nombre`
    Comparacion,  // "comparison": hijos[0] `operador` hijos[1]
    Not,          // "not": hijos[0]
    And,          // "and": hijos
    Or,           // "or": hijos
    Suma,         // "sum": hijos
    If,           // "if": hijos[0] condition, hijos[1] true, hijos[2] false
    Motor,        // "engine_function": `nombre`, `argumentos` (texts)
    Funcion,      // "function": `nombre`, hijos
    Aritmetica,   // minus, times, divide: hijos with `operadores` and `textos`
    Texto         // an operand without a plan: `nombre` is its text, interpreted
  };

  Tipo tipo = Tipo::Nulo;
  Value valor;
  std::string nombre;
  std::string operador;
  Array argumentos;
  std::vector<NodoPlan> hijos;
  std::string operadores;          // Aritmetica: the operator before each operand (first unused)
  std::vector<std::string> textos;  // Aritmetica: each operand's text, for its error value
  // Variable: where the name stood in the last map it was found in.
  mutable std::size_t pista = 0;
};

}  // namespace zr
