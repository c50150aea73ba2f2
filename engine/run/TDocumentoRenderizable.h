// TDocumentoRenderizable.h - the output document: the ordered pages of render
// items of a run or a job, the page size, the paper height mode and the
// exportable data tables that exporters read.
//
// A page is a hash {"objetos": array of render items}. AddPagina keeps the
// caller's item array itself and, while pages stay in memory, GetPagina hands
// out the document's own page hash, so a caller that changes its items
// changes the document. The document can spool: every page is then written to
// a temporary file of its own ("zrb_ir_..." in the temporary folder, created
// exclusively with mode 0600, bytes of SerializeValue, docs/page_format.md)
// and `aPaginas` holds a reference {"__zrPageFile": path} in its place.
// Loading a spooled page reads a fresh copy, so changes to it are lost unless
// recorded as text patches (SetParchesTextoPagina), which every load applies.
//
// Who owns what:
// - The document owns the files it created, and only those: it keeps their
//   paths in a private set, each tied to the page slot it was written for.
//   A reference in the public page list is honoured only at that slot: one
//   that names another page's file, or any file not its own, is neither read
//   nor rewritten nor deleted; reading it or storing over it sets the spool
//   error. Page files are read without following a symbolic link, and only
//   as regular files.
// - End (and the destructor of a document dropped without End) deletes every
//   file the document created; Init and Create, which drop the pages, delete
//   them too.
//
// Failures are values: a page that cannot be stored (no file, a failed
// write, or a page the serialiser cannot write whole: nested deeper than its
// depth cap) stays in memory and a page that cannot be read back (a corrupt,
// vanished or foreign file) loads as an empty page; both keep their message
// in `cSpoolError` until Init, Create or End. Nothing throws. One thread;
// nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class TDocumentoRenderizable : public Object {
 public:
  static constexpr std::string_view kPrefijoFichero = "zrb_ir_";
  static constexpr std::string_view kClaveFichero = "__zrPageFile";
  static constexpr std::string_view kClaveParches = "__zrTextPatches";
  static constexpr std::string_view kErrorGuardar =
      "No se ha podido guardar una pagina temporal del informe.";
  static constexpr std::string_view kErrorRecuperar =
      "No se ha podido recuperar una pagina temporal del informe.";

  static std::shared_ptr<TDocumentoRenderizable> New(const Value& nAncho = Value(),
                                                     const Value& nAlto = Value());
  TDocumentoRenderizable();
  ~TDocumentoRenderizable() override;
  TDocumentoRenderizable(const TDocumentoRenderizable&) = delete;
  TDocumentoRenderizable& operator=(const TDocumentoRenderizable&) = delete;

  std::string_view ClassName() const override { return "TDocumentoRenderizable"; }
  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TDocumentoRenderizable& Init(const Value& nAncho, const Value& nAlto);
  TDocumentoRenderizable* Create();
  void End();
  TDocumentoRenderizable& SetTamano(const Value& nAncho, const Value& nAlto);
  // "content" for a text that is "content" once trimmed and lower-cased,
  // "fixed" for anything else.
  TDocumentoRenderizable& SetPaperHeightMode(const Value& cMode);
  // Stores every page held in memory; from then on every added page.
  TDocumentoRenderizable& EnablePageSpooling();
  // A number sets the item count at which spooling switches itself on
  // (integer part, at least 0; 0 never); anything else changes nothing.
  TDocumentoRenderizable& SetAutoPageSpooling(const Value& nLimit);
  bool IsPageSpooling() const { return lPageSpooling; }
  bool HasPageSpoolError() const { return !cSpoolError.empty(); }
  const std::string& GetPageSpoolError() const { return cSpoolError; }

  // Appends the page {"objetos": aObjetos} (an empty array for anything but
  // an array), keeping the caller's array.
  void AddPagina(const Value& aObjetos);
  // Replaces page nPagina (1-based) by hPagina, kept as it is while spooling
  // is off; a spooled page is rewritten in its own file and loses its text
  // patches. False, with nothing changed, for a bad number or a non-hash.
  bool SetPagina(const Value& nPagina, const Value& hPagina);
  // The same without recounting the items.
  bool ActualizarContenidoPagina(const Value& nPagina, const Value& hPagina);
  // Patches {"nIndex", "uTexto"} applied to a spooled page on every load;
  // false for a page held in memory (change it through GetPagina instead).
  bool SetParchesTextoPagina(const Value& nPagina, const Value& aParches);
  // The page held in memory itself, a fresh copy of a spooled page, or
  // {"objetos": []} for a number out of range.
  Hash GetPagina(const Value& nPagina);
  // `aPaginas` itself while nothing is spooled, else a new array of loaded
  // pages.
  Array GetPaginas();
  std::int64_t TotalPaginas() const { return static_cast<std::int64_t>(aPaginas.Len()); }
  std::int64_t TotalObjetos() const { return nTotalObjects; }
  TDocumentoRenderizable& SetDataTables(const Value& aTables);
  const Array& GetDataTables() const { return aDataTables; }
  // The first table whose "cId" equals cId exactly, or nil.
  Value GetDataTable(const Value& cId) const;

  // Items marked when their page is stored. A pass that runs after the last
  // page (the page-number refresh) revisits a few items of every page; so
  // that it need not read spooled pages back, the owner sets a marker, and
  // every page stored from then on keeps beside its file the 1-based
  // position, formula text and id text of each item the marker picks. With
  // a state key, a picked item's value under that key moves to its mark
  // (nil when it has none): the file holds the item without it.
  struct ElementoMarcado {
    std::size_t nPosicion = 0;
    const std::string* cFormula = nullptr;  // shared by equal formulas, owned by the document
    std::string cId;
    Value xEstado;
  };
  // Picks an item, filling its formula and id texts.
  using Marcador = std::function<bool(const Hash& hItem, std::string& cFormula, std::string& cId)>;
  void SetMarcador(Marcador fMarcador, std::string cClaveEstado = std::string());
  // The marked items of page nPagina when it is spooled to a file that is
  // still there and was stored with a marker set, else nullptr (the caller
  // then loads the page). Valid until the page is stored again or dropped.
  const std::vector<ElementoMarcado>* GetElementosMarcados(const Value& nPagina) const;

  // ---- data members, in the order every caller knows them
  Array aPaginas;
  double nAncho = 0.0;
  double nAlto = 0.0;
  std::string cPaperHeightMode = "fixed";
  bool lPageSpooling = false;
  std::int64_t nTotalObjects = 0;
  std::int64_t nAutoSpoolObjectLimit = 0;
  std::string cSpoolError;
  Array aDataTables;

 private:
  friend class TDocumentoRenderizableTestAccess;

  // A reference {"__zrPageFile": path} on success, the file tied to slot
  // nIndice (0-based); else the page itself, with `cSpoolError` set and any
  // partly written file deleted. cRuta is "" or this slot's own file.
  Value StorePage(const Value& hPagina, const std::string& cRuta, std::size_t nIndice);
  Hash LoadPage(std::size_t nIndice);
  void DeleteStoredPage(std::size_t nIndice);
  // Slot nIndice names its own file, which still exists.
  bool IsStoredPage(std::size_t nIndice) const;
  static Number ValueNumber(const Value& x);

  static Hash EmptyPage();  // {"objetos": []}
  // The path a reference names, whoever's file it is; nullptr for anything
  // that is no reference (a page hash).
  static const std::string* ReferencedFile(const Value& xEntrada);
  // The path slot nIndice names when it is the file this document stored for
  // that slot, else nullptr.
  const std::string* OwnPageFile(std::size_t nIndice) const;
  // 0-based position of page nPagina, or -1 when it is out of range.
  std::int64_t PageIndex(const Value& nPagina) const;
  bool Replace(const Value& nPagina, const Value& hPagina, bool lRecount);
  void Reset();
  void DeleteOwnFiles();

  // The files this document created, each with the slot it holds and the
  // items marked when it was last written (lMarcado false when no marker was
  // set then).
  struct FicheroPropio {
    std::size_t nIndice = 0;
    bool lMarcado = false;
    std::vector<ElementoMarcado> aMarcados;
  };
  // The marks of a page about to be stored (none without a marker), and the
  // picked items that hold a state under the marker's state key, each with
  // that state.
  void Marcar(const Value& hPagina, std::vector<ElementoMarcado>& aMarcas,
              std::vector<std::pair<Hash, Value>>& aEstados);

  std::unordered_map<std::string, FicheroPropio> aFicherosPropios;
  Marcador fMarcador;
  std::string cClaveEstadoMarcada;
  std::unordered_set<std::string> aFormulasMarcadas;
};

}  // namespace zr
