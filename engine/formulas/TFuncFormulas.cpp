// TFuncFormulas.cpp - placeholder until the function library lands.
#include "engine/formulas/TFuncFormulas.h"

namespace zr {

std::shared_ptr<TFuncFormulas> TFuncFormulas::New() {
  auto lib = std::make_shared<TFuncFormulas>();
  lib->Init();
  return lib;
}
TFuncFormulas::TFuncFormulas() = default;
TFuncFormulas::~TFuncFormulas() = default;

TFuncFormulas& TFuncFormulas::Init() {
  hFunciones = Hash();
  hTransformPlanCache = Hash();
  lCreated = false;
  return *this;
}
TFuncFormulas* TFuncFormulas::Create() {
  lCreated = true;
  return this;
}
void TFuncFormulas::End() {
  hTransformPlanCache.Clear();
  lCreated = false;
}
Value TFuncFormulas::Ejecutar(const std::string& cNombre, const Array&) {
  return Value("[Funcion " + cNombre + " no valida]");
}
Value TFuncFormulas::DateDifference(const Value&, const Value&) { return Value(); }

}  // namespace zr
