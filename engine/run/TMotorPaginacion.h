// TMotorPaginacion.h - the pagination engine: turns a page geometry and a
// run's render-item list into a per-run output document.
//
// A geometry whose "modoAlto" is "content" gives one page as high as its
// content, holding the list as it is. Any other geometry gives pages of the
// fixed height: every item goes to page 1, except a text ("texto" or
// "texto_formateado") that allows page breaks and whose lines do not fit its
// own box; that one is cut into fragments of whole lines, fragment k on page
// k, each drawn in the source box. Lines and line heights are estimates from
// the font size (0.52 of the size per character, the size plus the spacing
// per line, 0.352777777777778 mm per point); nothing is measured.
//
// What a caller may assume:
// - Uncut items are placed as they are: the pages hold the very hashes of the
//   list. Only cut items are copied, once per fragment; a fragment keeps every
//   key of its source in place and adds "finalesParrafo",
//   "idOrigenPaginacion", "nPaginaContinuacion" and, from the second on, the
//   id + "__page_" + k.
// - Wrapping is greedy over UTF-8 characters, breaking after the last blank
//   or TAB that fits (blanks are kept), or hard inside a word.
// - Formatted-text runs are re-sliced to each fragment's text by position:
//   each byte of a fragment keeps the run that holds it in the item's text,
//   and line ends in the runs are read as the text's (CR LF and CR as LF) so
//   that a CR never shifts the styles. A fragment's runs spell its text, and
//   no run holds part of a character, whatever runs the item has.
// - A fragment does not carry the state a page-count text keeps for the
//   page-number refresh: a cut text keeps the lines it was cut from.
// - With page breaks ignored (label documents) nothing is ever cut.
// The engine keeps no state between calls but its options and the flag; the
// document it returns belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

namespace zr {

class TDocumentoRenderizable;

class TMotorPaginacion : public Object {
 public:
  static constexpr double kMmPorPunto = 0.352777777777778;
  static constexpr double kAnchoCaracter = 0.52;
  static constexpr double kTamanoDefecto = 10.0;
  static constexpr double kTamanoMinimo = 0.1;
  static constexpr double kAltoLineaMinimo = 0.1;
  static constexpr double kTolerancia = 0.000001;
  static constexpr std::int64_t kSinAjuste = 2147483647;

  static std::shared_ptr<TMotorPaginacion> New(const Value& hOpciones = Value());
  TMotorPaginacion();
  ~TMotorPaginacion() override;

  std::string_view ClassName() const override { return "TMotorPaginacion"; }
  // Answers every public operation below by name.
  bool RespondsTo(std::string_view operation) const override;
  Value Send(std::string_view operation, std::span<const Value> args) override;

  TMotorPaginacion& Init(const Value& hOpciones = Value());
  TMotorPaginacion* Create();
  void End();
  TMotorPaginacion& SetOpciones(const Value& hOpciones);
  // Only exactly true switches cutting off.
  TMotorPaginacion& SetIgnorarSaltosPagina(const Value& lValue);
  // A new, created, never spooled document holding the pages.
  std::shared_ptr<TDocumentoRenderizable> Paginar(const Value& hPagina, const Value& aObjetos);
  // The item arrays of the pages, at least one; non-hash elements are left out.
  Array DividirObjetos(const Value& aObjetos);

  Hash hOpciones;
  bool lCreated = false;
  bool lIgnorarSaltosPagina = false;

 private:
  friend class TMotorPaginacionTestAccess;

  // One line as the estimate breaks it; the text views the item's
  // normalised text (or a paragraph of it).
  struct LineaVisual {
    std::string_view texto;
    bool finParrafo = false;
  };
  // The source runs, and where each one's text ends in their joined text
  // with line ends read as the item's text reads them (CR LF and CR as LF,
  // a CR that ends one run and the LF that opens the next as one break).
  struct RunsFuente {
    std::vector<Value> aRuns;
    std::vector<std::size_t> aFin;
  };
  using GrupoLineas = std::pair<std::size_t, std::size_t>;  // [first, last) line

  double CalcularAltoContenido(const Value& aObjetos, double nMargen) const;
  Array DividirTexto(const Value& hItem);
  // Whether the item is a text that may be cut at all.
  bool PuedeCortarse(const Hash& hItem) const;
  // The runs of the fragment made of the lines `grupo`: every byte of its
  // text, and every LF between two of its lines, takes the run that holds
  // the byte's position in the item's normalised text (for an LF, that of
  // the break it stands for, or of the next line's first byte when the
  // wrapping put it there); a character never leaves the run of its first
  // byte.
  static Array FragmentRichTextRuns(const RunsFuente& oRuns, std::string_view cNormalizado,
                                    const std::vector<LineaVisual>& aLineas, GrupoLineas grupo);
  std::vector<GrupoLineas> FragmentarLineas(const Hash& hItem,
                                            const std::vector<LineaVisual>& aLineas) const;
  std::int64_t LineasPorPagina(const Hash& hItem) const;
  // cNormalizado receives the item's text with CR LF and CR as LF; the lines
  // view it.
  std::vector<LineaVisual> LineasVisuales(const Hash& hItem, std::string& cNormalizado) const;
  std::int64_t CaracteresPorLinea(const Hash& hItem) const;
  static std::vector<std::string_view> PartirParrafo(std::string_view cParrafo,
                                                     std::int64_t nMaxCaracteres);
  static std::vector<std::string_view> SepararLineas(std::string_view cTexto);
  static std::string UnirLineas(const std::vector<LineaVisual>& aLineas, GrupoLineas grupo);
  static RunsFuente PrepararRuns(const Value& aRuns);
  static Value HGet(const Value& h, std::string_view key, const Value& def);
  static Number ValueNumber(const Value& x);
};

}  // namespace zr
