// Exportable tables: columns from every detail cell, titles from the header
// cells, one row per record with a visible detail line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tables/TTable.h"
#include "tests/support/ContextoPrueba.h"
#include "tests/support/TablaPrueba.h"
#include "tests/support/ValueBuilders.h"

namespace zr {
namespace {

using tabla::Entry;
using tabla::Line;
using tabla::Loaded;
using tabla::Section;
using tabla::TextCell;
using tabla::With;
using test::A;
using test::H;

// Record i has TEXTO "t" + i, IMPORTE i * 10 and OCULTA true only for odd i; record 3, for
// example, is t3, 30, true.
Array Records(std::size_t n) {
  Array a;
  for (std::size_t i = 0; i < n; ++i) {
    a.Add(H({{"LINEAS.TEXTO", "t" + std::to_string(i)}, {"LINEAS.IMPORTE", static_cast<std::uint64_t>(i * 10)},
             {"LINEAS.OCULTA", i % 2 == 1}}));
  }
  return a;
}

// Hands the records to a test environment as the runtime's global detail records, with semantic
// data on, and asks the loaded table for its export.
Hash Export(const Value& entry, const Array& records) {
  prueba::Entorno e(prueba::H({{"lSemanticDataRuntime", true}, {"lRegistrosDetalleGlobalRuntime", true},
                               {"aRegistrosDetalleRuntime", Value(records)}}));
  return Loaded(entry)->GenerarDatosExportables(&e.Creado());
}

std::vector<std::string> Column(const Hash& table, const char* key) {
  std::vector<std::string> out;
  for (const Value& c : table.Get("aColumns").AsArray()) out.push_back(c.AsHash().Get(key).AsText());
  return out;
}

// A cName of blanks falls back to the table's id. The key list also fixes the order in which the
// exported hash gives its keys.
TEST(TTableExport, TwelveRecordAcceptanceTable) {
  const Hash t = Export(Entry("T1", 0, 0, 80, 30,
                              H({{"header", Section({Line({TextCell(80, "\"Texto\"")})})},
                                 {"detail", Section({Line({TextCell(80, "LINEAS.TEXTO")})})}}),
                              {{"cName", "  "}}),
                        Records(12));
  EXPECT_EQ(t.Get("cId"), Value("T1"));
  EXPECT_EQ(t.Get("cName"), Value("T1"));
  EXPECT_EQ(Value(t.Get("aColumns").AsArray()[0]),
            H({{"cId", "column_1"}, {"cTitle", "Texto"}, {"cField", "TEXTO"}, {"cFormula", "LINEAS.TEXTO"}, {"cType", "C"}}));
  ASSERT_EQ(t.Get("aRows").AsArray().Len(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(t.Get("aRows").AsArray()[i], A({"t" + std::to_string(i)}));
  EXPECT_EQ(t.Get("nRecordCount").Num(), 12);
  std::vector<std::string> keys;
  for (const auto& [k, v] : t) keys.push_back(k.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"cId", "cName", "aColumns", "aRows", "nRecordCount", "lHasGroupHeaders",
                                            "lHasGroupFooters", "lHasTotals"}));
}

// Header cells give titles by their flat position across every detail line. The second header
// cell, the bare 5, is not a quoted text, so its title falls back to the field IMPORTE. Column 3
// has no header cell and an expression formula, so it gets neither title nor field, while column 4
// keeps "Texto" as written.
TEST(TTableExport, TitlesByFlatHeaderPosition) {
  const Hash t = Export(
      Entry("T", 0, 0, 80, 30,
            H({{"header", Section({Line({TextCell(40, "\" Uno \""), TextCell(40, "5")})})},
               {"detail", Section({Line({TextCell(40, "LINEAS.TEXTO"), TextCell(40, "LINEAS.IMPORTE")}),
                                   Line({TextCell(40, "LINEAS.IMPORTE * 2"), TextCell(40, "lineas.Texto")})})}})),
      Records(1));
  EXPECT_EQ(Column(t, "cTitle"), (std::vector<std::string>{"Uno", "IMPORTE", "", "Texto"}))
      << "a non-text title falls back to the field";
  EXPECT_EQ(Column(t, "cField"), (std::vector<std::string>{"TEXTO", "IMPORTE", "", "Texto"}));
  EXPECT_EQ(Column(t, "cId"), (std::vector<std::string>{"column_1", "column_2", "column_3", "column_4"}));
  // Record 0 has IMPORTE 0, so both number columns hold 0, and the lower-case lineas.Texto still
  // reads t0.
  EXPECT_EQ(t.Get("aRows").AsArray()[0], A({"t0", 0, 0, "t0"}));
}

TEST(TTableExport, HiddenLinesAndColumnTypes) {
  const Hash t = Export(
      Entry("T", 0, 0, 80, 30,
            H({{"detail",
                Section({With(Line({TextCell(40, "LINEAS.TEXTO"), H({{"nWidth", 40}})}), {{"cSuppressCondition", "LINEAS.TEXTO == \"t2\""}}),
                         With(Line({TextCell(80, "LINEAS.IMPORTE")}), {{"cConditionFormula", "LINEAS.OCULTA"}})})}})),
      Records(4));
  // Record 0: second line hidden; record 1: both visible; record 2: first
  // suppressed, second hidden -> no row; record 3: both visible.
  EXPECT_EQ(Value(t.Get("aRows")), A({A({"t0", "", Value()}), A({"t1", "", 10}), A({"t3", "", 30})}));
  // nRecordCount counts the exported rows: 4 records go in and 3 rows come out.
  EXPECT_EQ(t.Get("nRecordCount").Num(), 3);
  // The width-only cell still makes a column and is typed C like the text cell; only the IMPORTE
  // column is N.
  EXPECT_EQ(Column(t, "cType"), (std::vector<std::string>{"C", "C", "N"}));
}

TEST(TTableExport, LayoutPlaysNoPart) {
  const Value sections = H({{"detail", Section({Line({TextCell(80, "LINEAS.TEXTO")}, 50)})}});
  const Hash hidden =
      Export(Entry("T", 0, 0, 80, 10, sections, {{"lVisible", false}, {"cPageBreakCondition", ".T."}}), Records(5));
  EXPECT_EQ(hidden.Get("aRows").AsArray().Len(), 5u);
  const Hash none = Export(Entry("T", 0, 0, 80, 10, sections), Array());
  EXPECT_EQ(none.Get("aColumns").AsArray().Len(), 1u);
  EXPECT_TRUE(none.Get("aRows").AsArray().Empty());
  // With no records the column is still listed, and it is typed U.
  EXPECT_EQ(Column(none, "cType"), std::vector<std::string>{"U"});
}

TEST(TTableExport, FieldNames) {
  const std::pair<Value, std::string> cases[] = {
      {Value("LINEAS.DESCRIPCION"), "DESCRIPCION"}, {Value(" LINEAS.IMPORTE "), "IMPORTE"},
      {Value("LINEAS.IMPORTE * 2"), ""},           {Value("CAMPO_1"), "CAMPO_1"},
      {Value("a.b.c"), "c"},                       {Value(""), ""},
      {Value("\"x\""), ""},                        {Value(5), ""},
  };
  // Only a plain or dotted name gives a field, namely the trimmed part after the last dot, so
  // a.b.c gives c. Expressions, quoted texts, empty text and non-texts give an empty field.
  for (const auto& [formula, field] : cases) EXPECT_EQ(TTableTestPeer::FieldName(formula), field) << test::Expr(formula);
}

}  // namespace
}  // namespace zr
