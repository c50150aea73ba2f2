// ZREnginePrueba.h - what the facade tests share: a peer that reaches the
// facade's internal operations, a facade with an open job, and a temporary
// working folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/facade/TZREngine.h"
#include "engine/values/Value.h"

namespace zr {

class TZREngineTestPeer {
 public:
  static std::string ExtraerJsonPlantilla(const Value& x) { return TZREngine::ExtraerJsonPlantilla(x); }
  static std::string NormalizarEncoding(const Value& x) { return TZREngine::NormalizarEncoding(x); }
  static std::string RutaPlantilla(const Value& x) { return TZREngine::RutaPlantilla(x); }
  static std::string ValueString(const Value& x) { return TZREngine::ValueString(x); }
  static std::string NormalizarVariable(const Value& x) { return TZREngine::NormalizarVariable(x); }
  static Array SepararArgumentos(std::string_view s) { return TZREngine::SepararArgumentosAskString(s); }
  static void AnalizarPlantilla(TZREngine& e, const Value& hData) {
    e.AnalizarPlantilla(hData);
    e.AnalizarAskStringsNodo(hData, "");
    e.lAskStringsAnalizados = true;
  }
  static bool ContienePaginacionPrevia(const Value& x) { return TZREngine::ContieneFuncionPaginacionPrevia(x); }
  static bool FinalizacionSelectiva(const Value& x, const Value& k) {
    return TZREngine::PermiteFinalizacionSelectiva(x, k);
  }
  static long IndiceRegistroRender(const Value& x) { return TZREngine::IndiceRegistroRender(x); }
  static Array RangosLogicos(TZREngine& e) { return e.LogicalDocumentRanges(); }
  static Array CambiosLogicos(const TZREngine& e, std::int64_t f, std::int64_t l) {
    return e.SliceLogicalDataVarChanges(f, l);
  }
  static Hash EstructuraCampo(std::string_view cGrupo, std::string_view cCampo, const Value& x) {
    return TZREngine::EstructuraCampo(std::string(cGrupo), std::string(cCampo), x);
  }
};

namespace test {

// A facade with an open job on an empty template text.
inline std::shared_ptr<TZREngine> FacadeConJob(bool lUtf8 = false) {
  auto e = TZREngine::New();
  e->Create();
  if (lUtf8) e->SetEncodingUTF8();
  e->SetPlantillaContent(Value("{}"));
  e->OpenJob();
  return e;
}

// A new empty folder under the temporary folder that becomes the current
// directory while the object lives.
class CarpetaDeTrabajo {
 public:
  CarpetaDeTrabajo();
  ~CarpetaDeTrabajo();
  CarpetaDeTrabajo(const CarpetaDeTrabajo&) = delete;
  CarpetaDeTrabajo& operator=(const CarpetaDeTrabajo&) = delete;
  // Writes a file under the folder (relative path; sub-folders are made).
  void Escribir(std::string_view cRelativa, std::string_view cTexto) const;
  const std::string& Ruta() const { return cRuta; }

 private:
  std::string cRuta;
  std::string cAnterior;
};

}  // namespace test
}  // namespace zr
