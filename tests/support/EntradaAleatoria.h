// EntradaAleatoria.h - random inputs for the converters' robustness tests:
// odd rounds give random bytes, even rounds random sequences of tokens of the
// format (so that the input reaches deep into the reader).
#pragma once

#include <random>
#include <span>
#include <string>

namespace zr::test {

inline std::string EntradaAleatoria(std::mt19937& gen, int nRonda, std::span<const char* const> aFichas) {
  std::string s;
  const int n = static_cast<int>(gen() % 200);
  for (int i = 0; i < n; ++i) {
    if (nRonda % 2) s.push_back(static_cast<char>(gen() & 0xFF));
    else s += aFichas[gen() % aFichas.size()];
  }
  return s;
}

}  // namespace zr::test
