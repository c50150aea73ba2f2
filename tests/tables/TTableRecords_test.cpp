// The record loop across page runs: fitting, splitting and continuation,
// page breaks, height modes, footers, record sources and accumulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/tables/TTable.h"
#include "engine/values/TextForms.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/ObjetosPrueba.h"
#include "tests/support/PaginasTabla.h"
#include "tests/support/TablaPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using tabla::Entry;
using tabla::Line;
using tabla::LineRecords;
using tabla::Loaded;
using tabla::N;
using tabla::PaginadorTabla;
using tabla::Section;
using tabla::TextCell;
using tabla::With;
using test::A;
using test::H;

// Records {"LINEAS.N": i, "LINEAS.G": groups[i], "LINEAS.V": i + 1}.
Array Records(std::size_t n, const std::string& groups = "") {
  // Each record i gets LINEAS.N = i and LINEAS.V = i + 1, and takes its group letter from position
  // i of groups; records past the end of groups fall into group "A". For example, Records(3,
  // "AAB") gives groups A, A, B and values 1, 2, 3, and Records(3) puts all three records in one
  // group.
  Array a;
  for (std::size_t i = 0; i < n; ++i) {
    a.Add(H({{"LINEAS.N", static_cast<std::uint64_t>(i)},
             {"LINEAS.G", i < groups.size() ? std::string(1, groups[i]) : std::string("A")},
             {"LINEAS.V", static_cast<std::uint64_t>(i + 1)}}));
  }
  return a;
}

// Half-open range [a, b). For example, Range(0, 7) is 0 to 6, and the range is empty when a >= b.
std::vector<long> Range(long a, long b) {
  std::vector<long> v;
  for (long i = a; i < b; ++i) v.push_back(i);
  return v;
}

// Line ids (frames left out) in order.
std::vector<std::string> Lines(const Array& items) {
  // Only ids that contain "_line_" are kept, so cell items such as "T_footer_0_0_text" and the
  // table box "T" are dropped along with borders, while the order from ItemIds is preserved.
  std::vector<std::string> out;
  for (const std::string& id : tabla::ItemIds(items)) {
    if (id.find("_line_") != std::string::npos && id.find("_border") == std::string::npos) out.push_back(id);
  }
  return out;
}

// Substring match over text warnings only; entries that are not text are skipped.
bool HasWarning(const Array& avisos, const std::string& text) {
  for (const Value& a : avisos) {
    if (a.IsText() && a.AsText().find(text) != std::string::npos) return true;
  }
  return false;
}

// Builds a detail section of `lines` identical lines, each showing LINEAS.N at the given height
// and carrying its own lKeepTogether flag. With the defaults it is one line that keeps together.
Value Detail(double height, int lines = 1, bool keepTogether = true) {
  Array a;
  for (int i = 0; i < lines; ++i) {
    a.Add(With(Line({TextCell(80, "LINEAS.N")}, height), {{"lKeepTogether", keepTogether}}));
  }
  return H({{"aLines", Value(a)}});
}

// The body is 26 and the header takes 3, which leaves 23 for details of 3 each. Seven records take
// 21 and fit, but an eighth would need 24, so the first run takes records 0 to 6 and the second
// run repeats the header before records 7 to 11.
TEST(TTableRecords, SevenRecordsPerRunTwelveInTwoRuns) {
  auto t = Loaded(Entry("T", 0, 2, 80, 26,
                        H({{"header", Section({Line({TextCell(80, "\"H\"")}, 3)})}, {"detail", Detail(3)}})));
  PaginadorTabla p(t, Records(12));
  const auto pages = p.RunAll();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(LineRecords(pages[0].items, "T_detail_r"), Range(0, 7));
  EXPECT_EQ(LineRecords(pages[1].items, "T_detail_r"), Range(7, 12));
  // consumed counts only the records finished in this run.
  EXPECT_EQ(pages[0].consumed, 7);
  EXPECT_EQ(Lines(pages[1].items).front(), "T_header_line_0");
  EXPECT_EQ(pages[0].items[0].AsHash().Get("id"), Value("T")) << "the box first";
}

TEST(TTableRecords, SplitDetailContinuesOnTheNextRun) {
  auto t = Loaded(Entry("T", 0, 0, 80, 20,
                        H({{"groupHeader", Section({Line({TextCell(80, "\"G\"")}, 2)})}, {"detail", Detail(8, 3, false)}}),
                        {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}}));
  PaginadorTabla p(t, Records(3));
  const auto first = p.Run();
  EXPECT_EQ(Lines(first.items), (std::vector<std::string>{"T_groupHeader_r0_line_0", "T_detail_r0_line_0",
                                                          "T_detail_r0_line_1"}));
  // Record 0 is unfinished, so nothing is consumed yet.
  EXPECT_EQ(first.consumed, 0);
  EXPECT_EQ(Value(first.continuations), H({{"T", H({{"nRegistro", 0}, {"nLinea", 2}})}}));
  const auto second = p.Run();
  EXPECT_EQ(Lines(second.items), (std::vector<std::string>{"T_detail_r0_line_2", "T_detail_r1_line_0"}))
      << "no group header again for a continuing record";
  EXPECT_EQ(second.consumed, 1);
  EXPECT_EQ(Value(second.continuations), H({{"T", H({{"nRegistro", 1}, {"nLinea", 1}})}}));
}

// Each record's three lines of 8 (24) must stay together, and two records would need 48 against a
// body of 40. This gives one record per run and three runs, and no continuation is ever recorded.
TEST(TTableRecords, KeepTogetherMovesTheWholeRecord) {
  auto t = Loaded(Entry("T", 0, 0, 80, 40, H({{"detail", Detail(8, 3, true)}})));
  PaginadorTabla p(t, Records(3));
  const auto pages = p.RunAll();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(LineRecords(pages[0].items, "T_detail_r"), (std::vector<long>{0, 0, 0}));
  EXPECT_EQ(LineRecords(pages[1].items, "T_detail_r"), (std::vector<long>{1, 1, 1}));
  EXPECT_TRUE(pages[0].continuations.Empty());
}

// A single 30-high detail line that keeps together cannot fit the 20-high body even when the body
// is empty. The first run places nothing but the table box, and the paginator stops after that
// run.
TEST(TTableRecords, OversizeDetailNeverPlacedAndWarned) {
  auto t = Loaded(Entry("T", 0, 0, 80, 20, H({{"detail", Detail(30)}})));
  PaginadorTabla p(t, Records(2));
  const auto pages = p.RunAll();
  ASSERT_EQ(pages.size(), 1u) << "the runs stop without progress";
  EXPECT_EQ(pages[0].consumed, 0);
  EXPECT_EQ(tabla::ItemIds(pages[0].items), std::vector<std::string>{"T"});
  EXPECT_TRUE(HasWarning(pages[0].avisos, "Bloque de tabla T demasiado alto para el cuerpo en el registro 0"));
  // A detail of several lines that may split always places its first line.
  auto split = Loaded(Entry("T", 0, 0, 80, 20, H({{"detail", Detail(30, 2, false)}})));
  PaginadorTabla q(split, Records(1));
  EXPECT_EQ(Lines(q.Run().items), std::vector<std::string>{"T_detail_r0_line_0"});
}

// The body is 100 and every detail line is 5, so all six records would fit on one page; each extra
// page comes only from a break.
TEST(TTableRecords, PageBreaks) {
  struct Case {
    const char* name;
    Value entry;
    std::vector<std::vector<long>> pages;
  };
  // First case: the condition is also true at record 0, but record 0 is already at the body start,
  // so only record 3 starts a page. Second case: a break after record 5 would open an empty page,
  // and none appears.
  const Case cases[] = {
      {"condition true at record 3 (no effect at the body start)",
       Entry("T", 0, 0, 80, 100, H({{"detail", Detail(5)}}), {{"cPageBreakCondition", "LINEAS.N == 3 .OR. LINEAS.N == 0"}}),
       {{0, 1, 2}, {3, 4, 5}}},
      {"break after each detail but the last",
       Entry("T", 0, 0, 80, 100, H({{"detail", Section({With(Line({TextCell(80, "LINEAS.N")}, 5), {{"lPageBreakAfter", true}})})}})),
       {{0}, {1}, {2}, {3}, {4}, {5}}},
      {"break before the detail",
       Entry("T", 0, 0, 80, 100, H({{"detail", Section({With(Line({TextCell(80, "LINEAS.N")}, 5), {{"lPageBreakBefore", true}})})}})),
       {{0}, {1}, {2}, {3}, {4}, {5}}},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh table and paginator over six records.
    PaginadorTabla p(Loaded(c.entry), Records(6));
    const auto pages = p.RunAll();
    std::vector<std::vector<long>> got;
    for (const auto& page : pages) got.push_back(LineRecords(page.items, "T_detail_r"));
    EXPECT_EQ(got, c.pages) << c.name;
  }
}

TEST(TTableRecords, InvalidPageBreakConditionIsCritical) {
  // Here the records come from the runtime option and the table is composed directly, not through
  // PaginadorTabla. NOEXISTE is a name the evaluator does not resolve.
  prueba::Entorno e(prueba::H({{"aRegistrosDetalleRuntime", Value(Records(2))}}));
  auto t = Loaded(Entry("T", 0, 0, 80, 100, H({{"detail", Detail(5)}}), {{"cPageBreakCondition", "NOEXISTE > 1"}}));
  TContextoEjecucion& c = e.Creado();
  t->GenerarRenderizable(&c);
  // rfind(prefix, 0) == 0 is a starts-with test. The evaluator's message after "-> " is not
  // checked.
  EXPECT_EQ(c.GetErrorCriticoComposicion().rfind("Condicion de salto no valida en tabla T: NOEXISTE > 1 -> ", 0), 0u)
      << c.GetErrorCriticoComposicion();
}

TEST(TTableRecords, FooterPlacementAndContentMode) {
  // The detail is 8 and the footer is 4 inside a body of 30.
  const Value sections = H({{"detail", Detail(8)}, {"footer", Section({Line({TextCell(80, "\"F\"")}, 4)})}});
  struct Case {
    const char* name;
    bool onBottom;
    const char* mode;
    double footerY;
    std::size_t records;
  };
  // With the footer at the foot, it sits at 30 - 4 = 26. After the content, two details end at 16.
  // In content mode, five details reach 40, beyond the 30-high body, and the footer follows at 40.
  const Case cases[] = {{"at the foot", true, "fixed", 26, 2}, {"after the content", false, "fixed", 16, 2},
                        {"content mode", true, "content", 40, 5}};
  for (const Case& c : cases) {
    auto t = Loaded(Entry("T", 0, 0, 80, 30, sections, {{"lFooterOnBottom", c.onBottom}, {"cHeightMode", c.mode}}));
    PaginadorTabla p(t, Records(c.records));
    const auto page = p.Run();
    // Every case consumes all its records in one run, including the five of content mode.
    EXPECT_EQ(page.consumed, static_cast<long>(c.records)) << c.name;
    for (const Value& i : page.items) {
      if (i.AsHash().Get("id").AsText() == "T_footer_line_0") {
        EXPECT_DOUBLE_EQ(i.AsHash().Get("y").Num(), c.footerY) << c.name;
      }
    }
    // In content mode the box grows to the content: 40 of details plus the 4-high footer is 44.
    if (std::string(c.mode) == "content") {
      EXPECT_DOUBLE_EQ(page.items[0].AsHash().Get("alto").Num(), 44);
      EXPECT_EQ(page.items[0].AsHash().Get("modoAlto"), Value("content"));
    }
  }
}

TEST(TTableRecords, RecordSources) {
  // The detail reads LINEAS_FACTURA.DESCRIPCION, so each block below shows where its records come
  // from.
  const Value entry = Entry("T", 0, 0, 80, 100, H({{"detail", Section({Line({TextCell(80, "LINEAS_FACTURA.DESCRIPCION")}, 5)})}}));
  {
    // Sample rows are a designer's preview only.
    prueba::Entorno e(prueba::H({{"modoEjecucion", "disenador"}}));
    // Designer mode supplies four sample records, numbered 0 to 3.
    const Value items = Loaded(entry)->GenerarRenderizable(&e.Creado());
    EXPECT_EQ(LineRecords(items.AsArray(), "T_detail_r"), Range(0, 4));
  }
  {
    // Outside the designer, with no data, no sample text may appear.
    prueba::Entorno e;
    const Value items = Loaded(entry)->GenerarRenderizable(&e.Creado());
    for (const Value& i : items.AsArray()) {
      // Only text values are searched; a non-text texto counts as no match.
      EXPECT_EQ(i.AsHash().Get("texto").TextIf() ? i.AsHash().Get("texto").AsText().find("Articulo prueba") : std::string::npos,
                std::string::npos);
    }
  }
  {
    // The connector's detail groups, typed values unwrapped.
    prueba::Entorno e;
    // The first DESCRIPCION is wrapped as {"valor": "uno"} and must print as "uno"; the second is
    // a plain text.
    e.oConector->hDatos.Set(
        "DetalleVar", H({{"LINEAS_FACTURA", A({H({{"DESCRIPCION", H({{"valor", "uno"}})}}), H({{"DESCRIPCION", "dos"}})})}}));
    const Value items = Loaded(entry)->GenerarRenderizable(&e.Creado());
    std::vector<std::string> texts;
    for (const Value& i : items.AsArray()) {
      if (i.AsHash().Get("tipo") == Value("texto")) texts.push_back(i.AsHash().Get("texto").AsText());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"uno", "dos"}));
  }
}

// The walk enters and leaves every record; the record the table is composed
// under (a label's, say) is current again once the walk is over, for the
// table's footer and for what is composed after the table: its number, the
// count, its neighbours and the header values of its index. A context reached
// by name that cannot put the cursor back is left as the walk leaves it.
TEST(TTableRecords, TheCurrentRecordIsBackAfterTheWalk) {
  // The three records have LINEAS.N values 10, 11 and 12. The change entries set CAB.X to "A", "B"
  // and "C" at detail indexes 0, 1 and 2.
  Array records;
  Array changes;
  for (int i = 0; i < 3; ++i) {
    records.Add(H({{"LINEAS.N", 10 + i}}));
    const std::string x(1, static_cast<char>('A' + i));
    changes.Add(H({{"nIndiceDetalle", i}, {"hVariables", H({{"CAB.X", x}})}}));
  }
  const char* const kState =
      "RECNO() + '/' + RECCOUNT() + ' P' + PREVIOUS(LINEAS.N) + ' S' + NEXT(LINEAS.N) + ' ' + CAB.X";
  const Value sections = H({{"detail", Section({Line({TextCell(80, "LINEAS.N")}, 5)})},
                            {"footer", Section({Line({TextCell(80, kState)}, 5)})}});
  // This is the state with record index 1 current: RECNO 2 of 3, previous 10, next 12, and CAB.X
  // "B" from that record's change.
  const std::string kBack = "2/3 P10 S12 B";
  // The cursor as the walk leaves it: the header values follow the last
  // record marked consumed.
  const std::string kCleared = "0/0 P S C";
  struct Case {
    const char* name;
    bool byName;
    std::vector<std::string> hidden;  // operations the context by name does not answer
    double height;
    long printed;
    std::string expected;
  };
  const Case cases[] = {
      {"engine's context", false, {}, 100, 3, kBack},
      {"walk stopped by a record that does not fit", false, {}, 12, 1, kBack},
      {"context by name", true, {}, 100, 3, kBack},
      {"by name, no GetCursorRegistro", true, {"GetCursorRegistro"}, 100, 3, kCleared},
      {"by name, no SetCursorRegistro", true, {"SetCursorRegistro"}, 100, 3, kCleared},
  };
  for (const Case& c : cases) {
    prueba::Entorno e(prueba::H({{"aRegistrosDetalleRuntime", Value(records)},
                                 {"aDataVarChangesRuntime", Value(changes)}}));
    TContextoEjecucion& ctx = e.Creado();
    // The outer record is pushed before the table runs, and the next assertion checks that it
    // reads back as kBack.
    ctx.PushRegistroDetalle(records[1], Value(1), Value(3), records[0], records[2]);
    ASSERT_EQ(ctx.EvaluarFormula(Value(kState)), Value(kBack)) << c.name;
    // The number of local variable frames is saved so the test can check that the walk leaves none
    // of its own behind.
    const std::size_t frames = ctx.aVariablesLocales.Len();
    // The spy wraps the real context and hides the operations named in aOcultas. Passing it makes
    // the table reach the context by name.
    prueba::ContextoEspia byName(&ctx);
    byName.aOcultas = c.hidden;

    const Value items = Loaded(Entry("T", 0, 0, 80, c.height, sections))
                            ->GenerarRenderizable(c.byName ? static_cast<Object*>(&byName) : &ctx);
    ASSERT_TRUE(items.IsArray()) << c.name;
    EXPECT_EQ(LineRecords(items.AsArray(), "T_detail_r"), Range(0, c.printed)) << c.name;
    std::string footer;
    for (const Value& i : items.AsArray()) {
      if (i.AsHash().Get("id") == Value("T_footer_0_0_text")) footer = i.AsHash().Get("texto").AsText();
    }
    EXPECT_EQ(footer, c.expected) << c.name;
    // The outer context must show the same state as the footer after the table is done.
    EXPECT_EQ(ctx.EvaluarFormula(Value(kState)), Value(c.expected)) << c.name;
    ASSERT_EQ(ctx.aVariablesLocales.Len(), frames) << c.name;
    // SameAs compares identity: the top frame must be the very hash pushed as records[1], not a
    // copy of it.
    EXPECT_TRUE(ctx.aVariablesLocales[frames - 1].AsHash().SameAs(records[1].AsHash())) << c.name;
  }
}

TEST(TTableRecords, ConditionsWarnPerRecordAndDecideAccumulation) {
  // TOTAL sums LINEAS.V over records 0 to 3, whose values are 1 to 4.
  Hash options = prueba::H({{"hAcumVars", Value(prueba::H({{"TOTAL", prueba::Def("LINEAS.V")}}))},
                            {"aRegistrosDetalleRuntime", Value(Records(4))}});
  const Value entry = Entry(
      "T", 0, 0, 80, 100,
      H({{"detail", Section({With(Line({TextCell(80, "LINEAS.N")}, 5),
                                  {{"cConditionFormula", "LINEAS.N != 1"}, {"cSuppressCondition", "LINEAS.N == 2"},
                                   {"lForceAccumulators", true}})})},
         {"footer", Section({Line({TextCell(80, "SUM.TOTAL")}, 5)})}}));
  prueba::Entorno e(options);
  TContextoEjecucion& c = e.Creado();
  const Value items = Loaded(entry)->GenerarRenderizable(&c);
  // Record 1 fails cConditionFormula and record 2 is suppressed, so only records 0 and 3 print.
  EXPECT_EQ(LineRecords(items.AsArray(), "T_detail_r"), (std::vector<long>{0, 3}));
  // Record 1 is hidden by its condition (not accumulated), record 2 is
  // suppressed but forced: 1 + 3 + 4.
  EXPECT_EQ(c.GetAcumuladores().Get("SUM.TOTAL").Num(), 8);
  EXPECT_TRUE(HasWarning(c.GetAvisos(), "Linea de tabla detail no visible en T[0]: condicion falsa"));
  EXPECT_TRUE(HasWarning(c.GetAvisos(), "Linea de tabla detail suprimida en T[0]"));
  std::string footer;
  for (const Value& i : items.AsArray()) {
    if (i.AsHash().Get("id") == Value("T_footer_0_0_text")) footer = i.AsHash().Get("texto").AsText();
  }
  // The footer's SUM.TOTAL text is parsed back to a number so that formatting does not matter.
  EXPECT_EQ(TextToNumber(footer).value, 8);
}

TEST(TTableGroups, HeadersAndFootersOfAAB) {
  const Value entry = Entry("T", 0, 0, 80, 100,
                            H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.G")}, 3)})},
                               {"detail", Detail(5)},
                               {"groupFooter", Section({Line({TextCell(80, "\"fin\"")}, 3)})}}),
                            {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}});
  // Groups A, A, B: a header before record 0, a footer after record 1 where A ends, then a header
  // and footer around record 2.
  PaginadorTabla p(Loaded(entry), Records(3, "AAB"));
  EXPECT_EQ(Lines(p.Run().items),
            (std::vector<std::string>{"T_groupHeader_r0_line_0", "T_detail_r0_line_0", "T_detail_r1_line_0",
                                      "T_groupFooter_r1_line_0", "T_groupHeader_r2_line_0", "T_detail_r2_line_0",
                                      "T_groupFooter_r2_line_0"}));
}

TEST(TTableGroups, RunStartingMidGroup) {
  // The same layout is run without and with lRepeatAsHeader on the group header.
  for (const bool repeat : {false, true}) {
    const Value entry = Entry(
        "T", 0, 0, 80, 20,
        H({{"groupHeader", Section({With(Line({TextCell(80, "LINEAS.G")}, 2), {{"lRepeatAsHeader", repeat}})})},
           {"detail", Detail(8)}}),
        {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}});
    PaginadorTabla p(Loaded(entry), Records(4, "AAAB"));
    // The body is 20. Header 2 plus two details of 8 is 18, and a third detail would reach 26.
    EXPECT_EQ(Lines(p.Run().items),
              (std::vector<std::string>{"T_groupHeader_r0_line_0", "T_detail_r0_line_0", "T_detail_r1_line_0"}));
    const std::vector<std::string> second = Lines(p.Run().items);
    // The second run starts inside group A at record 2. With repeat, the repeated header (2),
    // detail (8), B's header (2) and detail (8) fill exactly 20; without it, the same lines take
    // 18.
    const std::vector<std::string> expected =
        repeat ? std::vector<std::string>{"T_groupHeaderRepeat_r2_line_0", "T_detail_r2_line_0",
                                          "T_groupHeader_r3_line_0", "T_detail_r3_line_0"}
               : std::vector<std::string>{"T_detail_r2_line_0", "T_groupHeader_r3_line_0", "T_detail_r3_line_0"};
    EXPECT_EQ(second, expected) << "repeat " << repeat;
  }
}

TEST(TTableGroups, ValueEquality) {
  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // These are the equality rules for break values. A number never equals its text, nil never
  // equals a blank, and a trailing space makes texts differ. Arrays and hashes never compare
  // equal, not even to equal contents.
  const Case cases[] = {
      {Value(5), Value("5"), false}, {Value(), Value(" "), false}, {Value(), Value(), true},
      {Value(5), Value::Num(5, 2), true}, {Value("A"), Value("A "), false}, {A({1}), A({1}), false},
      {H({}), H({}), false}, {Value(true), Value(true), true},
  };
  for (const Case& c : cases) {
    // TTableTestPeer reaches the table's own comparison, and test::Expr prints each value for the
    // failure message.
    EXPECT_EQ(TTableTestPeer::ValuesEqual(c.a, c.b), c.equal) << test::Expr(c.a) << " " << test::Expr(c.b);
  }
}

// The text of the first cell of every line of a section, by record: ids
// "<T>_<section>_r<K>_<line>_0_text".
std::multimap<long, std::string> CellTexts(const Array& items, const std::string& prefix) {
  // std::stol reads the record number after the prefix and stops at the next "_". For example,
  // "T_groupFooter_r1_0_0_text" with prefix "T_groupFooter_r" gives key 1. A multimap keeps every
  // line of a record.
  std::multimap<long, std::string> out;
  for (const Value& i : items) {
    const std::string& id = i.AsHash().Get("id").AsText();
    // Only first-cell text items whose id starts with the prefix are kept; the size check guards
    // the substr.
    if (id.rfind(prefix, 0) != 0 || id.size() < 7 || id.substr(id.size() - 7) != "_0_text") continue;
    out.emplace(std::stol(id.substr(prefix.size())), i.AsHash().Get("texto").AsText());
  }
  return out;
}

std::vector<std::vector<std::string>> PageLines(const std::vector<tabla::PaginaTabla>& pages) {
  // Lines per page, in page order, for comparison with the expected layouts.
  std::vector<std::vector<std::string>> out;
  for (const auto& page : pages) out.push_back(Lines(page.items));
  return out;
}

TEST(TTableRecords, NoRecordsNoDetailPass) {
  // A real run whose data hold no detail rows: nothing printed, counted or
  // consumed for a record that does not exist.
  prueba::Entorno e(prueba::H({{"hAcumVars", Value(prueba::H({{"CNT", prueba::Def("1")}}))}}));
  TContextoEjecucion& c = e.Creado();
  auto t = Loaded(Entry("T", 0, 0, 80, 40,
                        H({{"header", Section({Line({TextCell(80, "\"H\"")}, 3)})},
                           {"detail", Detail(5)},
                           {"footer", Section({Line({TextCell(80, "SUM.CNT")}, 5)})}})));
  // The default environment provides no detail records.
  const Array items = t->GenerarRenderizable(&c).AsArray();
  // Header and footer still print around an empty record loop.
  EXPECT_EQ(Lines(items), (std::vector<std::string>{"T_header_line_0", "T_footer_line_0"}));
  EXPECT_EQ(t->GetPerformanceDiagnostics().Get("nRecordsExamined").Num(), 0);
  // The accumulator is never created because no record was accumulated, yet the footer prints "0"
  // below.
  EXPECT_FALSE(c.GetAcumuladores().Has("SUM.CNT"));
  // -1 means no record was ever consumed.
  EXPECT_EQ(c.nUltimoRegistroConsumido, -1);
  for (const Value& i : items) {
    if (i.AsHash().Get("id") == Value("T_footer_0_0_text")) {
      EXPECT_EQ(i.AsHash().Get("texto"), Value("0"));
    }
  }
}

// Fits that used to stall or lose part of a record: each record now prints
// once, whole, on the pages given.
TEST(TTableRecords, OversizeBlocksStillMakeProgress) {
  // The group footer shows TOT and then resets it, so each footer shows only its group's sum.
  const Value footer = Section({With(Line({TextCell(80, "SUM.TOT")}, 10), {{"aResetAcumuladores", A({"TOT"})}})});
  // Record 0 shows only the 10-high line and record 1 only the 18-high line, because each line's
  // condition picks one record.
  const Value byRecord = Section({With(Line({TextCell(80, "LINEAS.N")}, 10), {{"cConditionFormula", "LINEAS.N == 0"}}),
                                  With(Line({TextCell(80, "LINEAS.N")}, 18), {{"cConditionFormula", "LINEAS.N == 1"}})});
  struct Case {
    const char* name;
    Value sections;
    std::size_t records;
    std::vector<std::vector<std::string>> pages;
    bool warned;
  };
  const Case cases[] = {
      {"a later split line taller than the body overflows at the body start",
       H({{"detail", H({{"aLines", A({With(Line({TextCell(80, "LINEAS.N")}, 5), {{"lKeepTogether", false}}),
                                       With(Line({TextCell(80, "LINEAS.N")}, 30), {{"lKeepTogether", false}})})}})}}),
       2,
       {{"T_detail_r0_line_0"}, {"T_detail_r0_line_1"}, {"T_detail_r1_line_0"}, {"T_detail_r1_line_1"}},
       true},
      {"a split detail whose later line keeps the default flag",
       H({{"detail", H({{"aLines", A({With(Line({TextCell(80, "LINEAS.N")}, 5), {{"lKeepTogether", false}}),
                                       Line({TextCell(80, "LINEAS.N")}, 30)})}})}}),
       2,
       {{"T_detail_r0_line_0"}, {"T_detail_r0_line_1"}, {"T_detail_r1_line_0"}, {"T_detail_r1_line_1"}},
       true},
      {"the lines left of a split record that keep together go without a repeated header they cannot follow",
       H({{"groupHeader", Section({With(Line({TextCell(80, "LINEAS.G")}, 5), {{"lRepeatAsHeader", true}})})},
          {"detail", H({{"aLines", A({With(Line({TextCell(80, "LINEAS.N")}, 8), {{"lKeepTogether", false}}),
                                       Line({TextCell(80, "LINEAS.N")}, 8), Line({TextCell(80, "LINEAS.N")}, 8)})}})}}),
       2,
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"},
        {"T_detail_r0_line_1", "T_detail_r0_line_2"},
        {"T_groupHeaderRepeat_r1_line_0", "T_detail_r1_line_0"},
        {"T_detail_r1_line_1", "T_detail_r1_line_2"}},
       false},
      {"the repeated header gives way to a record that cannot follow it",
       H({{"groupHeader", Section({With(Line({TextCell(80, "LINEAS.G")}, 5), {{"lRepeatAsHeader", true}})})},
          {"detail", byRecord}}),
       2,
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"}, {"T_detail_r1_line_1"}},
       false},
      {"header, detail and footer taller than the body: the footer follows",
       H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.G")}, 5)})}, {"detail", Detail(8)}, {"groupFooter", footer}}),
       1,
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"}, {"T_groupFooter_r0_line_0"}},
       true},
      {"a split detail's last line and its footer taller than the body",
       H({{"detail", Detail(8, 2, false)}, {"groupFooter", Section({Line({TextCell(80, "SUM.TOT")}, 13)})}}),
       1,
       {{"T_detail_r0_line_0"}, {"T_detail_r0_line_1"}, {"T_groupFooter_r0_line_0"}},
       true},
      {"a group header and a detail never together: the header stays",
       H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.G")}, 5)})}, {"detail", Detail(18)}}),
       1,
       {{"T_groupHeader_r0_line_0"}, {"T_detail_r0_line_0"}},
       false},
  };
  for (const Case& c : cases) {
    // Every record is in group "A" (Records without letters), so a footer appears only after the
    // last record.
    auto t = Loaded(Entry("T", 0, 0, 80, 20, c.sections, {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}}));
    PaginadorTabla p(t, Records(c.records),
                     prueba::H({{"hAcumVars", Value(prueba::H({{"TOT", prueba::Def("LINEAS.V")}}))}}));
    const auto pages = p.RunAll();
    EXPECT_EQ(PageLines(pages), c.pages) << c.name;
    // base() must reach the record count, which shows that the runs never stalled.
    EXPECT_EQ(p.base(), static_cast<long>(c.records)) << c.name;
    // Every case yields at least two pages, so pages[1] exists; the warning may come in either of
    // the first two runs.
    EXPECT_EQ(HasWarning(pages.front().avisos, "demasiado alto") || HasWarning(pages[1].avisos, "demasiado alto"),
              c.warned)
        << c.name;
    for (const auto& page : pages) {
      for (const auto& [k, text] : CellTexts(page.items, "T_groupFooter_r")) {
        // Each case with a footer has one record, whose LINEAS.V is 1.
        EXPECT_EQ(text, "1") << c.name << ": the footer counts its record once";
      }
    }
  }
}

// Page breaks before under grouping never stall a record: a detail's break
// takes the group header lines its record placed along to the next page
// (and none is taken below them alone), and a group footer's break wins
// over keeping with its detail, which stays behind, printed and consumed.
TEST(TTableGroups, PageBreaksBeforeUnderGroupsMoveOn) {
  // These records group by LINEAS.P instead of LINEAS.G and carry LINEAS.V = i + 1.
  const auto records = [](const char* groups) {
    Array a;
    for (std::size_t i = 0; groups[i] != 0; ++i) {
      a.Add(H({{"LINEAS.N", static_cast<std::uint64_t>(i)}, {"LINEAS.P", std::string(1, groups[i])},
               {"LINEAS.V", static_cast<std::uint64_t>(i + 1)}}));
    }
    return a;
  };
  const Value header = Section({Line({TextCell(80, "LINEAS.P")}, 5)});
  const Value breakingDetail = Section({With(Line({TextCell(80, "LINEAS.N")}, 8), {{"lPageBreakBefore", true}})});
  // A footer that breaks the page before itself and resets TOT after showing it.
  const auto breakingFooter = [](double height) {
    return Section({With(Line({TextCell(80, "SUM.TOT")}, height),
                         {{"lPageBreakBefore", true}, {"aResetAcumuladores", A({"TOT"})}})});
  };
  struct Case {
    const char* name;
    double body;
    Value sections;
    const char* groups;
    std::vector<std::vector<std::string>> pages;
  };
  // Record 0 is at the body start, so its break has no effect. Record 1 breaks to a page of its
  // own. Record 2 opens group B, and its header goes along with it to the next page.
  const std::vector<std::vector<std::string>> underHeader = {
      {"T_groupHeader_r0_line_0", "T_detail_r0_line_0"},
      {"T_detail_r1_line_0"},
      {"T_groupHeader_r2_line_0", "T_detail_r2_line_0"}};
  // Body 17: header 10 plus two details of 3.5 fill it exactly. The footer break then starts page
  // 2, where footer 3, header 10 and detail 3.5 make 16.5. With an 8-high footer, 8 + 10 = 18
  // exceeds 17, so B's header and detail move to a third page.
  const Case cases[] = {
      {"detail under its header", 100, H({{"groupHeader", header}, {"detail", breakingDetail}}), "AAB", underHeader},
      {"detail under its header, a short body", 20, H({{"groupHeader", header}, {"detail", breakingDetail}}), "AAB",
       underHeader},
      {"detail under its header, one record", 100, H({{"groupHeader", header}, {"detail", breakingDetail}}), "A",
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"}}},
      {"detail under a repeated header", 100,
       H({{"groupHeader", Section({With(Line({TextCell(80, "LINEAS.P")}, 5), {{"lRepeatAsHeader", true}})})},
          {"detail", breakingDetail}}),
       "AAB",
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"},
        {"T_groupHeaderRepeat_r1_line_0", "T_detail_r1_line_0"},
        {"T_groupHeader_r2_line_0", "T_detail_r2_line_0"}}},
      {"footer, one record", 270,
       H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.P")}, 10)})},
          {"detail", Detail(3.5)},
          {"groupFooter", breakingFooter(3)}}),
       "A",
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0"}, {"T_groupFooter_r0_line_0"}}},
      {"footer below a header and two records", 17,
       H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.P")}, 10)})},
          {"detail", Detail(3.5)},
          {"groupFooter", breakingFooter(3)}}),
       "AAB",
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0", "T_detail_r1_line_0"},
        {"T_groupFooter_r1_line_0", "T_groupHeader_r2_line_0", "T_detail_r2_line_0"},
        {"T_groupFooter_r2_line_0"}}},
      {"a taller footer below a header and two records", 17,
       H({{"groupHeader", Section({Line({TextCell(80, "LINEAS.P")}, 10)})},
          {"detail", Detail(3.5)},
          {"groupFooter", breakingFooter(8)}}),
       "AAB",
       {{"T_groupHeader_r0_line_0", "T_detail_r0_line_0", "T_detail_r1_line_0"},
        {"T_groupFooter_r1_line_0"},
        {"T_groupHeader_r2_line_0", "T_detail_r2_line_0"},
        {"T_groupFooter_r2_line_0"}}},
  };
  for (const Case& c : cases) {
    const Value entry = Entry("T", 0, 0, 80, c.body, c.sections, {{"hGroup", H({{"cBreakExpression", "LINEAS.P"}})}});
    const Array recs = records(c.groups);
    PaginadorTabla p(Loaded(entry), recs,
                     prueba::H({{"hAcumVars", Value(prueba::H({{"TOT", prueba::Def("LINEAS.V")}}))}}));
    const auto pages = p.RunAll();
    EXPECT_EQ(PageLines(pages), c.pages) << c.name;
    // Every record must be consumed even when breaks happen under headers and footers.
    EXPECT_EQ(p.base(), static_cast<long>(recs.Len())) << c.name;
    std::multimap<long, std::string> footers;
    for (const auto& page : pages) {
      for (const auto& [k, text] : CellTexts(page.items, "T_groupFooter_r")) footers.emplace(k, text);
    }
    // Group A holds records 0 and 1 (1 + 2 = 3), and group B holds record 2 (value 3). The
    // single-record case sums to 1.
    if (c.sections.AsHash().Has("groupFooter")) {
      const std::multimap<long, std::string> sums =
          recs.Len() == 1 ? std::multimap<long, std::string>{{0, "1"}}
                          : std::multimap<long, std::string>{{1, "3"}, {2, "3"}};
      EXPECT_EQ(footers, sums) << c.name;
    }
  }
}

TEST(TTableGroups, DetailBreakAfterHonouredAfterTheGroupFooter) {
  // A detail line that breaks after itself, shown only where its condition holds.
  const auto breakAfter = [](double height, const char* condition) {
    return With(Line({TextCell(80, "LINEAS.N")}, height),
                {{"lPageBreakAfter", true}, {"cConditionFormula", condition}});
  };
  struct Case {
    const char* name;
    double height;
    Value detail;
    std::size_t records;
    const char* groups;
    std::vector<std::vector<std::string>> pages;
  };
  // With groups A, A, B, record 0 breaks after itself. Records 1 and 2 each end a group, so their
  // footer comes before the break. After the last record no empty page follows.
  const Case cases[] = {
      {"the footer follows the detail on its page", 100, Section({breakAfter(5, ".T.")}), 3, "AAB",
       {{"T_detail_r0_line_0"},
        {"T_detail_r1_line_0", "T_groupFooter_r1_line_0"},
        {"T_detail_r2_line_0", "T_groupFooter_r2_line_0"}}},
      // Record 1's detail and footer never fit together: the footer goes
      // on a page of its own, and the break still comes after it.
      {"the footer on the next page", 12,
       Section({breakAfter(10, "LINEAS.N == 1"), breakAfter(2, "LINEAS.N != 1")}), 4, "AABB",
       {{"T_detail_r0_line_1"},
        {"T_detail_r1_line_0"},
        {"T_groupFooter_r1_line_0"},
        {"T_detail_r2_line_1"},
        {"T_detail_r3_line_1", "T_groupFooter_r3_line_0"}}},
  };
  for (const Case& c : cases) {
    const Value entry = Entry("T", 0, 0, 80, c.height,
                              H({{"detail", c.detail}, {"groupFooter", Section({Line({TextCell(80, "\"fin\"")}, 3)})}}),
                              {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}});
    // The records group by LINEAS.G through the group's break expression.
    PaginadorTabla p(Loaded(entry), Records(c.records, c.groups));
    EXPECT_EQ(PageLines(p.RunAll()), c.pages) << c.name;
  }
}

TEST(TTableGroups, ExpressionThatBeginsAnotherBreaksItsOwnGroups) {
  // P runs M, M, B under a constant PX: whichever way the two levels are
  // given, P's groups are M, M and B, with footer totals 3 and 3.
  Array records;
  // The values are 1, 2 and 3, so P's groups M, M, B sum to 3 at record 1 and to 3 at record 2.
  const char* c = "MMB";
  for (int i = 0; i < 3; ++i) {
    records.Add(H({{"LINEAS.PX", "X"}, {"LINEAS.P", std::string(1, c[i])}, {"LINEAS.V", i + 1}}));
  }
  // Each header line carries its own group expression. The PX line prints only at record 0 and the
  // P line at records 0 and 2, which gives headers {0, 0, 2}.
  const Value byLine = Section({With(Line({TextCell(80, "LINEAS.PX")}, 3), {{"cGroupExpression", "LINEAS.PX"}}),
                                With(Line({TextCell(80, "LINEAS.P")}, 3), {{"cGroupExpression", "LINEAS.P"}})});
  const Value plainHeader = Section({Line({TextCell(80, "LINEAS.P")}, 3)});
  struct Case {
    const char* name;
    Value header;
    Value group;
    std::vector<long> headers;
  };
  // The two settings cases give the same expressions in either order through aBreakExpressions; a
  // single header line then prints at records 0 and 2.
  const Case cases[] = {
      {"header lines of their own", byLine, H({}), {0, 0, 2}},
      {"settings, the longer first", plainHeader, H({{"aBreakExpressions", A({"LINEAS.PX", "LINEAS.P"})}}), {0, 2}},
      {"settings, the shorter first", plainHeader, H({{"aBreakExpressions", A({"LINEAS.P", "LINEAS.PX"})}}), {0, 2}},
  };
  for (const Case& k : cases) {
    const Value entry = Entry(
        "T", 0, 0, 80, 100,
        H({{"groupHeader", k.header},
           {"detail", Detail(5)},
           {"groupFooter", Section({With(Line({TextCell(80, "SUM.CT")}, 3), {{"aResetAcumuladores", A({"CT"})}})})}}),
        {{"hGroup", k.group}});
    PaginadorTabla p(Loaded(entry), records,
                     prueba::H({{"hAcumVars", Value(prueba::H({{"CT", prueba::Def("LINEAS.V")}}))}}));
    const auto page = p.Run();
    EXPECT_EQ(CellTexts(page.items, "T_groupFooter_r"), (std::multimap<long, std::string>{{1, "3"}, {2, "3"}}))
        << k.name;
    EXPECT_EQ(LineRecords(page.items, "T_groupHeader_r"), k.headers) << k.name;
  }
}

// Two tables on the same records, one filling 4 rows a page and one 10:
// each resumes at its own record with its own totals, and the one that
// finishes first prints nothing more.
TEST(TTableRecords, TablesOnTheSameRecordsKeepTheirOwnPlace) {
  // Footer 5 leaves 20 of body 25 for four 5-high details in T, and 50 of body 55 for ten in U.
  const auto table = [](const char* id, double height) {
    return Loaded(Entry(id, 0, 0, 80, height,
                        H({{"detail", Detail(5)}, {"footer", Section({Line({TextCell(80, "SUM.TOT")}, 5)})}})));
  };
  PaginadorTabla p({table("T", 25), table("U", 55)}, Records(12),
                   prueba::H({{"hAcumVars", Value(prueba::H({{"TOT", prueba::Def("LINEAS.V")}}))}}));
  const auto pages = p.RunAll();
  // U finishes on page 2 with records 10 and 11, while T needs a third page for records 8 to 11.
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<std::vector<long>> t = {LineRecords(pages[0].items, "T_detail_r"),
                                            LineRecords(pages[1].items, "T_detail_r"),
                                            LineRecords(pages[2].items, "T_detail_r")};
  EXPECT_EQ(t, (std::vector<std::vector<long>>{Range(0, 4), Range(4, 8), Range(8, 12)}));
  EXPECT_EQ(LineRecords(pages[1].items, "U_detail_r"), Range(10, 12));
  // No U item appears on the third page.
  for (const std::string& id : tabla::ItemIds(pages[2].items)) EXPECT_NE(id.rfind("U", 0), 0u) << id;
  const auto footer = [](const tabla::PaginaTabla& page, const std::string& id) {
    for (const Value& i : page.items) {
      if (i.AsHash().Get("id") == Value(id + "_footer_0_0_text")) return i.AsHash().Get("texto").AsText();
    }
    return std::string();
  };
  // The footers never reset TOT, so each footer carries the running sum up to that table's last
  // record on the page.
  EXPECT_EQ(footer(pages[1], "T"), "36");  // 1 + ... + 8
  EXPECT_EQ(footer(pages[1], "U"), "78");  // 1 + ... + 12
  EXPECT_EQ(footer(pages[2], "T"), "78");
  // Next gives the record each table would resume at; both have passed all 12 records.
  EXPECT_EQ(p.Next("T"), 12);
  EXPECT_EQ(p.Next("U"), 12);
}

// Random line heights, page heights, group keys and suppressed records:
// every record prints once and in order, and every group footer shows the
// sum of its group, accumulated once across page runs.
TEST(TTableGroups, EveryRecordOnceAndFooterSumsAcrossRuns) {
  // The fixed seed makes every round reproducible; the failure message names the round.
  std::mt19937 rng(20261214);
  const auto uniform = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  for (int round = 0; round < 60; ++round) {
    const int n = uniform(1, 25);
    // keep decides whether the whole detail must stay together or may split between lines.
    const bool keep = uniform(0, 1) == 1;
    const int headerHeight = uniform(0, 1) ? uniform(2, 5) : 0;
    const int footerHeight = uniform(2, 6);
    Array detail;
    int total = 0;
    int tallest = 0;
    for (int i = uniform(1, 3); i > 0; --i) {
      const int h = uniform(2, 9);
      total += h;
      tallest = std::max(tallest, h);
      detail.Add(With(Line({TextCell(80, "LINEAS.N")}, h),
                      {{"lKeepTogether", keep}, {"cSuppressCondition", "LINEAS.S"}, {"lForceAccumulators", true}}));
    }
    // A block must fit: header, then the whole detail when it keeps together or else its tallest
    // line, then the footer. The body is always at least one more than that, so no block is too
    // high.
    const int needed = headerHeight + (keep ? total : tallest) + footerHeight;
    const int body = std::max(uniform(10, 60), needed + 1);
    Hash sections = H({{"detail", H({{"aLines", Value(detail)}})},
                       {"groupFooter", Section({With(Line({TextCell(80, "SUM.TOTAL")}, footerHeight),
                                                     {{"aResetAcumuladores", A({"TOTAL"})}})})}})
                        .AsHash();
    if (headerHeight) sections.Set("groupHeader", Section({Line({TextCell(80, "LINEAS.G")}, headerHeight)}));
    Array records;
    std::string groups;
    std::vector<long> expected;
    std::map<long, long> sums;  // last record of a group -> sum of the group
    long sum = 0;
    for (int i = 0; i < n; ++i) {
      // A new group letter is drawn about a quarter of the time, and it can equal the previous
      // letter. Group ends are therefore computed below from adjacent keys.
      if (i == 0 || uniform(0, 3) == 0) groups += static_cast<char>('A' + uniform(0, 2));
      else groups += groups.back();
      // About one record in six is suppressed. It does not print but is still accumulated, because
      // its lines force accumulators.
      const bool suppressed = uniform(0, 5) == 0;
      const int v = uniform(1, 50);
      records.Add(H({{"LINEAS.N", i}, {"LINEAS.G", std::string(1, groups.back())}, {"LINEAS.V", v},
                     {"LINEAS.S", suppressed}}));
      if (!suppressed) expected.push_back(i);
      sum += v;
      if (i == n - 1 || (i + 1 < n && false)) sums[i] = sum;
    }
    // Group ends: the last record, or a change of key (decided after all keys are known).
    sums.clear();
    sum = 0;
    for (int i = 0; i < n; ++i) {
      // Every record's value counts, suppressed or not, because the detail lines force
      // accumulation.
      sum += static_cast<long>(records[static_cast<std::size_t>(i)].AsHash().Get("LINEAS.V").Num());
      if (i == n - 1 || groups[static_cast<std::size_t>(i)] != groups[static_cast<std::size_t>(i) + 1]) {
        sums[i] = sum;
        sum = 0;
      }
    }
    auto t = Loaded(Entry("T", 0, 0, 80, body, Value(sections), {{"hGroup", H({{"cBreakExpression", "LINEAS.G"}})}}));
    PaginadorTabla p(t, records, prueba::H({{"hAcumVars", Value(prueba::H({{"TOTAL", prueba::Def("LINEAS.V")}}))}}));
    const auto pages = p.RunAll();
    const std::string what = "round " + std::to_string(round) + " n " + std::to_string(n) + " body " +
                             std::to_string(body) + " keep " + std::to_string(keep);
    ASSERT_EQ(p.base(), n) << what;
    std::vector<long> printed;
    std::map<long, long> footers;
    for (const auto& page : pages) {
      for (long k : LineRecords(page.items, "T_detail_r")) {
        // A detail of several lines yields its record once per line, so consecutive repeats
        // collapse to one entry.
        if (printed.empty() || printed.back() != k) printed.push_back(k);
      }
      for (const Value& i : page.items) {
        const std::string& id = i.AsHash().Get("id").AsText();
        if (id.rfind("T_groupFooter_r", 0) == 0 && id.size() > 7 && id.substr(id.size() - 7) == "_0_text") {
          // 15 is the length of "T_groupFooter_r", so stol reads the record number that follows
          // it.
          const long k = std::stol(id.substr(15));
          // A footer printed in two runs would double its group, so the round stops at once.
          ASSERT_EQ(footers.count(k), 0u) << what << " footer twice";
          footers[k] = static_cast<long>(TextToNumber(i.AsHash().Get("texto").AsText()).value);
        }
      }
    }
    EXPECT_EQ(printed, expected) << what;
    // A group footer is expected after every group's last record, showing exactly that group's
    // sum.
    EXPECT_EQ(footers, sums) << what;
  }
}

// What a random layout may use beyond grouping, splitting and repeated
// headers.
struct RandomFeatures {
  // Page breaks before on detail, group header and group footer lines,
  // footers that keep with their detail or not, headers concatenated with
  // the first detail block, a table page-break condition, breaks after
  // details and footers, and split details whose later lines keep the
  // default flag.
  bool pageBreaks = false;
  // Group lines shown or hidden by their own totals (blank when zero with
  // the empty test, conditions, suppress conditions), totals reset by the
  // group header, the group footer or both, header lines that show the
  // total they reset, zero and negative amounts, and concatenated group
  // headers.
  bool judgedTotals = false;
};

// How a random group line shows its level's total.
enum class TotalRule { kAlways, kBlankWhenZero, kAboveTen, kSuppressedWhenNegative };

// sum is the accumulator expression of the line's level, such as "SUM.L0". kBlankWhenZero relies
// on lIgnoreEmpty, so its text must turn empty at zero, which the IIF in the caller does.
Value WithTotalRule(Value line, TotalRule rule, const std::string& sum) {
  switch (rule) {
    case TotalRule::kAlways: return line;
    case TotalRule::kBlankWhenZero: return With(line, {{"lIgnoreEmpty", true}});
    case TotalRule::kAboveTen: return With(line, {{"cConditionFormula", sum + " > 10"}});
    case TotalRule::kSuppressedWhenNegative: return With(line, {{"cSuppressCondition", sum + " < 0"}});
  }
  return line;
}

// Mirrors WithTotalRule to predict whether a footer line with the given total appears. For
// example, kAboveTen hides a total of 10, and kSuppressedWhenNegative shows 0.
bool ShownByTotalRule(TotalRule rule, long total) {
  switch (rule) {
    case TotalRule::kAlways: return true;
    case TotalRule::kBlankWhenZero: return total != 0;
    case TotalRule::kAboveTen: return total > 10;
    case TotalRule::kSuppressedWhenNegative: return total >= 0;
  }
  return true;
}

// Random layouts of one to three tables on the same records: one to three
// group levels, repeated group headers, details that keep together or split
// (lines taller than the body too), suppressed but counted records, and no
// records at all. Every detail line of every record prints exactly once, in
// order, in every table; every group footer shows its group's sum; the page
// runs consume every record.
void CheckRandomLayouts(unsigned seed, int rounds, RandomFeatures features) {
  std::mt19937 rng(seed);
  const auto uniform = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  // A flag that is set true, set false or left out, each a third of the time.
  const auto flag = [&](Value line, const char* key) {
    const int v = uniform(0, 2);
    return v == 2 ? line : With(line, {{key, v == 1}});
  };
  const char* keys[] = {"LINEAS.A", "LINEAS.B", "LINEAS.C"};
  const char* sums[] = {"SUM.L0", "SUM.L1", "SUM.L2"};
  const char* resets[] = {"L0", "L1", "L2"};
  for (int round = 0; round < rounds; ++round) {
    // About a quarter of rounds use 0 to 2 records, so empty and tiny inputs are covered; the rest
    // use 3 to 30 records.
    const int n = uniform(0, 3) == 0 ? uniform(0, 2) : uniform(3, 30);
    const int levels = uniform(1, 3);
    // Group keys: a change at one level changes every deeper level too.
    Array records;
    std::vector<std::vector<int>> key(static_cast<std::size_t>(n), std::vector<int>(3, 0));
    std::vector<int> values;
    std::vector<bool> suppressed;
    int counter = 0;
    for (int i = 0; i < n; ++i) {
      auto& kv = key[static_cast<std::size_t>(i)];
      const int change = i == 0 ? 0 : uniform(0, 5);
      // change is the first level that gets a new key. That level and every deeper one take fresh
      // counter values, which never repeat. For example, with change 1, level 0 keeps its key
      // while levels 1 and 2 get new ones.
      for (int l = 0; l < 3; ++l) kv[static_cast<std::size_t>(l)] = i == 0 || l >= change ? ++counter : key[i - 1][l];
      // When change is at or beyond the levels in use, no used level changed, so every key is
      // copied to keep one group at all levels.
      if (i > 0 && change >= levels) kv = key[i - 1];  // same group at every level
      // With judged totals, about one value in five is zero and the rest run from -30 to 50, so
      // the zero and negative rules are reached.
      values.push_back(!features.judgedTotals ? uniform(1, 50) : uniform(0, 4) == 0 ? 0 : uniform(-30, 50));
      suppressed.push_back(uniform(0, 6) == 0);
      Hash record = H({{"LINEAS.N", i}, {"LINEAS.A", kv[0]}, {"LINEAS.B", kv[1]}, {"LINEAS.C", kv[2]},
                       {"LINEAS.V", values.back()}, {"LINEAS.S", static_cast<bool>(suppressed.back())}})
                        .AsHash();
      if (features.pageBreaks) record.Set("LINEAS.PB", uniform(0, 3) == 0);  // the table's page-break condition
      records.Add(Value(record));
    }

    struct Layout {
      std::string id;
      int lines;
      std::vector<bool> footerBreaks;  // by level: the footer line breaks the page before itself
      std::vector<TotalRule> footerRules;  // by level
      std::vector<int> headerShows;        // by level: 0 its key, 1 its total, 2 its total, blank when zero
      bool concatenated = false;
    };
    std::vector<Layout> layouts;
    std::vector<std::shared_ptr<TTable>> tables;
    std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " n " + std::to_string(n) + " levels " +
                       std::to_string(levels);
    for (int t = uniform(1, 3); t > 0; --t) {
      // Each table gets its own body height, so the tables fall out of step across page runs.
      const int body = uniform(14, 60);
      const bool keep = uniform(0, 1) == 1;
      const int lines = uniform(1, 3);
      const bool split = !keep && lines > 1;
      Array detail;
      int total = 0;
      for (int i = 0; i < lines; ++i) {
        // Only a detail that may split across lines can hold a line taller
        // than the body; any other block must fit an empty body.
        const int h = split && uniform(0, 3) == 0 ? uniform(body, body + 15) : uniform(2, keep ? body / lines : body);
        total += h;
        Value line = With(Line({TextCell(80, "LINEAS.N")}, h),
                          {{"cSuppressCondition", "LINEAS.S"}, {"lForceAccumulators", true}});
        // One line that may split lets the whole detail split; the others
        // may keep the default.
        if (keep || i == 0 || !features.pageBreaks || uniform(0, 1) == 0) line = With(line, {{"lKeepTogether", keep}});
        if (features.pageBreaks) {
          if (uniform(0, 3) == 0) line = With(line, {{"lPageBreakBefore", true}});
          if (uniform(0, 4) == 0) line = With(line, {{"lPageBreakAfter", true}});
        }
        detail.Add(line);
      }
      Array headers;
      Array footers;
      std::vector<bool> footerBreaks(3, false);
      std::vector<TotalRule> footerRules(3, TotalRule::kAlways);
      std::vector<int> headerShows(3, 0);
      // By level: 0 the footer resets the total, 1 the header, 2 both.
      std::vector<int> resetBy(3, 0);
      // Without judged totals, every level keeps the defaults: the footer resets, the footer
      // always shows, and the header shows its key.
      for (int l = 0; l < levels && features.judgedTotals; ++l) {
        resetBy[static_cast<std::size_t>(l)] = uniform(0, 2);
        footerRules[static_cast<std::size_t>(l)] = static_cast<TotalRule>(uniform(0, 3));
        headerShows[static_cast<std::size_t>(l)] = uniform(0, 2);
      }
      for (int l = 0; l < levels; ++l) {
        const int shows = headerShows[static_cast<std::size_t>(l)];
        // 0 shows the level's key, 1 shows its sum, and 2 shows the sum blanked when zero through
        // IIF.
        const std::string text = shows == 0 ? keys[l] : shows == 1 ? sums[l] : "IIF(" + std::string(sums[l]) +
                                                                                 " == 0, '', " + sums[l] + ")";
        Value header = With(Line({TextCell(80, text.c_str())}, uniform(2, 4)),
                            {{"cGroupExpression", keys[l]}, {"lRepeatAsHeader", uniform(0, 1) == 1}});
        if (shows == 2) header = With(header, {{"lIgnoreEmpty", true}});
        // Headers reset when resetBy is 1 or 2; footers below reset when it is 0 or 2 (!= 1).
        if (resetBy[static_cast<std::size_t>(l)] > 0) header = With(header, {{"aResetAcumuladores", A({resets[l]})}});
        if (features.pageBreaks && uniform(0, 2) == 0) header = With(header, {{"lPageBreakBefore", true}});
        headers.Add(header);
      }
      // Footers are added from the deepest level up, so footer line j belongs to level levels - 1
      // - j.
      for (int l = levels - 1; l >= 0; --l) {
        const TotalRule rule = footerRules[static_cast<std::size_t>(l)];
        const std::string text = rule == TotalRule::kBlankWhenZero
                                     ? "IIF(" + std::string(sums[l]) + " == 0, '', " + sums[l] + ")"
                                     : std::string(sums[l]);
        Value footer = WithTotalRule(With(Line({TextCell(80, text.c_str())}, uniform(2, 4)), {{"cGroupExpression", keys[l]}}),
                                     rule, sums[l]);
        if (resetBy[static_cast<std::size_t>(l)] != 1) footer = With(footer, {{"aResetAcumuladores", A({resets[l]})}});
        if (features.pageBreaks) {
          if (uniform(0, 2) == 0) {
            footer = With(footer, {{"lPageBreakBefore", true}});
            footerBreaks[static_cast<std::size_t>(l)] = true;
          }
          if (uniform(0, 4) == 0) footer = With(footer, {{"lPageBreakAfter", true}});
          // The footer either keeps with its detail or not, or it leaves lKeepWithPrevious to the
          // default.
          footer = flag(footer, "lKeepWithPrevious");
        }
        footers.Add(footer);
      }
      Hash groupHeader = H({{"aLines", Value(headers)}}).AsHash();
      std::string condition;
      if (features.pageBreaks) {
        groupHeader.Set("lConcatNextDataLine", uniform(0, 1) == 1);
        if (uniform(0, 1) == 1) condition = "LINEAS.PB";
      } else if (features.judgedTotals) {
        groupHeader.Set("lConcatNextDataLine", uniform(0, 1) == 1);
      }
      // The tables are named T, U and V in creation order.
      const std::string id(1, static_cast<char>('T' + layouts.size()));
      what += " | " + id + " body " + std::to_string(body) + " keep " + std::to_string(keep) + " detail " +
              std::to_string(total) + "/" + std::to_string(lines);
      tables.push_back(Loaded(Entry(id.c_str(), 0, 0, 80, body,
                                    H({{"groupHeader", Value(groupHeader)},
                                       {"detail", H({{"aLines", Value(detail)}})},
                                       {"groupFooter", H({{"aLines", Value(footers)}})}}),
                                    {{"cPageBreakCondition", condition}})));
      // Read back from the hash, so an unset flag counts as false.
      const Value concatenated = groupHeader.Get("lConcatNextDataLine");
      layouts.push_back({id, lines, footerBreaks, footerRules, headerShows,
                         concatenated.IsLogical() && concatenated.AsLogical()});
    }
    Hash acc;
    // L0, L1 and L2 all sum LINEAS.V; each level reads and resets its own accumulator.
    for (int l = 0; l < 3; ++l) acc.Set(resets[l], prueba::Def("LINEAS.V"));
    const Hash options = prueba::H({{"hAcumVars", Value(acc)}});

    // With no records the tables are composed directly, one after another on one context.
    if (n == 0) {
      // No page runs without records: one run, and no record pass in it.
      prueba::Entorno e(options);
      TContextoEjecucion& c = e.Creado();
      for (const auto& t : tables) {
        const Value items = t->GenerarRenderizable(&c);
        EXPECT_TRUE(LineRecords(items.AsArray(), t->cId.AsText() + "_detail_r").empty()) << what;
      }
      EXPECT_EQ(c.nUltimoRegistroConsumido, -1) << what;
      continue;
    }
    // All tables share the same records and advance together through the page runs.
    PaginadorTabla p(tables, records, options);
    const auto pages = p.RunAll();
    ASSERT_EQ(p.base(), n) << what;
    for (const Layout& layout : layouts) {
      std::vector<std::pair<long, long>> printed;  // (record, detail line)
      std::multimap<std::pair<long, long>, long> footers;  // (record, level) -> sum shown
      std::map<long, std::size_t> detailPage;  // record -> page of its last detail line
      std::map<long, std::size_t> footerPage;  // record -> page of its group footer
      const std::string detailPrefix = layout.id + "_detail_r";
      const std::string footerPrefix = layout.id + "_groupFooter_r";
      for (std::size_t at = 0; at < pages.size(); ++at) {
        const auto& page = pages[at];
        for (const std::string& id : tabla::ItemIds(page.items)) {
          if (id.rfind(detailPrefix, 0) == 0 && id.find("_border") == std::string::npos) {
            const std::size_t line = id.find("_line_");
            if (line != std::string::npos) {
              // The record number comes right after the prefix; the line number comes 6 characters
              // after "_line_", the length of that marker.
              printed.emplace_back(std::stol(id.substr(detailPrefix.size())), std::stol(id.substr(line + 6)));
              detailPage[printed.back().first] = at;
            }
          }
        }
        for (const Value& i : page.items) {
          const std::string& id = i.AsHash().Get("id").AsText();
          if (id.rfind(footerPrefix, 0) != 0 || id.size() < 7 || id.substr(id.size() - 7) != "_0_text") continue;
          const std::string rest = id.substr(footerPrefix.size());
          const long k = std::stol(rest);
          const long line = std::stol(rest.substr(rest.find('_') + 1));
          footers.emplace(std::make_pair(k, static_cast<long>(levels) - 1 - line),
                          static_cast<long>(TextToNumber(i.AsHash().Get("texto").AsText()).value));
          footerPage[k] = at;
        }
        // The table's body lines on this page, as (section, record).
        std::vector<std::pair<std::string, long>> body;
        for (const std::string& id : tabla::ItemIds(page.items)) {
          const std::size_t line = id.find("_line_");
          if (id.rfind(layout.id + "_", 0) != 0 || line == std::string::npos || id.find("_border") != std::string::npos) {
            continue;
          }
          // The section lies between "<id>_" and the last "_r" before "_line_". For example,
          // "T_groupHeaderRepeat_r4_line_0" gives section groupHeaderRepeat and record 4, so
          // repeated headers skip the check below.
          const std::size_t r = id.rfind("_r", line);
          const std::string section = id.substr(layout.id.size() + 1, r - layout.id.size() - 1);
          body.emplace_back(section, std::stol(id.substr(r + 2)));
          // A group header (not repeated) shows its level's total after the
          // reset due at the group start: 0, and never when blank when zero.
          if (section == "groupHeader") {
            // Header line indexes equal levels, because headers are added from level 0 up.
            const int shows = layout.headerShows[static_cast<std::size_t>(std::stol(id.substr(line + 6)))];
            EXPECT_NE(shows, 2) << what << " table " << layout.id << " page " << at << ": " << id;
            if (shows == 1) {
              // For example, "T_groupHeader_r4_line_1" maps to its cell
              // "T_groupHeader_r4_1_0_text".
              const std::string cell = id.substr(0, line) + "_" + id.substr(line + 6) + "_0_text";
              for (const Value& i : page.items) {
                if (i.AsHash().Get("id").AsText() == cell) {
                  EXPECT_EQ(i.AsHash().Get("texto").AsText(), "0") << what << " table " << layout.id << ": " << id;
                }
              }
            }
          }
        }
        // A concatenated group header is never left on a page without its
        // record's first detail line, unless nothing precedes it there (the
        // two never fit one body).
        for (std::size_t j = 0; layout.concatenated && j < body.size(); ++j) {
          const auto& [section, k] = body[j];
          // Headers of suppressed records are skipped, since their detail never prints.
          if (section != "groupHeader" || suppressed[static_cast<std::size_t>(k)]) continue;
          const bool withDetail = std::find(body.begin(), body.end(), std::make_pair(std::string("detail"), k)) !=
                                  body.end();
          // True when every entry before j is this same header entry, that is, only this record's
          // own header lines come first on the page.
          const bool first = std::all_of(body.begin(), body.begin() + static_cast<long>(j),
                                         [&](const auto& b) { return b == body[j]; });
          EXPECT_TRUE(withDetail || first) << what << " table " << layout.id << " page " << at
                                           << ": concatenated header of record " << k << " alone";
        }
      }
      std::vector<std::pair<long, long>> expected;
      std::multimap<std::pair<long, long>, long> expectedFooters;
      // The running sums are cleared at each group end. The same totals follow whether the footer
      // resets or the next group's header does.
      std::vector<long> running(3, 0);
      for (int i = 0; i < n; ++i) {
        if (!suppressed[static_cast<std::size_t>(i)]) {
          // An unsuppressed record prints every detail line once, in order.
          for (long l = 0; l < layout.lines; ++l) expected.emplace_back(i, l);
        }
        for (int l = 0; l < levels; ++l) {
          running[static_cast<std::size_t>(l)] += values[static_cast<std::size_t>(i)];
          if (i == n - 1 || key[static_cast<std::size_t>(i)][l] != key[static_cast<std::size_t>(i) + 1][l]) {
            if (ShownByTotalRule(layout.footerRules[static_cast<std::size_t>(l)], running[static_cast<std::size_t>(l)])) {
              expectedFooters.emplace(std::make_pair(i, l), running[static_cast<std::size_t>(l)]);
            }
            running[static_cast<std::size_t>(l)] = 0;
          }
        }
      }
      EXPECT_EQ(printed, expected) << what << " table " << layout.id;
      EXPECT_EQ(footers, expectedFooters) << what << " table " << layout.id;
      // Each table's resume point must be past the last record.
      EXPECT_EQ(p.Next(layout.id.c_str()), n) << what << " table " << layout.id;
      // A footer that breaks the page before itself is on a later page than
      // every detail line printed before it.
      for (const auto& [k, page] : footerPage) {
        bool breaks = false;
        for (int l = 0; l < levels; ++l) {
          breaks = breaks || (expectedFooters.count({k, l}) > 0 && layout.footerBreaks[static_cast<std::size_t>(l)]);
        }
        // upper_bound finds the first record after k with a detail; the one before it is the last
        // record up to k that printed.
        const auto before = detailPage.upper_bound(k);
        // Skipped when no footer of record k breaks before itself, or when no detail line came
        // before it.
        if (!breaks || before == detailPage.begin()) continue;
        EXPECT_GT(page, std::prev(before)->second) << what << " table " << layout.id << " footer of record " << k;
      }
    }
  }
}

// Grouping, splitting and repeated headers only.
TEST(TTableGroups, RandomLayoutsPrintEveryRecordOnceWithTheirGroupSums) { CheckRandomLayouts(31031, 200, {}); }

TEST(TTableGroups, RandomLayoutsWithPageBreaksPrintEveryRecordOnce) {
  CheckRandomLayouts(38038, 400, {.pageBreaks = true});
}

TEST(TTableGroups, RandomLayoutsShowEachGroupItsOwnTotal) {
  CheckRandomLayouts(41041, 400, {.judgedTotals = true});
  // Judged totals are run alone and then together with page breaks, each on its own seed.
  CheckRandomLayouts(41042, 400, {.pageBreaks = true, .judgedTotals = true});
}

}  // namespace
}  // namespace zr
