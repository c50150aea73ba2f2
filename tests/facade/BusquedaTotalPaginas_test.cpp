// The search for the page count of two passes, driven by a model of the
// passes: records of given heights fill pages whose room depends only on
// whether the page is before the last, the last, or after it.
#include "engine/facade/BusquedaTotalPaginas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zr {
namespace {

using Fin = BusquedaTotalPaginas::Fin;

struct Modelo {
  std::vector<int> aAltos;  // each record's height
  int nAntes;               // room of a page before the last
  int nUltima;              // room of the last page
  int nDespues;             // room of a page after the last
};

// One pass told the total nTotal: the pages it makes and how it ends.
std::pair<std::int64_t, Fin> Pasar(const Modelo& m, std::int64_t nTotal, bool lCerrar) {
  const auto sitio = [&](std::int64_t k) { return k < nTotal ? m.nAntes : k == nTotal ? m.nUltima : m.nDespues; };
  std::int64_t k = 1;
  int nUsado = 0;
  for (const int nAlto : m.aAltos) {
    if (nUsado + nAlto > sitio(k) && nUsado > 0) {
      ++k;
      nUsado = 0;
    }
    if (nAlto > sitio(k)) return {k, Fin::kDetenida};
    nUsado += nAlto;
  }
  if (lCerrar && k + 1 == nTotal) k = nTotal;  // a last page of its own
  return {k, Fin::kCompleta};
}

struct Busqueda {
  std::vector<std::int64_t> aTotales;  // the totals tried, in order
  bool lAsentada = false;
  int nPasadas = 0;
};

Busqueda Buscar(const Modelo& m, std::int64_t nMedido, bool lUltimaPropia = true) {
  BusquedaTotalPaginas b(nMedido, lUltimaPropia);
  Busqueda r;
  while (!b.Terminada() && r.aTotales.size() < 20) {
    r.aTotales.push_back(b.Total());
    const auto [nPaginas, eFin] = Pasar(m, b.Total(), b.CerrarUltimaPagina());
    b.Anotar(nPaginas, eFin);
  }
  r.lAsentada = b.Asentada();
  r.nPasadas = b.Pasadas();
  return r;
}

constexpr std::int64_t kSin = BusquedaTotalPaginas::kTotalSinUltima;

// 17 records on a page that is not the last, 6 on the last: 13 records
// measured as 3 pages. The count that exists, 2, is found.
TEST(BusquedaTotalPaginas, TriesTheCountAfterTheRecordsWithALastPageOfItsOwn) {
  const Modelo m{std::vector<int>(13, 5), 85, 30, 30};
  const Busqueda r = Buscar(m, 3);
  EXPECT_TRUE(r.lAsentada);
  EXPECT_EQ(r.aTotales, (std::vector<std::int64_t>{3, 1, 2}));
  EXPECT_EQ(r.nPasadas, 4);
}

// Each case: the layout, the measured count, and the totals the passes are
// told, in order.
TEST(BusquedaTotalPaginas, LearnsFromEachPass) {
  struct Caso {
    const char* cNombre;
    Modelo m;
    std::int64_t nMedido;
    std::vector<std::int64_t> aTotales;
    bool lAsentada;
  };
  const std::vector<int> a45(7, 45);
  const Caso aCasos[] = {
      {"settles at once", {std::vector<int>(4, 5), 85, 30, 30}, 1, {1}, true},
      {"records run out early, and that count holds them", {std::vector<int>(10, 5), 85, 70, 70}, 3, {3, 1}, true},
      // A record that stops the last page: one page more puts it on a page
      // that is not the last.
      {"a tall last record", {{5, 5, 75}, 90, 70, 70}, 1, {1, 2}, true},
      // Every record 45 high, one a page, none on the last: three passes on
      // the counts made, one without a last page, then 7 + 1.
      {"every record stops the last page", {a45, 85, 30, 30}, 5, {5, 6, 7, kSin, 8}, true},
      // After the last page a page holds more (no 'Continued' and no grand
      // total): the first pass runs on to page 3, where no page is the
      // last the records run out on page 2, which cannot be the last.
      {"pages after the last hold more", {std::vector<int>(30, 5), 85, 30, 90}, 1, {1, 3, 2, 3}, true},
      // The tall record stops the last page, then a page that is not the
      // last: no count holds it.
      {"no page holds a record", {{5, 95}, 90, 70, 70}, 1, {1, 2, 3}, false},
  };
  for (const Caso& c : aCasos) {
    SCOPED_TRACE(c.cNombre);
    const Busqueda r = Buscar(c.m, c.nMedido);
    EXPECT_EQ(r.aTotales, c.aTotales);
    EXPECT_EQ(r.lAsentada, c.lAsentada);
  }
}

// Over every layout of the model, from every measured count: the search
// ends within its bound, and finds a count whenever every record fits a
// page that is not the last, with no more pages than the records need on
// pages that are not the last, and one more.
TEST(BusquedaTotalPaginas, EndsWithinSevenPassesAndFindsEveryCountThatExists) {
  for (const int nUltima : {10, 30, 50, 70, 90}) {
    for (const int nDespues : {nUltima, 90}) {
      for (const int nTall : {0, 40, 70, 95}) {
        for (const bool lTodos : {false, true}) {
          for (std::size_t n = 1; n <= 30; ++n) {
            Modelo m{std::vector<int>(n, 5), 85, nUltima, nDespues};
            for (std::size_t i = 0; i < n; ++i) {
              if (lTodos || i + 1 == n) m.aAltos[i] += nTall;
            }
            const bool lCabe = 5 + nTall <= m.nAntes;
            for (std::int64_t nMedido = 1; nMedido <= static_cast<std::int64_t>(n) + 2; ++nMedido) {
              const Busqueda r = Buscar(m, nMedido);
              const std::string cCaso = "last " + std::to_string(nUltima) + " after " + std::to_string(nDespues) +
                                        " tall " + std::to_string(nTall) + (lTodos ? " every" : " last") +
                                        " n " + std::to_string(n) + " measured " + std::to_string(nMedido);
              ASSERT_LE(r.nPasadas, BusquedaTotalPaginas::kMaxPasadas) << cCaso;
              ASSERT_TRUE(r.lAsentada || !lCabe) << cCaso;
              // No more pages than the records need on pages that are not
              // the last, and one more.
              if (r.lAsentada) {
                ASSERT_LE(r.aTotales.back(), Pasar(m, kSin, false).first + 1) << cCaso;
              }
            }
          }
        }
      }
    }
  }
}

// A template without last-page lines of its own follows the counts made,
// four passes at most, and reports the last when none agrees.
TEST(BusquedaTotalPaginas, WithoutALastPageOfItsOwnFollowsTheCountsMade) {
  const Modelo m{std::vector<int>(13, 5), 85, 30, 30};
  const Busqueda r = Buscar(m, 3, false);
  EXPECT_FALSE(r.lAsentada);
  EXPECT_EQ(r.aTotales, (std::vector<std::int64_t>{3, 1, 3}));
  EXPECT_EQ(r.nPasadas, 4);
}

}  // namespace
}  // namespace zr
