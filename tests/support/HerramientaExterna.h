// HerramientaExterna.h - running a well-known outside program (a Debian
// package's tool) on test data, for tests that use it as an oracle.
#pragma once

#include <string>
#include <string_view>

namespace zr::test {

// Whether a program of that name is on the PATH.
bool HerramientaDisponible(std::string_view cNombre);

struct SalidaHerramienta {
  int nEstado = -1;    // exit status; -1 when it could not run
  std::string cSalida; // standard output and standard error together
};

// Writes `cEntrada` to a new temporary file ending in `cSufijo`, runs
// `cComando` followed by the file's path through the shell, and removes the
// file. The command is a fixed text of the test; only the path is added.
SalidaHerramienta EjecutarSobreArchivo(std::string_view cComando, std::string_view cEntrada,
                                       std::string_view cSufijo);

}  // namespace zr::test
