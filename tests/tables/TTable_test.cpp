// Table model: loading, normalisation, width fitting and saving.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/tables/TTable.h"
#include "engine/templates/TDocument.h"
#include "engine/values/Json.h"
#include "engine/values/TextForms.h"
#include "tests/support/TablaPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using tabla::Entry;
using tabla::Line;
using tabla::Loaded;
using tabla::N;
using tabla::Section;
using tabla::With;
using test::A;
using test::H;

// Both helpers read from the normalised cache and return copies of the hashes.
Hash SectionOf(TTable& t, const char* key) { return t.hNormalizedSectionsCache.AsHash().Get(key).AsHash(); }
Hash LineOf(TTable& t, const char* key, std::size_t i = 0) {
  return SectionOf(t, key).Get("aLines").AsArray()[i].AsHash();
}
// Comparing text rather than doubles tells "40" from "40.000" and "70" from "70.0". So a case
// checks the number form the normaliser stores as well as its value.
std::vector<std::string> Widths(const Hash& line) {
  std::vector<std::string> out;
  for (const Value& c : line.Get("aCells").AsArray()) out.push_back(NumberTextTrim(c.AsHash().Get("nWidth").AsNumber()));
  return out;
}
// Keys come out in the hash's iteration order, which lets tests check key order.
std::vector<std::string> Keys(const Hash& h) {
  std::vector<std::string> out;
  for (const auto& [k, v] : h) out.push_back(k.str());
  return out;
}

Value WidthCell(Value width) { return H({{"nWidth", width}}); }
Value NoWidthCell() { return H({}); }

TEST(TTableWidths, FittingRows) {
  struct Case {
    const char* name;
    double tableWidth;
    Value line;
    std::vector<std::string> widths;
  };
  const Value pad3 = H({{"nLeft", 3}, {"nRight", 3}});
  // Worked cases (table 80). 30+30+30 = 90 is scaled by 80/90 to 26.67, rounded to 26.7, and the
  // last cell takes the remainder: 80 − 53.4 = 26.6. 79.995 counts as fitting. Zero, absent and
  // negative widths each become 5. 0.05 is raised to 0.1. "12,5" reads as 12.5. Reserved 10 and
  // padding 5 leave 65, so 40/40 scales to 32.5 each. A width of 8 minus padding 3+3 leaves 2, yet
  // the cell is expected at 5.
  const Case cases[] = {
      {"scaled, rounded, remainder last", 80, Line({WidthCell(30), WidthCell(30), WidthCell(30)}), {"26.7", "26.7", "26.6"}},
      {"narrower stays", 80, Line({WidthCell(20), WidthCell(20)}), {"20", "20"}},
      {"within tolerance", 80, Line({WidthCell(40), WidthCell(N(39.995))}), {"40", "40.000"}},
      {"zero, absent, negative", 80, Line({WidthCell(0), NoWidthCell(), WidthCell(-3)}), {"5", "5", "5"}},
      {"tiny raised", 80, Line({WidthCell(N(0.05))}), {"0.1"}},
      {"text with comma", 80, Line({WidthCell("12,5")}), {"12.5"}},
      {"reserved left and padding right", 80,
       With(Line({WidthCell(40), WidthCell(40)}), {{"hReservedSpace", H({{"nLeft", 10}})}, {"hPadding", H({{"nRight", 5}})}}),
       {"32.5", "32.5"}},
      {"minimum available", 8, With(Line({WidthCell(8)}), {{"hPadding", pad3}}), {"5.0"}},
      {"no cells: table width", 80, H({}), {"80"}},
      {"no cells: available width", 80, H({{"hReservedSpace", H({{"nLeft", 10}})}}), {"70.0"}},
  };
  for (const Case& c : cases) {
    auto t = Loaded(Entry("T", 0, 0, c.tableWidth, 40, H({{"detail", Section({c.line})}})));
    const Hash line = LineOf(*t, "detail");
    EXPECT_EQ(Widths(line), c.widths) << c.name;
    // Normalising the normalised form changes nothing.
    auto again = Loaded(Entry("T", 0, 0, c.tableWidth, 40, Value(t->Save().Get("hSections"))));
    // Loading the saved sections must give the same widths, so fitting does nothing to an already
    // fitted row.
    EXPECT_EQ(Widths(LineOf(*again, "detail")), c.widths) << c.name << " (again)";
  }
}

// Scaling keeps every cell at 0.1 mm or more, and what the last cell cannot
// give up comes from its neighbours, so that a second fitting finds nothing
// to change.
TEST(TTableWidths, MinimumKeptAndFittingIsAFixedPoint) {
  struct Case {
    Value line;
    std::vector<std::string> widths;
  };
  // Both rows must sum to 80 with the 0.1 cell kept. In the first, the last cell absorbs the
  // rounding (39.9). In the second, the last cell cannot go below 0.1, so the middle cell gives up
  // the tenth instead.
  const Case cases[] = {
      {Line({WidthCell(N(0.1)), WidthCell(100), WidthCell(100)}), {"0.1", "40.0", "39.9"}},
      {Line({WidthCell(100), WidthCell(100), WidthCell(N(0.1))}), {"40.0", "39.9", "0.1"}},
  };
  for (const Case& c : cases) {
    auto t = Loaded(Entry("T", 0, 0, 80, 40, H({{"detail", Section({c.line})}})));
    EXPECT_EQ(Widths(LineOf(*t, "detail")), c.widths);
    const std::string once = JsonWrite(Value(t->Save()));
    EXPECT_EQ(Widths(LineOf(*Loaded(JsonRead(once)), "detail")), c.widths) << "saved and loaded again";
  }

  // The fixed seed makes the 300 random rounds the same on every run.
  std::mt19937 rng(31);
  const auto uniform = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  for (int round = 0; round < 300; ++round) {
    Array cells;
    for (int i = uniform(1, 8); i > 0; --i) {
      const int kind = uniform(0, 5);
      // Kinds 0 to 3 are edge widths: the minimum, zero, negative values and below the minimum.
      // Kinds 4 and 5 are up to 120 mm with three decimals. Padding runs 0 to 3 mm in tenths, and
      // table width 8 to 200.
      const Value w = kind == 0   ? N(0.1)
                      : kind == 1 ? Value(0)
                      : kind == 2 ? Value(-uniform(1, 9))
                      : kind == 3 ? N(0.05)
                                  : N(uniform(1, 120000) / 1000.0);
      cells.Add(WidthCell(w));
    }
    const double tableWidth = uniform(8, 200);
    const Value line = With(H({{"aCells", Value(cells)}}), {{"hPadding", H({{"nLeft", N(uniform(0, 30) / 10.0)}})}});
    auto first = Loaded(Entry("T", 0, 0, tableWidth, 40, H({{"detail", Section({line})}})));
    // Saving normalises once more: the widths fitted on loading must be
    // what the saved table loads back to.
    const std::vector<std::string> fitted = Widths(LineOf(*first, "detail"));
    const std::string once = JsonWrite(Value(first->Save()));
    auto second = Loaded(JsonRead(once));
    EXPECT_EQ(Widths(LineOf(*second, "detail")), fitted) << JsonWrite(line) << " in " << tableWidth;
    // A second save must be byte-equal to the first, not just give the same widths.
    EXPECT_EQ(JsonWrite(Value(second->Save())), once) << JsonWrite(line) << " in " << tableWidth;
    // The 0.1 mm minimum holds for every cell in every round.
    for (const Value& cell : LineOf(*first, "detail").Get("aCells").AsArray()) {
      EXPECT_GE(cell.AsHash().Get("nWidth").Num(), 0.1) << once;
    }
  }
}

TEST(TTableLines, HeightsAndCellContent) {
  auto t = Loaded(Entry(
      "T", 0, 0, 80, 40,
      H({{"detail",
          Section({H({{"nHeight", 0}}), H({{"nHeight", "6,5"}}), H({}),
                   Line({H({{"hContent", H({{"cType", "richText"}, {"hObject", H({{"cText", "x"}})}})}}),
                         H({{"hContent", H({{"cType", "TText"}, {"hObject", "x"}})}}),
                         H({{"hContent", H({{"cType", "TText"}, {"hObject", H({{"cText", "x"}})}, {"extra", 1}})}})})})}})));
  // Expected: height 0 is raised to 1, "6,5" reads as 6.5, and a missing height becomes 8. A
  // defaulted name counts lines from 1, so the third line is "Cabecera 3".
  const Array lines = SectionOf(*t, "detail").Get("aLines").AsArray();
  EXPECT_EQ(lines[0].AsHash().Get("nHeight").Num(), 1);
  EXPECT_EQ(lines[1].AsHash().Get("nHeight").Num(), 6.5);
  EXPECT_EQ(lines[2].AsHash().Get("nHeight").Num(), 8);
  EXPECT_EQ(lines[2].AsHash().Get("cName"), Value("Cabecera 3"));
  // A "richText" content and a TText whose object is not a hash are both dropped. A valid TText
  // keeps only "cType" and "hObject", losing "extra".
  const Array cells = lines[3].AsHash().Get("aCells").AsArray();
  EXPECT_TRUE(cells[0].AsHash().Get("hContent").IsNil());
  EXPECT_TRUE(cells[1].AsHash().Get("hContent").IsNil());
  EXPECT_EQ(Keys(cells[2].AsHash().Get("hContent").AsHash()), (std::vector<std::string>{"cType", "hObject"}));
}

TEST(TTableLines, KeyOrderOfDefaultedLinesPerSection) {
  const std::vector<std::string> head = {"cName", "nHeight", "cConditionFormula", "lKeepTogether", "lIgnoreEmpty",
                                         "lPageBreakBefore", "cSuppressCondition"};
  const std::vector<std::string> tail = {"hBackground", "hBorder", "hPadding", "hReservedSpace", "aCells"};
  struct Case {
    const char* section;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"header", {}},
      {"detail", {"lPageBreakAfter", "lForceAccumulators", "hZebraPattern"}},
      {"footer", {"lPageBreakAfter"}},
      {"groupHeader", {"cGroupExpression", "lKeepWithPrevious", "aResetAcumuladores", "lRepeatAsHeader"}},
      {"groupFooter", {"lPageBreakAfter", "cGroupExpression", "lKeepWithPrevious", "aResetAcumuladores"}},
  };
  Hash sections;
  // Each section gets one empty line, so every key of the line comes from defaulting.
  for (const Case& c : cases) sections.Set(c.section, Section({H({})}));
  auto t = Loaded(Entry("T", 0, 0, 80, 40, Value(sections)));
  EXPECT_EQ(Keys(t->hNormalizedSectionsCache.AsHash()),
            (std::vector<std::string>{"header", "detail", "footer", "groupHeader", "groupFooter"}));
  for (const Case& c : cases) {
    // Line keys are expected in a fixed order: the shared head, then the options of that section
    // kind, then the shared tail.
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.options.begin(), c.options.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Keys(LineOf(*t, c.section)), expected) << c.section;
  }
  // Defaults differ by kind: a group footer keeps with the previous block, a group header does
  // not.
  EXPECT_EQ(LineOf(*t, "groupFooter").Get("lKeepWithPrevious"), Value(true));
  EXPECT_EQ(LineOf(*t, "groupHeader").Get("lKeepWithPrevious"), Value(false));
  EXPECT_EQ(Keys(SectionOf(*t, "groupHeader")), (std::vector<std::string>{"aLines", "lConcatNextDataLine"}));
  EXPECT_EQ(Keys(SectionOf(*t, "groupFooter")), (std::vector<std::string>{"aLines", "lAlsoOnEmptyGroup"}));
  EXPECT_EQ(Keys(LineOf(*t, "detail").Get("hBorder").AsHash()),
            (std::vector<std::string>{"lTop", "lBottom", "lLeft", "lRight", "lVerticalSeparators", "cColor",
                                      "cColorFormula", "nWidth", "nRounded"}));
  EXPECT_EQ(Keys(LineOf(*t, "detail").Get("aCells").AsArray()[0].AsHash()),
            (std::vector<std::string>{"nWidth", "hContent", "hBackground", "hBorder"}));
}

TEST(TTableLines, FlagCoercions) {
  // "true only when true" against "true unless false", and the grid default.
  auto t = Loaded(Entry(
      "T", 0, 0, 80, 40,
      H({{"detail", H({{"lShowGrid", false},
                       {"aLines", A({H({{"lKeepTogether", "no"}, {"lIgnoreEmpty", "yes"}, {"lPageBreakAfter", true},
                                        {"aResetAcumuladores", A({"X"})},
                                        {"hBorder", H({{"lTop", 0}, {"lLeft", false}, {"nRounded", 150}})},
                                        {"hZebraPattern", H({{"lEnabled", true}, {"cColor1", "#ABCDEF"},
                                                             {"cColor2", " #ABCDEF"}, {"nPattern", N(2.7)},
                                                             {"nColor1Opacity", 3}})}}),
                                     H({{"lKeepTogether", false}, {"hBorder", H({{"lVerticalSeparators", "x"}})}})})}})},
         {"groupHeader", Section({H({{"aResetAcumuladores", A({"A", 5, "B"})}, {"lKeepWithPrevious", "true"}})})}})));
  // Two rules are checked. Only a literal false turns lKeepTogether off, so "no" stays true. Only
  // a literal true turns lIgnoreEmpty on, so "yes" stays false.
  const Hash first = LineOf(*t, "detail", 0);
  EXPECT_EQ(first.Get("lKeepTogether"), Value(true));
  EXPECT_EQ(first.Get("lIgnoreEmpty"), Value(false));
  EXPECT_EQ(first.Get("lPageBreakAfter"), Value(true));
  // A detail line drops the group-only list of accumulators to reset.
  EXPECT_FALSE(first.Has("aResetAcumuladores"));
  const Hash border = first.Get("hBorder").AsHash();
  // A border side of 0 is not false, so it stays on.
  EXPECT_EQ(border.Get("lTop"), Value(true));
  EXPECT_EQ(border.Get("lLeft"), Value(false));
  EXPECT_EQ(border.Get("lVerticalSeparators"), Value(false)) << "from the section's lShowGrid";
  // nRounded 150 is clamped to 100.
  EXPECT_EQ(border.Get("nRounded").Num(), 100);
  const Hash zebra = first.Get("hZebraPattern").AsHash();
  EXPECT_EQ(zebra.Get("cColor1"), Value("#abcdef"));
  // " #ABCDEF" with a leading space is not taken as a colour, so the default is used instead.
  EXPECT_EQ(zebra.Get("cColor2"), Value("#f3f4f6"));
  // 2.7 is cut to 2, and an opacity of 3 is clamped to 1.
  EXPECT_EQ(zebra.Get("nPattern").Num(), 2);
  EXPECT_EQ(zebra.Get("nColor1Opacity").Num(), 1);
  const Hash second = LineOf(*t, "detail", 1);
  EXPECT_EQ(second.Get("lKeepTogether"), Value(false));
  // The section's lShowGrid only supplies the default. A line's own "x" is not false, so
  // separators are on.
  EXPECT_EQ(second.Get("hBorder").AsHash().Get("lVerticalSeparators"), Value(true));
  const Hash group = LineOf(*t, "groupHeader");
  // Non-text entries are dropped from the list. The text "true" does not count as true.
  EXPECT_EQ(group.Get("aResetAcumuladores"), A({"A", "B"}));
  EXPECT_EQ(group.Get("lKeepWithPrevious"), Value(false));
}

TEST(TTableGroupSettings, OnlyEqualExpressionsMerge) {
  auto t = TTable::New();
  // Expected: "CLIENTE" is already listed, so the list keeps its order and the duplicate goes.
  // "CLIENTE.ZONA" differs and stays. The blank and the number 5 are dropped. The text "true" for
  // lSkipEmptyValues becomes false.
  const Hash g = TTableTestPeer::GroupSettings(
      *t, H({{"cBreakExpression", "CLIENTE"}, {"aBreakExpressions", A({"CLIENTE.ZONA", "CLIENTE", " ", 5})},
             {"lSkipEmptyValues", "true"}}));
  EXPECT_EQ(Value(g), H({{"cBreakExpression", "CLIENTE"}, {"aBreakExpressions", A({"CLIENTE.ZONA", "CLIENTE"})},
                         {"lSkipEmptyValues", false}}));
  // Either order keeps both; a repeat equal after trimming goes.
  const Hash g2 = TTableTestPeer::GroupSettings(*t, H({{"cBreakExpression", "ZONA"}, {"aBreakExpressions", A({"CLIENTE", "CLIENTE.ZONA", " CLIENTE "})}}));
  // A break expression missing from the list is put in front. " CLIENTE " repeats "CLIENTE" once
  // trimmed, so it is dropped.
  EXPECT_EQ(g2.Get("aBreakExpressions"), A({"ZONA", "CLIENTE", "CLIENTE.ZONA"}));
}

TEST(TTableLoad, TableKeysAndPageBreakMigration) {
  const Value entry = Entry(
      "T", 0, 0, 80, 40,
      H({{"detail", Section({H({{"cPageBreakCondition", " "}}), H({{"cPageBreakCondition", " NUEVAPAGINA "}}),
                             H({{"cPageBreakCondition", "OTRA"}})})},
         {"footer", Section({H({{"cPageBreakCondition", "PIE"}})})}}),
      {{"lFixedSeparators", "true"}, {"lFooterOnBottom", 0}, {"cHeightMode", " Content "}});
  auto t = Loaded(entry);
  // The table takes the first non-blank detail condition, trimmed. "OTRA" and the footer's "PIE"
  // are not used.
  EXPECT_EQ(t->cPageBreakCondition, "NUEVAPAGINA");
  // "true" is not true, so it is off. 0 is not false, so lFooterOnBottom stays on. cHeightMode is
  // trimmed and lower-cased.
  EXPECT_FALSE(t->lFixedSeparators);
  EXPECT_TRUE(t->lFooterOnBottom);
  EXPECT_EQ(t->cHeightMode, "content");
  EXPECT_EQ(t->cName, Value("Tabla"));
  EXPECT_EQ(t->cBackgroundColor, Value("#f8fafc"));
  // A condition of its own is kept.
  auto own = Loaded(Entry("T", 0, 0, 80, 40, H({{"detail", Section({H({{"cPageBreakCondition", "X"}})})}}),
                          {{"cPageBreakCondition", "MIA"}}));
  // A table condition of its own wins over any line condition.
  EXPECT_EQ(own->cPageBreakCondition, "MIA");
}

TEST(TTableLoad, HeaderSourcesAndSectionKey) {
  // "hHeader" serves when "hSections" has no header; the entry is left as it was.
  const Value entry = Entry("T", 0, 0, 80, 40, H({{"detail", Section({H({})})}}),
                            {{"hHeader", H({{"cSectionKey", "detail"}, {"aLines", A({H({{"lPageBreakAfter", true}})})}})}});
  // cSectionKey "detail" makes the header lines take detail-line options, so lPageBreakAfter
  // survives. A zebra pattern is added, which a plain header line lacks.
  auto t = Loaded(entry);
  EXPECT_FALSE(entry.AsHash().Get("hSections").AsHash().Has("header"));
  const Hash header = LineOf(*t, "header");
  EXPECT_EQ(header.Get("lPageBreakAfter"), Value(true)) << "line options of the given section key";
  EXPECT_TRUE(header.Has("hZebraPattern"));
  const Hash saved = t->Save();
  // The saved "hHeader" must be the very hash stored under "hSections", not a copy.
  EXPECT_TRUE(saved.Get("hHeader").AsHash().SameAs(saved.Get("hSections").AsHash().Get("header").AsHash()));
  auto again = Loaded(Value(saved));
  EXPECT_EQ(LineOf(*again, "header").Get("lPageBreakAfter"), Value(true)) << "kept through save and load";
}

TEST(TTableSave, SaveLoadSaveIsByteEqual) {
  const Value entry = Entry(
      "T", 5, 7, 80, 40,
      H({{"header", Section({Line({tabla::TextCell(30, "\"A\""), tabla::TextCell(30, "\"B\""), tabla::TextCell(30, "\"C\"")})})},
         {"detail", Section({With(Line({tabla::TextCell(40, "LINEAS.A"), tabla::TextCell(39.995, "LINEAS.B")}, 6.5),
                                  {{"hPadding", H({{"nLeft", N(1.5)}})}, {"hZebraPattern", H({{"lEnabled", true}})}})})},
         {"groupFooter", Section({H({{"aResetAcumuladores", A({"TOTAL"})}})})}}),
      {{"hGroup", H({{"cBreakExpression", "LINEAS.CLIENTE"}})}, {"cHeightMode", "content"}});
  // The detail line has padding, zebra and a 39.995 width, so normalisation has work to do before
  // the first save.
  auto first = Loaded(entry);
  const std::string once = JsonWrite(Value(first->Save()));
  auto second = Loaded(JsonRead(once));
  const std::string twice = JsonWrite(Value(second->Save()));
  EXPECT_EQ(once, twice);
  const Hash saved = first->Save();
  std::vector<std::string> keys = Keys(saved);
  // Only the last seven keys are checked, so keys ahead of them may come in any order.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 7, keys.end()),
            (std::vector<std::string>{"hSections", "cPageBreakCondition", "lFixedSeparators", "lFooterOnBottom",
                                      "cHeightMode", "hHeader", "hGroup"}));
}

TEST(TTableLoad, TemplateDocumentCreatesTables) {
  auto document = TDocument::New();
  // A single 90-wide cell in a 60-wide table must be fitted to "60.0" when the document builds the
  // object from data.
  const Value made = document->CreateObjectFromData(
      Entry("T9", 0, 0, 60, 40, H({{"detail", Section({Line({WidthCell(90)})})}})));
  ASSERT_TRUE(made.IsObject());
  auto* table = dynamic_cast<TTable*>(made.AsObject().get());
  ASSERT_NE(table, nullptr);
  // The created table's parent must be the document that built it.
  EXPECT_EQ(table->oParent, document.get());
  EXPECT_EQ(Widths(LineOf(*table, "detail")), std::vector<std::string>{"60.0"});
}

}  // namespace
}  // namespace zr
