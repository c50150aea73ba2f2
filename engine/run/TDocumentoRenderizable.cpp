// TDocumentoRenderizable.cpp - pages, size, height mode, data tables and the
// by-name dispatch of the output document. Spooling is in
// TDocumentoRenderizableSpool.cpp.
#include "engine/run/TDocumentoRenderizable.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/run/ValoresMotor.h"
#include "engine/values/TextForms.h"

namespace zr {

namespace {

// Counts the items of a page hash for Replace's running total; a value with no "objetos" array
// counts as 0.
std::int64_t ItemCount(const Value& hPagina) {
  const Value v = HGet(hPagina, "objetos");
  const Array* a = v.ArrayIf();
  return a == nullptr ? 0 : static_cast<std::int64_t>(a->Len());
}

}  // namespace

// The sizes pass through SetTamano and the page state starts empty, so a new document has no
// pages, no spooling and no spool error.
std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::New(const Value& nAncho,
                                                                    const Value& nAlto) {
  auto o = std::make_shared<TDocumentoRenderizable>();
  o->Init(nAncho, nAlto);
  return o;
}

TDocumentoRenderizable::TDocumentoRenderizable() = default;

// A document dropped without End still deletes every temporary page file it created.
TDocumentoRenderizable::~TDocumentoRenderizable() { DeleteOwnFiles(); }

Hash TDocumentoRenderizable::EmptyPage() {
  Hash h;
  h.Set("objetos", Value(Array()));
  return h;
}

Number TDocumentoRenderizable::ValueNumber(const Value& x) { return motor::ValueNumber(x); }

TDocumentoRenderizable& TDocumentoRenderizable::Init(const Value& nAncho, const Value& nAlto) {
  SetTamano(nAncho, nAlto);
  Reset();
  return *this;
}

TDocumentoRenderizable* TDocumentoRenderizable::Create() {
  Reset();
  return this;
}

// Reset clears pages, files and errors as Init and Create do; End also drops the marker and its
// state key, and returns size and height mode to their defaults.
void TDocumentoRenderizable::End() {
  Reset();
  fMarcador = nullptr;
  cClaveEstadoMarcada.clear();
  nAncho = 0.0;
  nAlto = 0.0;
  cPaperHeightMode = "fixed";
}

// Dropping the pages makes their files unreachable: they go with them.
void TDocumentoRenderizable::Reset() {
  // Runs while the slots still name their files, before the page list below is replaced.
  DeleteOwnFiles();
  aPaginas = Array();
  lPageSpooling = false;
  nTotalObjects = 0;
  // A limit of 0 turns automatic spooling off until SetAutoPageSpooling sets a new one.
  nAutoSpoolObjectLimit = 0;
  cSpoolError.clear();
  aDataTables = Array();
}

TDocumentoRenderizable& TDocumentoRenderizable::SetTamano(const Value& nAncho_,
                                                          const Value& nAlto_) {
  nAncho = ValueNumber(nAncho_).value;
  nAlto = ValueNumber(nAlto_).value;
  return *this;
}

TDocumentoRenderizable& TDocumentoRenderizable::SetPaperHeightMode(const Value& cMode) {
  const std::string* s = cMode.TextIf();
  // For example " Content " gives "content", while "contenido", a number or nil gives "fixed".
  cPaperHeightMode = (s != nullptr && Lower(Trim(*s)) == "content") ? "content" : "fixed";
  return *this;
}

TDocumentoRenderizable& TDocumentoRenderizable::SetAutoPageSpooling(const Value& nLimit) {
  if (!nLimit.IsNumber()) return *this;
  // The integer part is used: 2.9 gives 2, and -1, 0 or NaN all fail the test below and give 0.
  const double v = std::trunc(nLimit.Num());
  if (!(v > 0)) {
    nAutoSpoolObjectLimit = 0;
  } else {
    // Numbers from 9.2e18 up are clamped so that the cast to a 64-bit integer cannot overflow;
    // 1e19 becomes INT64_MAX.
    nAutoSpoolObjectLimit = v >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(v);
  }
  return *this;
}

void TDocumentoRenderizable::AddPagina(const Value& aObjetos) {
  Array aItems = aObjetos.IsArray() ? aObjetos.AsArray() : Array();
  // Counted before the spooling branch, so the total also includes pages that go straight to a
  // file.
  nTotalObjects += static_cast<std::int64_t>(aItems.Len());
  Hash hPagina;
  hPagina.Set("objetos", Value(std::move(aItems)));
  if (lPageSpooling) {
    // The slot index passed is the position this page is about to take; if the store fails,
    // StorePage returns the page itself, which stays in memory.
    aPaginas.Add(StorePage(Value(std::move(hPagina)), std::string(), aPaginas.Len()));
    return;
  }
  aPaginas.Add(Value(std::move(hPagina)));
  // The check follows the append, so the page that reaches the limit is stored as well: with a
  // limit of 100 and pages of 60 items, the second page brings the total to 120 and both pages are
  // written out.
  if (nAutoSpoolObjectLimit > 0 && nTotalObjects >= nAutoSpoolObjectLimit) EnablePageSpooling();
}

std::int64_t TDocumentoRenderizable::PageIndex(const Value& nPagina) const {
  if (!nPagina.IsNumber()) return -1;
  const double v = nPagina.Num();
  // The page number is 1-based and its fraction is dropped: with 3 pages, 2.7 gives index 1, while
  // 0.5, NaN and 3.5 give -1.
  if (!(v >= 1.0) || v > static_cast<double>(aPaginas.Len())) return -1;
  return static_cast<std::int64_t>(v) - 1;
}

Hash TDocumentoRenderizable::GetPagina(const Value& nPagina) {
  const std::int64_t i = PageIndex(nPagina);
  if (i < 0) return EmptyPage();
  return LoadPage(static_cast<std::size_t>(i));
}

Array TDocumentoRenderizable::GetPaginas() {
  if (!lPageSpooling) return aPaginas;
  Array aOut;
  aOut.Reserve(aPaginas.Len());
  // Each load can set the spool error; an unreadable page then appears in the list as an empty
  // page.
  for (std::size_t i = 0; i < aPaginas.Len(); ++i) aOut.Add(Value(LoadPage(i)));
  return aOut;
}

bool TDocumentoRenderizable::SetPagina(const Value& nPagina, const Value& hPagina) {
  return Replace(nPagina, hPagina, true);
}

bool TDocumentoRenderizable::ActualizarContenidoPagina(const Value& nPagina,
                                                       const Value& hPagina) {
  return Replace(nPagina, hPagina, false);
}

bool TDocumentoRenderizable::Replace(const Value& nPagina, const Value& hPagina, bool lRecount) {
  const std::int64_t i = PageIndex(nPagina);
  if (i < 0 || !hPagina.IsHash()) return false;
  const auto nIndice = static_cast<std::size_t>(i);
  Value& xEntrada = aPaginas[nIndice];
  // A reference to a file that is not this slot's own (another page's, or
  // none of ours) is never read or rewritten: it counts as no items, and a
  // store over it keeps the new page in memory with the spool error.
  const std::string* pPropio = OwnPageFile(nIndice);
  const bool lAjena = pPropio == nullptr && ReferencedFile(xEntrada) != nullptr;
  if (lRecount) {
    // The old count comes from loading the page, which reads a spooled file; an own file that
    // cannot be read loads as empty, so it counts 0 and sets the spool error. For example,
    // replacing a 5-item page with an 8-item page adds 3.
    const std::int64_t nViejos = lAjena ? 0 : ItemCount(Value(LoadPage(nIndice)));
    nTotalObjects += ItemCount(hPagina) - nViejos;
  }
  if (!lPageSpooling) {
    xEntrada = hPagina;
    return true;
  }
  if (lAjena) {
    cSpoolError = kErrorGuardar;
    xEntrada = hPagina;
    return true;
  }
  std::string cRuta;
  if (pPropio != nullptr) {
    // A false result means this slot's own file has vanished; forgetting its name makes StorePage
    // create a fresh file.
    if (IsStoredPage(nIndice)) {
      cRuta = *pPropio;
    } else {
      aFicherosPropios.erase(*pPropio);  // its file is gone: forget the name
    }
  }
  // The new reference hash carries no "__zrTextPatches", so the page's earlier patches are
  // dropped.
  xEntrada = StorePage(hPagina, cRuta, nIndice);
  return true;
}

bool TDocumentoRenderizable::SetParchesTextoPagina(const Value& nPagina, const Value& aParches) {
  const std::int64_t i = PageIndex(nPagina);
  if (i < 0 || !aParches.IsArray()) return false;
  // Patches are accepted only for a slot whose own file still exists.
  if (!IsStoredPage(static_cast<std::size_t>(i))) return false;
  // The Hash copy shares the slot's reference hash, so setting the patches on it records them in
  // aPaginas.
  Hash hRef = aPaginas[static_cast<std::size_t>(i)].AsHash();
  hRef.Set(kClaveParches, aParches);
  return true;
}

TDocumentoRenderizable& TDocumentoRenderizable::SetDataTables(const Value& aTables) {
  // Anything other than an array clears the tables.
  aDataTables = aTables.IsArray() ? aTables.AsArray() : Array();
  return *this;
}

Value TDocumentoRenderizable::GetDataTable(const Value& cId) const {
  for (const Value& t : aDataTables) {
    const Hash* h = t.HashIf();
    if (h == nullptr) continue;
    const Value* id = h->Find("cId");
    // Non-hash entries are skipped, and when ids repeat the first match wins.
    if (id != nullptr && Identical(*id, cId)) return t;
  }
  return Value();
}

// ---------------------------------------------------------------- by name

bool TDocumentoRenderizable::RespondsTo(std::string_view op) const {
  // Each of these 21 names has a matching branch in Send; an added operation needs an entry in
  // both places.
  static constexpr std::array<std::string_view, 21> kOps = {
      "Init",          "Create",           "End",
      "SetTamano",     "SetPaperHeightMode", "EnablePageSpooling",
      "SetAutoPageSpooling", "IsPageSpooling", "HasPageSpoolError",
      "GetPageSpoolError", "AddPagina",    "SetPagina",
      "ActualizarContenidoPagina", "SetParchesTextoPagina", "GetPagina",
      "GetPaginas",    "TotalPaginas",     "TotalObjetos",
      "SetDataTables", "GetDataTables",    "GetDataTable"};
  for (std::string_view o : kOps)
    if (o == op) return true;
  return false;
}

Value TDocumentoRenderizable::Send(std::string_view op, std::span<const Value> args) {
  // Missing arguments become nil, so "GetPagina" sent with no arguments yields the empty page.
  const Value a0 = args.size() > 0 ? args[0] : Value();
  const Value a1 = args.size() > 1 ? args[1] : Value();
  // Setters answer the document itself so calls can chain; the lock yields the owning pointer held
  // by the shared_ptr that New creates.
  auto self = [this] { return Value(weak_from_this().lock()); };
  if (op == "AddPagina") {
    AddPagina(a0);
    return Value();
  }
  if (op == "GetPagina") return Value(GetPagina(a0));
  if (op == "GetPaginas") return Value(GetPaginas());
  if (op == "TotalPaginas") return Value(TotalPaginas());
  if (op == "TotalObjetos") return Value(TotalObjetos());
  if (op == "SetPagina") return Value(SetPagina(a0, a1));
  if (op == "ActualizarContenidoPagina") return Value(ActualizarContenidoPagina(a0, a1));
  if (op == "SetParchesTextoPagina") return Value(SetParchesTextoPagina(a0, a1));
  if (op == "GetDataTables") return Value(aDataTables);
  if (op == "GetDataTable") return GetDataTable(a0);
  if (op == "IsPageSpooling") return Value(lPageSpooling);
  if (op == "HasPageSpoolError") return Value(HasPageSpoolError());
  if (op == "GetPageSpoolError") return Value(cSpoolError);
  if (op == "Init") {
    Init(a0, a1);
    return self();
  }
  if (op == "Create") return Create() != nullptr ? self() : Value();
  if (op == "End") {
    End();
    return Value();
  }
  if (op == "SetTamano") {
    SetTamano(a0, a1);
    return self();
  }
  if (op == "SetPaperHeightMode") {
    SetPaperHeightMode(a0);
    return self();
  }
  if (op == "EnablePageSpooling") {
    EnablePageSpooling();
    return self();
  }
  if (op == "SetAutoPageSpooling") {
    SetAutoPageSpooling(a0);
    return self();
  }
  if (op == "SetDataTables") {
    SetDataTables(a0);
    return self();
  }
  // An unknown operation yields nil.
  return Value();
}

}  // namespace zr
