// TEvaluadorFormulasLimits.cpp - what keeps a hostile formula from exhausting
// the stack, the time or the memory of a run: the nesting levels of one
// evaluation and the size of the plan caches.
#include "engine/formulas/TEvaluadorFormulas.h"

#include <algorithm>

namespace zr {

namespace {

constexpr std::string_view kErrorAnidamiento = "[Formula demasiado anidada]";

}  // namespace

TEvaluadorFormulas::NivelAnidado::NivelAnidado(TEvaluadorFormulas& e) : e_(e) {
  if (++e_.nNivelesAnidados > kMaxNivelesFormula && e_.cErrorAbandono.empty())
    e_.Abandonar(kErrorAnidamiento);
}

TEvaluadorFormulas::NivelAnidado::~NivelAnidado() {
  // The outermost level ends the abandoned evaluation; the next one starts afresh.
  if (--e_.nNivelesAnidados == 0) {
    e_.cErrorAbandono.clear();
    e_.nBytesPlanificados = 0;
    e_.nMayorTextoPlanificado = 0;
  }
}

Value TEvaluadorFormulas::NivelAnidado::Resultado(Value xValue) const {
  if (e_.cErrorAbandono.empty()) return xValue;
  // A step that set the last error aside (a lazy variable) may have put it back.
  e_.cLastError = e_.cErrorAbandono;
  return Value(e_.cErrorAbandono);
}

Value TEvaluadorFormulas::Abandonar(std::string_view cError) {
  cErrorAbandono.assign(cError);
  cLastError.assign(cError);
  return Value(cError);
}

bool TEvaluadorFormulas::PlanificacionPermitida(std::size_t nBytes) {
  if (nNivelesAnidados == 0) return true;  // planning on its own, outside any evaluation
  nBytesPlanificados += nBytes;
  nMayorTextoPlanificado = std::max(nMayorTextoPlanificado, nBytes);
  if (nBytesPlanificados <= kMaxBytesPlanificados || nBytesPlanificados / 4 <= nMayorTextoPlanificado)
    return true;
  if (cErrorAbandono.empty()) Abandonar(kErrorAnidamiento);
  return false;
}

void TEvaluadorFormulas::GuardarEnCache(Hash& hCache, std::size_t& nBytesClaves, std::string_view cClave,
                                        Value xValor) {
  if (hCache.Empty()) nBytesClaves = 0;  // emptied by someone else
  if (hCache.Len() >= nMaxEntradasCache || nBytesClaves + cClave.size() > nMaxBytesClavesCache) {
    hCache = Hash();  // a new hash: plans already handed out keep living where they are held
    nBytesClaves = 0;
  }
  nBytesClaves += cClave.size();
  hCache.Set(cClave, std::move(xValor));
}

}  // namespace zr
