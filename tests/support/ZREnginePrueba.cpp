/*
 * Implements the temporary working folder: the constructor remembers the current directory, makes
 * a randomly named folder under the temporary folder and enters it. The destructor first returns
 * to the remembered directory and then removes the folder with its files. Every filesystem step
 * reports through an error code instead of throwing.
 */
#include "tests/support/ZREnginePrueba.h"

#include <filesystem>
#include <random>

#include "engine/values/Platform.h"

namespace zr::test {

CarpetaDeTrabajo::CarpetaDeTrabajo() {
  namespace fs = std::filesystem;
  std::error_code ec;
  cAnterior = fs::current_path(ec).string();
  std::random_device rd;
  cRuta = TempFolder() + "zr_facade_" + std::to_string(rd()) + std::to_string(rd());
  fs::create_directories(cRuta, ec);
  fs::current_path(cRuta, ec);
}

CarpetaDeTrabajo::~CarpetaDeTrabajo() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::current_path(cAnterior, ec);
  fs::remove_all(cRuta, ec);
}

void CarpetaDeTrabajo::Escribir(std::string_view cRelativa, std::string_view cTexto) const {
  namespace fs = std::filesystem;
  const fs::path p = fs::path(cRuta) / cRelativa;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  WriteFile(p.string(), cTexto);
}

}  // namespace zr::test
