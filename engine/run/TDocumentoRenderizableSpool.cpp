// TDocumentoRenderizableSpool.cpp - page spooling: storing pages in their
// own temporary files, loading them back with their text patches, and the
// files this document owns.
#include "engine/run/TDocumentoRenderizable.h"

#include <utility>
#include <vector>

#include "engine/values/Platform.h"
#include "engine/values/Serializer.h"

namespace zr {

namespace {

// Sets the "texto" of the items that valid patches name (1-based "nIndex",
// integer part); other patches are skipped.
void ApplyPatches(const Array& aItems, const Array& aParches) {
  for (const Value& p : aParches) {
    const Hash* h = p.HashIf();
    if (h == nullptr) continue;
    const Value* nIndex = h->Find("nIndex");
    const Value* uTexto = h->Find("uTexto");
    if (nIndex == nullptr || uTexto == nullptr || !nIndex->IsNumber()) continue;
    const double k = nIndex->Num();
    if (!(k >= 1.0) || k >= static_cast<double>(aItems.Len()) + 1.0) continue;
    const Value& item = aItems[static_cast<std::size_t>(k) - 1];
    if (!item.IsHash()) continue;
    Hash hItem = item.AsHash();
    hItem.Set("texto", uTexto->Clone());
  }
}

}  // namespace

const std::string* TDocumentoRenderizable::ReferencedFile(const Value& xEntrada) {
  const Hash* h = xEntrada.HashIf();
  if (h == nullptr) return nullptr;
  const Value* v = h->Find(kClaveFichero);
  return v != nullptr && v->IsText() ? &v->AsText() : nullptr;
}

const std::string* TDocumentoRenderizable::OwnPageFile(std::size_t nIndice) const {
  const std::string* cRuta = ReferencedFile(aPaginas[nIndice]);
  if (cRuta == nullptr) return nullptr;
  const auto it = aFicherosPropios.find(*cRuta);
  return it != aFicherosPropios.end() && it->second.nIndice == nIndice ? cRuta : nullptr;
}

void TDocumentoRenderizable::SetMarcador(Marcador f, std::string cClaveEstado) {
  fMarcador = std::move(f);
  cClaveEstadoMarcada = std::move(cClaveEstado);
}

void TDocumentoRenderizable::Marcar(const Value& hPagina, std::vector<ElementoMarcado>& aMarcas,
                                    std::vector<std::pair<Hash, Value>>& aEstados) {
  aMarcas.clear();
  aEstados.clear();
  const Hash* h = fMarcador ? hPagina.HashIf() : nullptr;
  const Value* xItems = h ? h->Find("objetos") : nullptr;
  if (xItems == nullptr || !xItems->IsArray()) return;
  const Array& aItems = xItems->AsArray();
  std::string cFormula;
  std::string cId;
  for (std::size_t i = 0; i < aItems.Len(); ++i) {
    const Hash* hItem = aItems[i].HashIf();
    if (hItem == nullptr || !fMarcador(*hItem, cFormula, cId)) continue;
    const std::string* pFormula = &*aFormulasMarcadas.insert(cFormula).first;
    const Value* xEstado = cClaveEstadoMarcada.empty() ? nullptr : hItem->Find(cClaveEstadoMarcada);
    aMarcas.push_back(ElementoMarcado{i + 1, pFormula, cId, xEstado ? *xEstado : Value()});
    if (xEstado) aEstados.emplace_back(*hItem, *xEstado);
  }
}

const std::vector<TDocumentoRenderizable::ElementoMarcado>* TDocumentoRenderizable::GetElementosMarcados(
    const Value& nPagina) const {
  const std::int64_t i = PageIndex(nPagina);
  if (i < 0) return nullptr;
  // Marks stand for the page only while its own file is there as written;
  // otherwise the caller loads the page and meets the spool error.
  const std::string* cRuta = OwnPageFile(static_cast<std::size_t>(i));
  if (cRuta == nullptr || !RegularFileNoFollow(*cRuta)) return nullptr;
  const FicheroPropio& oFichero = aFicherosPropios.find(*cRuta)->second;
  return oFichero.lMarcado ? &oFichero.aMarcados : nullptr;
}

bool TDocumentoRenderizable::IsStoredPage(std::size_t nIndice) const {
  const std::string* cRuta = OwnPageFile(nIndice);
  return cRuta != nullptr && FileExists(*cRuta);
}

Value TDocumentoRenderizable::StorePage(const Value& hPagina, const std::string& cRuta,
                                        std::size_t nIndice) {
  // Only this slot's own file is ever rewritten; anything else gets a new
  // file. A page the serialiser would cut (nested past its depth cap) is
  // not stored at all: it stays whole in memory.
  std::vector<ElementoMarcado> aMarcas;
  std::vector<std::pair<Hash, Value>> aEstados;
  Marcar(hPagina, aMarcas, aEstados);
  // The file holds the items without the states their marks keep: each is
  // taken out of its item for the write and put back (last) after it, which
  // spares copying the items. An item met twice gives its state back once.
  std::erase_if(aEstados, [this](std::pair<Hash, Value>& e) { return !e.first.Del(cClaveEstadoMarcada); });
  std::string cBytes;
  const bool lEntera = SerializeWhole(hPagina, cBytes);
  for (auto& [hItem, xEstado] : aEstados) hItem.Set(cClaveEstadoMarcada, std::move(xEstado));
  const auto itPropio = aFicherosPropios.find(cRuta);
  std::string cPath =
      itPropio != aFicherosPropios.end() && itPropio->second.nIndice == nIndice ? cRuta : std::string();
  bool lEscrito = false;
  if (!lEntera) {
    // nothing is written; an earlier file of this slot goes below
  } else if (cPath.empty()) {
    cPath = CreateTempFileWith(kPrefijoFichero, cBytes);
    lEscrito = !cPath.empty();
    // A reused name of a vanished file now belongs to this slot alone.
    if (lEscrito) aFicherosPropios[cPath] = FicheroPropio{nIndice, false, {}};
  } else {
    lEscrito = OverwriteFile(cPath, cBytes);
  }
  if (lEscrito) {
    FicheroPropio& oFichero = aFicherosPropios[cPath];
    oFichero.lMarcado = static_cast<bool>(fMarcador);
    oFichero.aMarcados = std::move(aMarcas);
    Hash hRef;
    hRef.Reserve(1);
    hRef.Set(kClaveFichero, Value(std::move(cPath)));
    return Value(std::move(hRef));
  }
  if (!cPath.empty()) {
    if (FileExists(cPath)) DeleteFile(cPath);
    aFicherosPropios.erase(cPath);
  }
  cSpoolError = kErrorGuardar;
  return hPagina;
}

Hash TDocumentoRenderizable::LoadPage(std::size_t nIndice) {
  const Value& xEntrada = aPaginas[nIndice];
  const std::string* cRuta = ReferencedFile(xEntrada);
  if (cRuta == nullptr) return xEntrada.IsHash() ? xEntrada.AsHash() : EmptyPage();
  // Only this slot's own file is read, as a regular file and never through
  // a symbolic link; anything else, or a file that has gone, is no page.
  std::string cBytes;
  Value xPagina;
  if (OwnPageFile(nIndice) != nullptr && ReadRegularFileNoFollow(*cRuta, cBytes))
    xPagina = DeserializeValue(cBytes);
  const Value xItems = HGet(xPagina, "objetos");
  if (!xItems.IsArray()) {
    cSpoolError = kErrorRecuperar;
    return EmptyPage();
  }
  const Value xParches = HGet(xEntrada, kClaveParches);
  if (const Array* aParches = xParches.ArrayIf()) ApplyPatches(xItems.AsArray(), *aParches);
  return std::move(xPagina).AsHash();
}

void TDocumentoRenderizable::DeleteStoredPage(std::size_t nIndice) {
  if (!IsStoredPage(nIndice)) return;
  const std::string cRuta = *OwnPageFile(nIndice);
  DeleteFile(cRuta);
  aFicherosPropios.erase(cRuta);
}

TDocumentoRenderizable& TDocumentoRenderizable::EnablePageSpooling() {
  if (lPageSpooling) return *this;
  lPageSpooling = true;
  for (std::size_t i = 0; i < aPaginas.Len(); ++i) {
    // A reference a caller put in the list is left as it is: it is no page
    // to store, and reading it gives the spool error.
    Value& xEntrada = aPaginas[i];
    if (ReferencedFile(xEntrada) != nullptr) continue;
    xEntrada = StorePage(xEntrada, std::string(), i);
  }
  return *this;
}

void TDocumentoRenderizable::DeleteOwnFiles() {
  for (std::size_t i = 0; i < aPaginas.Len(); ++i) DeleteStoredPage(i);
  // Files no reference names any more (a caller replaced the entry) are ours
  // all the same.
  for (const auto& [cRuta, oFichero] : aFicherosPropios) DeleteFile(cRuta);
  aFicherosPropios.clear();
  aFormulasMarcadas.clear();
}

}  // namespace zr
