// BusquedaTotalPaginas.h - the search for the page count of the two-pass
// mode. Each definitive pass is laid out for a page total; the count is
// found when a pass makes as many pages as it was told. The search says
// which total each pass is given (and whether its records end with a last
// page of their own), learns from the pages each one made, and says when
// it is over: settled, or with no count left to try.
//
// What a pass tells, for a template whose pages differ only in being the
// last or not (its lines shown on LASTPAGE() or hidden on PAGE() <
// TOTALPAGES()):
// - A pass whose records ran out before the page it was told is the last
//   had no last page at all. Its pages are those of every total beyond
//   them, so the page k where its records ran out is the same for every
//   such total; and with a total of k or k + 1, pages 1 to k - 1 are laid
//   out as in that pass. So k is the count when the last page holds the
//   records that reach it together with the last-page lines, and otherwise
//   k + 1, with a last page of its own after the records.
// - A pass that stalled on a page that is not the last says the same of
//   the page where it stalled: no page that is not the last holds the
//   record there, so that page can only be the last.
// - A pass whose records ran on past the page it was told is the last, or
//   stalled there, says that total cannot hold them.
// Until a pass tells one of the first two, the next pass is given the count
// the last one made (one more after a stall on the last page), as the mode
// always did; when that total was tried already, or after three such
// passes, one pass is given a total beyond any page it can make, which
// tells k. So the search ends after at most seven passes, the measuring
// pass included: three passes on the counts made, the pass without a last
// page, then k and k + 1.
//
// A template without last-page lines of its own (or one whose records'
// lines depend on the page count) follows the counts made alone, for at
// most four passes in all.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

namespace zr {

class BusquedaTotalPaginas {
 public:
  // How a pass ended: every record placed, stopped by a record that no
  // page could take, or anything else (a failed run).
  enum class Fin { kCompleta, kDetenida, kOtra };
  // A total beyond any page a pass can make: none of its pages is the last.
  static constexpr std::int64_t kTotalSinUltima = 2147483647;
  // Passes at most, the measuring pass included.
  static constexpr int kMaxPasadas = 7;

  // nMedido: the measuring pass's page count. lUltimaPropia: the tables can
  // end the records with a last page of their own.
  BusquedaTotalPaginas(std::int64_t nMedido, bool lUltimaPropia);

  // The next pass: its total, and whether records that run out one page
  // short of it are followed by a last page of their own.
  std::int64_t Total() const { return nTotal; }
  bool CerrarUltimaPagina() const { return lCerrar; }
  // Whether the next pass is one without a last page, laid out only to
  // learn where its records run out: its pages are never the document's.
  bool SinUltima() const { return nTotal == kTotalSinUltima; }
  // The number of the next pass, the measuring pass being the first.
  int Pasada() const { return nPasadas + 1; }

  // What the pass made: its page count and how it ended.
  void Anotar(std::int64_t nPaginas, Fin eFin);

  bool Terminada() const { return lTerminada; }
  // The last pass made the count it was told (only once Terminada).
  bool Asentada() const { return lAsentada; }
  // The last pass stalled on its own last page, and the search goes on.
  bool DetenidaEnUltima() const { return lDetenidaEnUltima; }
  // Passes run so far, the measuring pass included.
  int Pasadas() const { return nPasadas; }

 private:
  // The total for the next pass, or 0 when no count is left to try.
  std::int64_t Elegir(std::int64_t nTotalHecho, std::int64_t nPaginas, bool lDetenida) const;
  bool Probada(std::int64_t n, bool lConCierre) const { return aProbadas.contains({n, lConCierre}); }

  bool lUltimaPropia;
  int nPasadas = 1;
  std::int64_t nTotal;
  bool lCerrar = false;
  bool lTerminada = false;
  bool lAsentada = false;
  bool lDetenidaEnUltima = false;
  std::int64_t nFin = 0;     // the page where the records run out when no page is the last
  std::int64_t nAtasco = 0;  // the page where they stall when no page is the last
  std::set<std::int64_t> aDesbordadas;              // totals whose last page could not hold its records
  std::set<std::pair<std::int64_t, bool>> aProbadas;  // totals tried, with or without a last page of their own
};

}  // namespace zr
