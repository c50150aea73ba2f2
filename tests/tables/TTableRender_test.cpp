// Table rendering: line, cell and rule items, ids, stacking, colours, the
// zebra pattern, touching borders, fixed column rules and the cell caches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/TablaPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using tabla::Entry;
using tabla::Line;
using tabla::Loaded;
using tabla::N;
using tabla::Section;
using tabla::TextCell;
using tabla::With;
using test::A;
using test::H;

// Collects each item's "id" in the order Render appended them, so a comparison checks the stacking
// order as well as which items exist.
std::vector<std::string> Ids(const Array& items) {
  std::vector<std::string> out;
  for (const Value& i : items) out.push_back(i.AsHash().Get("id").AsText());
  return out;
}
// Returns the first item with the given id. When none matches, it records a non-fatal failure and
// returns a static empty hash, so the caller's later lookups still have a hash to read and the
// test goes on.
const Hash& Item(const Array& items, const std::string& id) {
  for (const Value& i : items) {
    if (i.AsHash().Get("id").AsText() == id) return i.AsHash();
  }
  static const Hash none;
  ADD_FAILURE() << "no item " << id;
  return none;
}
double Num(const Hash& item, const char* key) { return item.Get(key).Num(); }

// Cell 0's "\"abc   \"" keeps its trailing spaces inside the quotes until rendering. The table
// sits at x 10 and the line is drawn at y 30 for record 3. The returned y of 38 is 8 past the
// starting y.
TEST(TTableRender, TwoCellDetailLineOfRecordThree) {
  prueba::Entorno e;
  auto t = Loaded(Entry(
      "T1", 10, 20, 80, 40,
      H({{"detail", Section({Line({With(TextCell(40, "\"abc   \""), {{"hBackground", H({{"cColor", "#FF0000"}})}}),
                                   TextCell(40, "\"x\"")})})}})));
  Array items;
  const double y = TTableTestPeer::Render(*t, items, "detail", 30, &e.Creado(), 3);
  EXPECT_DOUBLE_EQ(y, 38);
  // Expected order: line background, cell 0 background, cell 0 text, the rule between cells 0 and
  // 1, cell 1 text, then the line border last. Every id of a detail line carries the record as
  // "r3".
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"T1_detail_r3_line_0", "T1_detail_r3_0_0_cell_bg",
                                                  "T1_detail_r3_0_0_text", "T1_detail_r3_v_0_1", "T1_detail_r3_0_1_text",
                                                  "T1_detail_r3_line_0_border"}));
  // A zero key count skips the size check; text items get no count here.
  struct Expect {
    const char* id;
    std::size_t keys;
    double z;
    double x;
    double width;
  };
  // Cell 1 starts at 10 + 40 = 50, and the 0.1-wide rule is centred on it, so its x is 49.95. Both
  // texts share z 1.03, and the rule and the line border share 1.04.
  const Expect expected[] = {
      {"T1_detail_r3_line_0", 28, 1.01, 10, 80},       {"T1_detail_r3_0_0_cell_bg", 27, 1.02, 10, 40},
      {"T1_detail_r3_0_0_text", 0, 1.03, 10, 40},      {"T1_detail_r3_v_0_1", 27, 1.04, 49.95, 0.1},
      {"T1_detail_r3_0_1_text", 0, 1.03, 50, 40},      {"T1_detail_r3_line_0_border", 28, 1.04, 10, 80},
  };
  // The same z value is expected under all three stacking keys, and every item sits at the render
  // y of 30.
  for (const Expect& x : expected) {
    const Hash& item = Item(items, x.id);
    if (x.keys) {
      EXPECT_EQ(item.Len(), x.keys) << x.id;
    }
    EXPECT_NEAR(Num(item, "zIndex"), x.z, 1e-9) << x.id;
    EXPECT_NEAR(Num(item, "capa"), x.z, 1e-9) << x.id;
    EXPECT_NEAR(Num(item, "ordenOriginal"), x.z, 1e-9) << x.id;
    EXPECT_NEAR(Num(item, "x"), x.x, 1e-9) << x.id;
    EXPECT_NEAR(Num(item, "ancho"), x.width, 1e-9) << x.id;
    EXPECT_NEAR(Num(item, "y"), 30, 1e-9) << x.id;
  }
  EXPECT_EQ(Item(items, "T1_detail_r3_0_0_text").Get("texto"), Value("abc")) << "trailing spaces removed";
  // The colour is expected in lower case.
  EXPECT_EQ(Item(items, "T1_detail_r3_0_0_cell_bg").Get("colorFondo"), Value("#ff0000"));
  EXPECT_EQ(Item(items, "T1_detail_r3_line_0").Get("colorFondo"), Value("transparent"));
  EXPECT_EQ(Item(items, "T1_detail_r3_line_0").Get("colorBorde"), Value("#000000")) << "the table's border colour";
  EXPECT_EQ(Item(items, "T1_detail_r3_line_0_border").Get("colorFondo"), Value("transparent"));
  EXPECT_EQ(Item(items, "T1_detail_r3_v_0_1").Get("tipo"), Value("linea"));
  // Header lines carry no record part.
  auto h = Loaded(Entry("T1", 0, 0, 80, 40, H({{"header", Section({Line({TextCell(80, "\"h\"")})})}})));
  // With kNoRecord the ids lose the "_rN" part.
  Array headerItems;
  TTableTestPeer::Render(*h, headerItems, "header", 0, &e.Ctx(), TTable::kNoRecord);
  EXPECT_EQ(Ids(headerItems), (std::vector<std::string>{"T1_header_line_0", "T1_header_0_0_text", "T1_header_line_0_border"}));
}

TEST(TTableRender, LineLeftEdge) {
  struct Case {
    const char* section;
    Value reserved;
    double left;
  };
  // Table x is 5. The line always comes from the "header" section; only the section name passed to
  // LineLeft varies. An empty reserved space adds 20 only for "header": 5 + 20 = 25. A given nLeft
  // of 3 replaces that default: 5 + 3 = 8. An nRight does not move the left edge.
  const Case cases[] = {
      {"header", H({}), 20 + 5}, {"groupHeader", H({}), 5}, {"groupHeaderRepeat", H({}), 5},
      {"header", H({{"nLeft", 3}}), 3 + 5}, {"detail", H({{"nRight", 1}}), 5},
  };
  for (const Case& c : cases) {
    auto t = Loaded(Entry("T", 5, 0, 100, 40,
                          H({{"header", Section({With(Line({TextCell(60, "1")}), {{"hReservedSpace", c.reserved}})})}})));
    // Reading the line from the normalised cache means LineLeft sees the defaulted reserved-space
    // hash, not the raw entry.
    const Hash line = t->hNormalizedSectionsCache.AsHash().Get("header").AsHash().Get("aLines").AsArray()[0].AsHash();
    EXPECT_DOUBLE_EQ(TTableTestPeer::LineLeft(*t, line, c.section), c.left) << c.section << " " << test::Expr(c.reserved);
  }
}

TEST(TTableRender, ZebraByGlobalRecordIndex) {
  const Value line = With(Line({H({{"nWidth", 80}})}),
                          {{"hBackground", H({{"cColor", "#123456"}})},
                           {"hZebraPattern", H({{"lEnabled", true}, {"cColor1", "#ffffff"}, {"cColor2", "#F3F4F6"},
                                                {"nColor2Opacity", N(0.5)}})}});
  const Value entry = Entry("T", 0, 0, 80, 40, H({{"detail", Section({line})}}));
  // Colours are expected in lower case. The zebra colours replace the line's own #123456
  // background.
  const char* colours[] = {"#ffffff", "#f3f4f6"};
  for (const bool global : {true, false}) {
    // Without global records the loop position counts from the run's base.
    prueba::Entorno e(prueba::H({{"lRegistrosDetalleGlobalRuntime", global}, {"nRegistroBase", global ? 0 : 3}}));
    auto t = Loaded(entry);
    for (long k = 0; k <= 5; ++k) {
      Array items;
      TTableTestPeer::Render(*t, items, "detail", 0, &e.Creado(), k);
      // Worked case: with k 0 and a base of 3, g is 3, which is odd. That gives "#f3f4f6" at
      // opacity 0.5. An even g gives "#ffffff" at opacity 1.
      const long g = global ? k : k + 3;
      // The line background is the first item rendered.
      const Hash& item = items[0].AsHash();
      EXPECT_EQ(item.Get("colorFondo"), Value(colours[g % 2])) << "g " << g;
      EXPECT_EQ(Num(item, "opacidadRelleno"), g % 2 ? 0.5 : 1) << "g " << g;
    }
  }
}

TEST(TTableRender, ColoursRoundingAndTouchingBorders) {
  prueba::Entorno e;
  auto t = Loaded(Entry(
      "T", 0, 0, 80, 40,
      H({{"header", Section({With(Line({With(H({{"nWidth", 40}}), {{"hBackground", H({{"cColor", ""}})}}),
                                        With(H({{"nWidth", 40}}), {{"hBackground", H({{"cColorFormula", "\"red\""}})}})}),
                                  {{"hBorder", H({{"nRounded", 50}, {"cColor", "#00FF00"}})}}),
                             Line({H({{"nWidth", 80}})})})}})));
  // Cell 0 has an empty colour, so no cell_bg item is expected for it. Cell 1's rule and
  // background still are.
  Array items;
  TTableTestPeer::Render(*t, items, "header", 0, &e.Creado(), TTable::kNoRecord);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"T_header_line_0", "T_header_v_0_1", "T_header_0_1_cell_bg",
                                                  "T_header_line_0_border", "T_header_line_1", "T_header_line_1_border"}));
  // The colour formula "\"red\"" is expected to give black plus exactly one warning.
  EXPECT_EQ(Item(items, "T_header_0_1_cell_bg").Get("colorFondo"), Value("#000000"));
  EXPECT_EQ(e.Ctx().GetAvisos().Len(), 1u) << "the colour warning";
  // nRounded 50 is expected to come out as a 2 mm corner radius.
  EXPECT_EQ(Num(Item(items, "T_header_line_0"), "redondeoMm"), 2);
  EXPECT_EQ(Item(items, "T_header_line_0").Get("colorBorde"), Value("#00ff00"));
  EXPECT_EQ(Item(items, "T_header_line_0").Get("bordeSuperior"), Value(true));
  EXPECT_EQ(Item(items, "T_header_line_1").Get("bordeSuperior"), Value(false));
  EXPECT_EQ(Item(items, "T_header_line_1_border").Get("bordeSuperior"), Value(false));
}

TEST(TTableRender, FixedSeparatorsThroughTheBody) {
  prueba::Entorno e;
  auto t = Loaded(Entry("T", 0, 0, 90, 60,
                        H({{"detail", Section({Line({H({{"nWidth", 30}}), H({{"nWidth", 30}}), H({{"nWidth", 30}})})})}}),
                        {{"lFixedSeparators", true}}));
  // Three 30-wide cells fill the 90-wide table exactly.
  Array items;
  TTableTestPeer::Render(*t, items, "detail", 10, &e.Creado(), 0);
  // With lFixedSeparators the line draws no rules between cells and drops its left and right
  // border flags. Those rules come from FixedSeparators instead.
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"T_detail_r0_line_0", "T_detail_r0_line_0_border"}));
  EXPECT_EQ(items[0].AsHash().Get("bordeIzquierdo"), Value(false));
  EXPECT_EQ(items[0].AsHash().Get("bordeDerecho"), Value(false));
  Array rules;
  // The rules span y 10 to 30. Expected: one item for the edges plus one rule at each inner cell
  // boundary (30 and 60), centred as x 29.95 and 59.95. Their height of 20.2 is 0.2 more than the
  // 20 span.
  TTableTestPeer::FixedSeparators(*t, rules, 10, 30, &e.Ctx());
  EXPECT_EQ(Ids(rules), (std::vector<std::string>{"T_fixed_sep_edges", "T_fixed_sep_0", "T_fixed_sep_1"}));
  EXPECT_EQ(rules[0].AsHash().Len(), 23u);
  EXPECT_NEAR(Num(rules[0].AsHash(), "alto"), 20.2, 1e-9);
  EXPECT_NEAR(Num(rules[1].AsHash(), "alto"), 20.2, 1e-9);
  EXPECT_NEAR(Num(rules[1].AsHash(), "x"), 29.95, 1e-9);
  EXPECT_NEAR(Num(rules[2].AsHash(), "x"), 59.95, 1e-9);
  // 1.025 places the fixed rules between cell backgrounds (1.02) and cell texts (1.03).
  EXPECT_NEAR(Num(rules[1].AsHash(), "zIndex"), 1.025, 1e-9);
  Array none;
  // A span of only 0.25 yields no rules at all.
  TTableTestPeer::FixedSeparators(*t, none, 10, 10.25, &e.Ctx());
  EXPECT_TRUE(none.Empty()) << "no span";
}

TEST(TTableRender, OneCellObjectAndOneRenderPerRecord) {
  prueba::Entorno e;
  auto t = Loaded(Entry("T", 0, 0, 80, 40,
                        H({{"detail", Section({With(Line({TextCell(80, "CUENTA()")}), {{"lIgnoreEmpty", true}})})}})));
  // The same context serves the probe and the render for every record, so any reuse between the
  // two shows in the call count.
  TContextoEjecucion& c = e.Creado();
  for (long k = 0; k < 100; ++k) {
    // The emptiness probe renders the cell; printing takes the probe's item.
    ASSERT_EQ(TTableTestPeer::Printable(*t, "detail", &c, k), std::vector<long>{0});
    Array items;
    TTableTestPeer::Render(*t, items, "detail", 0, &c, k);
    ASSERT_EQ(Item(items, "T_detail_r" + std::to_string(k) + "_0_0_text").Get("texto"), Value("1"));
  }
  // The library counts calls to CUENTA(). Exactly 100 calls over 100 records means each record's
  // cell was evaluated once, not once for the probe and again for the render. Each evaluation
  // gives "1".
  EXPECT_EQ(e.oLibreria->nCuenta, 100);
  // One cell object serves all records. The render cache is empty after each render because
  // printing consumed the probe's item.
  EXPECT_EQ(t->hCellObjectCache.Len(), 1u);
  EXPECT_TRUE(t->hCellRenderCache.Empty());
  // End() releases the cached cell objects.
  t->End();
  EXPECT_TRUE(t->hCellObjectCache.Empty());
}

}  // namespace
}  // namespace zr
