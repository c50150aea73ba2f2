/*
 * Checks the text-flow reflow step reached through Recolocar. Members sharing a trimmed
 * grupoFlujoTexto give up their alturaSuprimidaFlujoTexto, and every later member of the same
 * group moves back by the running total, in the direction set by its rotation. Empty members that
 * may drop are removed and pull later ones back. Every input element is copied, so the caller's
 * list is left as it was.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/TMotorEjecucion.h"
#include "tests/support/MotorEjecucionAcceso.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

namespace {

using test::A;
using test::H;

// A member of group g at (x, y) with box w x h.
Value Miembro(const char* g, double x, double y, double w, double h, double nSuprimida = 0) {
  // nSuprimida becomes alturaSuprimidaFlujoTexto, the extent this member gives up; the default 0
  // gives up nothing.
  return H({{"tipo", Value("texto")},
            {"x", Value::Num(x)},
            {"y", Value::Num(y)},
            {"ancho", Value::Num(w)},
            {"alto", Value::Num(h)},
            {"texto", Value("algo")},
            {"grupoFlujoTexto", Value(g)},
            {"alturaSuprimidaFlujoTexto", Value::Num(nSuprimida)}});
}

// A copy of h with k set.
Value With(const Value& h, std::string_view k, Value v) {
  // Clone keeps h untouched; the hash taken from c writes into the copy that is returned.
  Value c = h.Clone();
  Hash x = c.AsHash();
  x.Set(k, std::move(v));
  return c;
}

double N(const Value& item, std::string_view k) { return item.AsHash().Get(k).Num(); }

struct Esperado {
  double x, y, w, h;
};

TEST(TMotorEjecucionFlujoTest, MembersCloseUpAlongTheirRotation) {
  struct Case {
    const char* name;
    Value items;
    std::vector<Esperado> expected;
  };
  // Shifts add up within a group: with 4 and then 2 suppressed, the third member moves from 30 to
  // 24. Rotation 90 moves a later member left and its own suppression narrows its width (20 - 3 =
  // 17); 270 moves it right and 180 moves it down. -90 acts as 270 and 450 as 90, while 45.9 or
  // -89.5 flow like 0. A suppression of 25 on a height of 10 leaves 0.1 and moves later members
  // back by only 10. Blank groups and negative suppression change nothing.
  const std::vector<Case> cases = {
      {"first suppresses 4",
       A({Miembro("A", 0, 10, 50, 10, 4), Miembro("A", 0, 20, 50, 10), Miembro("A", 0, 30, 50, 10)}),
       {{0, 10, 50, 6}, {0, 16, 50, 10}, {0, 26, 50, 10}}},
      {"second suppresses 2 more",
       A({Miembro("A", 0, 10, 50, 10, 4), Miembro("A", 0, 20, 50, 10, 2), Miembro("A", 0, 30, 50, 10)}),
       {{0, 10, 50, 6}, {0, 16, 50, 8}, {0, 24, 50, 10}}},
      {"rotation 90 moves left along the width",
       A({Miembro("A", 0, 0, 10, 10, 5), With(Miembro("A", 50, 5, 20, 8, 3), "rotacion", Value(90))}),
       {{0, 0, 10, 5}, {45, 5, 17, 8}}},
      {"rotation 270 moves right",
       A({Miembro("A", 0, 0, 10, 10, 5), With(Miembro("A", 50, 5, 20, 8), "rotacion", Value(270))}),
       {{0, 0, 10, 5}, {55, 5, 20, 8}}},
      {"rotation 180 moves down",
       A({Miembro("A", 0, 0, 10, 10, 5), With(Miembro("A", 50, 5, 20, 8), "rotacion", Value(180))}),
       {{0, 0, 10, 5}, {50, 10, 20, 8}}},
      {"-90 is 270, 450 is 90, 45 flows like 0",
       A({Miembro("A", 0, 0, 10, 10, 5), With(Miembro("A", 50, 5, 20, 8), "rotacion", Value(-90)),
          With(Miembro("A", 50, 5, 20, 8), "rotacion", Value(450)),
          With(Miembro("A", 50, 5, 20, 8), "rotacion", Value::Num(45.9, 1)),
          With(Miembro("A", 50, 5, 20, 8), "rotacion", Value("-89,5"))}),
       {{0, 0, 10, 5}, {55, 5, 20, 8}, {45, 5, 20, 8}, {50, 0, 20, 8}, {50, 0, 20, 8}}},
      {"suppression above the extent",
       A({Miembro("A", 0, 10, 50, 10, 25), Miembro("A", 0, 20, 50, 10)}),
       {{0, 10, 50, 0.1}, {0, 10, 50, 10}}},
      {"groups shift apart",
       A({Miembro("A", 0, 10, 50, 10, 4), Miembro("B", 0, 20, 50, 10, 1), Miembro("A", 0, 30, 50, 10),
          Miembro(" B ", 0, 40, 50, 10)}),
       {{0, 10, 50, 6}, {0, 20, 50, 9}, {0, 26, 50, 10}, {0, 39, 50, 10}}},
      {"no group, blank group, negative suppression",
       A({Miembro("", 0, 10, 50, 10, 4), Miembro("   ", 0, 20, 50, 10, 4), Miembro("A", 0, 30, 50, 10, -3),
          Miembro("A", 0, 40, 50, 10)}),
       {{0, 10, 50, 10}, {0, 20, 50, 10}, {0, 30, 50, 10}, {0, 40, 50, 10}}},
  };
  for (const Case& c : cases) {
    // The input is compared as printed text before and after, so any write into the source hashes
    // would show.
    const std::string cAntes = test::Expr(c.items);
    Array out = TMotorEjecucionTestAccess::Recolocar(c.items);
    EXPECT_EQ(test::Expr(c.items), cAntes) << c.name;
    ASSERT_EQ(out.Len(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < out.Len(); ++i) {
      const Esperado& e = c.expected[i];
      EXPECT_NEAR(N(out[i], "x"), e.x, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(N(out[i], "y"), e.y, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(N(out[i], "ancho"), e.w, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(N(out[i], "alto"), e.h, 1e-9) << c.name << " " << i;
      // Every output item is a new hash, even when its box did not change.
      EXPECT_FALSE(out[i].AsHash().SameAs(c.items.AsArray()[i].AsHash())) << c.name << " " << i;
    }
  }
}

TEST(TMotorEjecucionFlujoTest, EmptyMembersAreRemovedAndLaterOnesMoveBack) {
  // A whitespace-only text with conservarParrafosVacios false is dropped. Later members move back
  // by its box height of 10, or by alturaLineaFlujoTexto (4) when that is set.
  Value vacio = With(With(Miembro("A", 0, 20, 50, 10), "conservarParrafosVacios", Value(false)), "texto",
                     Value(" \t\r\n"));
  Value conLinea = With(vacio, "alturaLineaFlujoTexto", Value(4));
  // "no" is not boolean false, so this empty text is kept and nothing moves.
  Value conservado = With(With(Miembro("A", 0, 20, 50, 10), "texto", Value("")), "conservarParrafosVacios",
                          Value("no"));
  struct Case {
    const char* name;
    Value items;
    std::vector<double> ys;
  };
  const std::vector<Case> cases = {
      {"by its box height", A({Miembro("A", 0, 10, 50, 10), vacio, Miembro("A", 0, 30, 50, 10)}), {10, 20}},
      {"by its line height", A({Miembro("A", 0, 10, 50, 10), conLinea, Miembro("A", 0, 30, 50, 10)}), {10, 26}},
      {"kept unless exactly false", A({conservado, Miembro("A", 0, 30, 50, 10)}), {20, 30}},
  };
  for (const Case& c : cases) {
    Array out = TMotorEjecucionTestAccess::Recolocar(c.items);
    ASSERT_EQ(out.Len(), c.ys.size()) << c.name;
    for (std::size_t i = 0; i < out.Len(); ++i) EXPECT_EQ(N(out[i], "y"), c.ys[i]) << c.name;
  }
}

TEST(TMotorEjecucionFlujoTest, EveryElementIsCopiedAndUngroupedOnesUnchanged) {
  Value sinGrupo = H({{"tipo", Value("linea")}, {"x", Value("12,5")}, {"estilo", H({{"c", Value(1)}})}});
  Value noTexto = H({{"tipo", Value("rectangulo")}, {"y", Value(30)}, {"alto", Value(10)},
                     {"grupoFlujoTexto", Value(7)}, {"alturaSuprimidaFlujoTexto", Value(3)}});
  Value sinY = H({{"tipo", Value("texto")}, {"grupoFlujoTexto", Value(7)}, {"texto", Value("x")}});
  Value items = A({sinGrupo, Value("suelto"), noTexto, sinY, A({Value(1)})});
  Array out = TMotorEjecucionTestAccess::Recolocar(items);
  ASSERT_EQ(out.Len(), 5u);
  // Ungrouped items come back equal, with nested hashes copied too.
  EXPECT_EQ(out[0], sinGrupo);
  EXPECT_FALSE(out[0].AsHash().Get("estilo").AsHash().SameAs(sinGrupo.AsHash().Get("estilo").AsHash()));
  EXPECT_EQ(out[1], Value("suelto"));
  // The numeric group name 7 counts, so the rectangle gives up 3 of its height 10.
  EXPECT_EQ(out[2].AsHash().Get("alto"), Value(7));  // a non-text with a group name takes part
  EXPECT_FALSE(out[3].AsHash().Has("y"));
  EXPECT_FALSE(out[3].AsHash().Has("x"));
  EXPECT_EQ(out[4], A({Value(1)}));
  EXPECT_FALSE(out[4].AsArray().SameAs(items.AsArray()[4].AsArray()));
}

}  // namespace
}  // namespace zr
