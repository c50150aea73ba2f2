// BusquedaTotalPaginas.cpp - the search for the page count of two passes.
#include "engine/facade/BusquedaTotalPaginas.h"

#include <algorithm>

namespace zr {

namespace {

// Passes that follow the counts made, the measuring pass included, before
// a pass without a last page is tried; for a template without last-page
// lines of its own, every pass.
constexpr int kPasadasSobreCuentas = 4;

}  // namespace

BusquedaTotalPaginas::BusquedaTotalPaginas(std::int64_t nMedido, bool lUltimaPropia)
    : lUltimaPropia(lUltimaPropia), nTotal(std::max<std::int64_t>(1, nMedido)) {}

void BusquedaTotalPaginas::Anotar(std::int64_t nPaginas, Fin eFin) {
  if (lTerminada) return;
  ++nPasadas;
  aProbadas.insert({nTotal, lCerrar});
  lDetenidaEnUltima = false;
  const bool lDetenida = eFin == Fin::kDetenida;
  if (!lUltimaPropia) {
    // The count the pass made, as long as it differs from the one it was
    // told; a stalled pass stands when its count agrees.
    lAsentada = nPaginas == nTotal;
    lTerminada = lAsentada || nPasadas >= kPasadasSobreCuentas;
    nTotal = nPaginas;
    return;
  }
  if (nPaginas == nTotal && !lDetenida) {
    lAsentada = lTerminada = true;
    return;
  }
  if (nPaginas < nTotal && eFin == Fin::kCompleta) nFin = nPaginas;
  if (nPaginas < nTotal && lDetenida) nAtasco = nPaginas;
  if (nPaginas > nTotal || (lDetenida && nPaginas == nTotal)) aDesbordadas.insert(nTotal);
  const std::int64_t nSiguiente =
      nPaginas < nTotal && eFin == Fin::kOtra ? 0 : Elegir(nTotal, nPaginas, lDetenida);
  if (nSiguiente <= 0 || nPasadas >= kMaxPasadas) {
    lTerminada = true;
    return;
  }
  lDetenidaEnUltima = lDetenida && nPaginas == nTotal;
  nTotal = nSiguiente;
  lCerrar = aDesbordadas.contains(nTotal - 1);
}

std::int64_t BusquedaTotalPaginas::Elegir(std::int64_t nTotalHecho, std::int64_t nPaginas, bool lDetenida) const {
  // A total at which the last page cannot hold its records is followed by
  // the next one, with a last page of its own after the records.
  const auto conCierre = [this](std::int64_t n) { return aDesbordadas.contains(n - 1); };
  if (nFin > 0) {
    const std::int64_t n = aDesbordadas.contains(nFin) ? nFin + 1 : nFin;
    return Probada(n, conCierre(n)) ? 0 : n;
  }
  if (nAtasco > 0) {
    return Probada(nAtasco, conCierre(nAtasco)) || aDesbordadas.contains(nAtasco) ? 0 : nAtasco;
  }
  if (nPasadas < kPasadasSobreCuentas) {
    const std::int64_t n = lDetenida ? nTotalHecho + 1 : nPaginas;
    if (!Probada(n, conCierre(n))) return n;
  }
  return Probada(kTotalSinUltima, false) ? 0 : kTotalSinUltima;
}

}  // namespace zr
