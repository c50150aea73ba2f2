/*
 * Checks whether an outside program is on the PATH by running the shell's `command -v`, and runs a
 * command on test input that it first writes to a temporary file. Standard output and standard
 * error are read together through a pipe. The exit status is decoded from the pipe's close, and
 * the file is removed after the run.
 */
#include "tests/support/HerramientaExterna.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "engine/values/Platform.h"

namespace zr::test {

bool HerramientaDisponible(std::string_view cNombre) {
  const std::string cmd = "command -v '" + std::string(cNombre) + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

SalidaHerramienta EjecutarSobreArchivo(std::string_view cComando, std::string_view cEntrada,
                                       std::string_view cSufijo) {
  SalidaHerramienta r;
  const std::string ruta = CreateTempFile("zr_tool_", cSufijo);
  // When the file cannot be made or written, nothing runs and the result stays at status -1 with
  // empty output.
  if (ruta.empty() || !WriteFile(ruta, cEntrada)) return r;
  const std::string cmd = std::string(cComando) + " '" + ruta + "' 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.cSalida.append(buf, n);
    const int st = pclose(p);
    // A command ended by a signal rather than a normal exit also reports -1.
    r.nEstado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  DeleteFile(ruta);
  return r;
}

}  // namespace zr::test
