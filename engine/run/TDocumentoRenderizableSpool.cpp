// TDocumentoRenderizableSpool.cpp - page spooling: storing pages in their
// own temporary files, loading them back with their text patches, and the
// files this document owns.
#include "engine/run/TDocumentoRenderizable.h"

#include <utility>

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

const std::string* TDocumentoRenderizable::OwnPageFile(const Value& xEntrada) const {
  const Hash* h = xEntrada.HashIf();
  if (h == nullptr) return nullptr;
  const Value* v = h->Find(kClaveFichero);
  if (v == nullptr || !v->IsText()) return nullptr;
  return aFicherosPropios.contains(v->AsText()) ? &v->AsText() : nullptr;
}

void TDocumentoRenderizable::SetMarcador(Marcador f) { fMarcador = std::move(f); }

void TDocumentoRenderizable::Marcar(const Hash& hPagina, FicheroPropio& oFichero) {
  oFichero.aMarcados.clear();
  oFichero.lMarcado = static_cast<bool>(fMarcador);
  if (!oFichero.lMarcado) return;
  const Value* xItems = hPagina.Find("objetos");
  if (xItems == nullptr || !xItems->IsArray()) return;
  const Array& aItems = xItems->AsArray();
  std::string cFormula;
  std::string cId;
  for (std::size_t i = 0; i < aItems.Len(); ++i) {
    const Hash* hItem = aItems[i].HashIf();
    if (hItem == nullptr || !fMarcador(*hItem, cFormula, cId)) continue;
    const std::string* pFormula = &*aFormulasMarcadas.insert(cFormula).first;
    oFichero.aMarcados.push_back(ElementoMarcado{i + 1, pFormula, cId});
  }
}

const std::vector<TDocumentoRenderizable::ElementoMarcado>* TDocumentoRenderizable::GetElementosMarcados(
    const Value& nPagina) const {
  const std::int64_t i = PageIndex(nPagina);
  if (i < 0) return nullptr;
  const std::string* cRuta = OwnPageFile(aPaginas[static_cast<std::size_t>(i)]);
  if (cRuta == nullptr || !FileExists(*cRuta)) return nullptr;
  const FicheroPropio& oFichero = aFicherosPropios.find(*cRuta)->second;
  return oFichero.lMarcado ? &oFichero.aMarcados : nullptr;
}

bool TDocumentoRenderizable::IsStoredPage(const Value& xEntrada) const {
  const std::string* cRuta = OwnPageFile(xEntrada);
  return cRuta != nullptr && FileExists(*cRuta);
}

Value TDocumentoRenderizable::StorePage(const Value& hPagina, const std::string& cRuta) {
  // Only a file of this document is ever rewritten; any other path gets a
  // new file.
  const std::string cBytes = SerializeValue(hPagina);
  std::string cPath = aFicherosPropios.contains(cRuta) ? cRuta : std::string();
  bool lEscrito = false;
  if (cPath.empty()) {
    cPath = CreateTempFileWith(kPrefijoFichero, cBytes);
    lEscrito = !cPath.empty();
    if (lEscrito) aFicherosPropios.try_emplace(cPath);
  } else {
    lEscrito = OverwriteFile(cPath, cBytes);
  }
  if (lEscrito) {
    if (const Hash* h = hPagina.HashIf()) Marcar(*h, aFicherosPropios[cPath]);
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

Hash TDocumentoRenderizable::LoadPage(const Value& xEntrada) {
  const std::string* cRuta = OwnPageFile(xEntrada);
  if (cRuta == nullptr) return xEntrada.IsHash() ? xEntrada.AsHash() : EmptyPage();
  // A file that has gone reads as no bytes, which is no page either.
  Value xPagina = DeserializeValue(ReadFile(*cRuta));
  const Value xItems = HGet(xPagina, "objetos");
  if (!xItems.IsArray()) {
    cSpoolError = kErrorRecuperar;
    return EmptyPage();
  }
  const Value xParches = HGet(xEntrada, kClaveParches);
  if (const Array* aParches = xParches.ArrayIf()) ApplyPatches(xItems.AsArray(), *aParches);
  return std::move(xPagina).AsHash();
}

void TDocumentoRenderizable::DeleteStoredPage(const Value& xEntrada) {
  if (!IsStoredPage(xEntrada)) return;
  const std::string cRuta = *OwnPageFile(xEntrada);
  DeleteFile(cRuta);
  aFicherosPropios.erase(cRuta);
}

TDocumentoRenderizable& TDocumentoRenderizable::EnablePageSpooling() {
  if (lPageSpooling) return *this;
  lPageSpooling = true;
  for (std::size_t i = 0; i < aPaginas.Len(); ++i) {
    Value& xEntrada = aPaginas[i];
    if (OwnPageFile(xEntrada) != nullptr) continue;
    xEntrada = StorePage(xEntrada, std::string());
  }
  return *this;
}

void TDocumentoRenderizable::DeleteOwnFiles() {
  for (const Value& xEntrada : aPaginas) DeleteStoredPage(xEntrada);
  // Files no reference names any more (a caller replaced the entry) are ours
  // all the same.
  for (const auto& [cRuta, oFichero] : aFicherosPropios) DeleteFile(cRuta);
  aFicherosPropios.clear();
  aFormulasMarcadas.clear();
}

}  // namespace zr
