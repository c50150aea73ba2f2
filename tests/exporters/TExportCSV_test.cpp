/*
 * Checks the CSV exporter end to end: value texts, field quoting and date patterns through an
 * access class, then the bytes of written files compared with golden files. It also covers refusal
 * to overwrite, cancelling through the progress callback, a write the system refuses, bulk export
 * with file naming, table lookup in hashes and document objects, the lifecycle and the one-call
 * functions. Small builders (SourceWith, Table, Row, Rows, OneColumn) assemble report hashes with
 * tables of columns and rows. TempDir gives each check its own folder and removes it afterwards.
 * Exporters come from NewExporter, already through Create, and settings are public fields changed
 * between export calls.
 */
#include "exporters/TExportCSV.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/IrFixtures.h"

namespace zr {

// Reaches the exporter's internal formatting and naming routines.
class TExportCSVTestAccess {
 public:
  static std::string FormatValue(const TExportCSV& e, const Value& x) { return e.FormatValue(x); }
  static std::string EscapeField(const TExportCSV& e, std::string_view f) { return e.EscapeField(f); }
  // Static members are reached through the class, not through an exporter instance.
  static std::string ApplyDateFormat(std::string_view d, std::string_view t, std::string_view p) {
    return TExportCSV::ApplyDateFormat(d, t, p);
  }
  static std::string SafeFileName(const Value& v) { return TExportCSV::SafeFileName(v); }
  static std::string AvailableFileName(const std::string& p) {
    return TExportCSV::AvailableFileName(p);
  }
  // FindTable takes a non-const exporter, unlike the two formatting routines.
  static Value FindTable(TExportCSV& e, const Value& a, const Value& id) {
    return e.FindTable(a, id);
  }
};

namespace {

namespace fs = std::filesystem;
using Access = TExportCSVTestAccess;

// Expected texts written as UTF-8 bytes, independent of any conversion table.
constexpr std::string_view kShortTitleUtf8 = "Descripci\xC3\xB3n";
constexpr std::string_view kSpecialUtf8 = "Ni\xC3\xB1o \xC2\xBA \xC2\xAA \xE2\x82\xAC";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A fresh folder under the system's temporary folder, removed with its files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder. If it fails,
    // cPath stays empty, Dir() becomes "/", and the destructor removes nothing.
    std::string cTemplate = (fs::temp_directory_path() / "zr_csv_test_XXXXXX").string();
    if (mkdtemp(cTemplate.data())) cPath = cTemplate;
  }
  ~TempDir() {
    std::error_code e;
    // The error_code overload of remove_all keeps the destructor from throwing when cleanup fails.
    if (!cPath.empty()) fs::remove_all(cPath, e);
  }
  std::string Dir() const { return cPath + "/"; }
  std::string File(const std::string& cName) const { return Dir() + cName; }
  // Names of the folder's entries, sorted: shows leftovers such as temporary files.
  std::vector<std::string> Names() const {
    std::vector<std::string> aNames;
    for (const auto& e : fs::directory_iterator(cPath)) aNames.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared
    // with expected lists.
    std::sort(aNames.begin(), aNames.end());
    return aNames;
  }

 private:
  std::string cPath;
};

std::shared_ptr<TExportCSV> NewExporter() {
  // Create is called before any use. The lifecycle check shows it sets the defaults, such as the
  // ";" separator and the WINDOWS-1252 input encoding.
  auto e = TExportCSV::New();
  e->Create();
  return e;
}

std::size_t CountOccurrences(std::string_view cHay, std::string_view cPart) {
  std::size_t n = 0;
  // The search resumes after each match, so overlapping matches are counted once: "aa" occurs once
  // in "aaa".
  for (std::size_t p = cHay.find(cPart); p != std::string_view::npos; p = cHay.find(cPart, p + cPart.size()))
    ++n;
  return n;
}

// The tables go under cKey. Passing "tablasDatos" exercises the alternate key that GetTables
// accepts when "aDataTables" is not an array.
Hash SourceWith(std::initializer_list<Hash> aTables, const char* cKey = "aDataTables") {
  Array a;
  for (const Hash& h : aTables) a.Add(Value(h));
  Hash hIr;
  hIr.Set(cKey, Value(a));
  return hIr;
}

Hash Table(const std::string& cId, const std::string& cName, Array aColumns, Array aRows) {
  Hash h;
  h.Set("cId", Value(cId));
  // cName is left out when empty, so those tables have no name key at all.
  if (!cName.empty()) h.Set("cName", Value(cName));
  h.Set("aColumns", Value(aColumns));
  h.Set("aRows", Value(aRows));
  return h;
}

Array Row(std::initializer_list<Value> aValues) {
  Array a;
  for (const Value& v : aValues) a.Add(v);
  return a;
}

Array Rows(std::initializer_list<Array> aList) {
  Array a;
  for (const Array& r : aList) a.Add(Value(r));
  return a;
}

// Builds a single column whose header is cTitle. The title is the first COLUMN argument, as the
// header checks show.
Array OneColumn(const std::string& cTitle = "A") {
  Array a;
  a.Add(Value(COLUMN(cTitle, "a", "C")));
  return a;
}

// A stand-in for the output document: answers only GetDataTables.
class FakeDocument : public Object {
 public:
  explicit FakeDocument(Array a) : aTables(std::move(a)) {}
  std::string_view ClassName() const override { return "FakeDocument"; }
  // Only GetDataTables is answered, which is enough for the exporter to take its tables from an
  // object source.
  bool RespondsTo(std::string_view op) const override { return op == "GetDataTables"; }
  Value Send(std::string_view op, std::span<const Value>) override {
    return op == "GetDataTables" ? Value(aTables) : Value();
  }
  Array aTables;
};

class Mute : public Object {
 public:
  // Mute answers no message, so it stands for an object source that has no tables.
  std::string_view ClassName() const override { return "Mute"; }
};

// ------------------------------------------------------------------ value texts

TEST(TExportCSVFormat, ValuesWithDefaultSettings) {
  auto e = NewExporter();
  Array aList = Row({Value(1), Value("a")});
  Hash hMap;
  hMap.Set("k", Value(1));
  // Default forms: a decimal comma, SI and NO for booleans, DD/MM/YYYY dates, and blanks for an
  // empty date. A number keeps its declared decimals, so 5.0 with 1 gives "5,0". Halves round away
  // from zero, so 12.755 to two places gives "12,76" and -0.125 gives "-0,13". Arrays and hashes
  // are written in their expression form.
  struct Case {
    Value x;
    std::string cExpected;
  } kCases[] = {
      {Value("ART001"), "ART001"},
      {Value(10), "10"},
      {Value::Num(2.5, 1), "2,5"},
      {Value::Num(5.0, 1), "5,0"},
      {Value(Number::Divide({1, 0}, {10, 0})), "0,10"},
      {Value::Num(12.755, 2), "12,76"},   // halves away from zero
      {Value::Num(-0.125, 2), "-0,13"},
      {Value::Num(1234567.5, 1), "1234567,5"},
      {Value::Num(1e12, 0), "1000000000000"},
      {Value(true), "SI"},
      {Value(false), "NO"},
      {Value(), ""},
      {Value(""), ""},
      {Value(TestIrDate()), "04/08/2026"},
      {Value(Date{}), "  /  /    "},
      {Value(TestIrTimestamp()), "04/08/2026 15:30:45"},
      {Value(Timestamp{TestIrDate().julian, 0}), "04/08/2026 00:00:00"},
      // The empty date keeps its blanks and the time of day its digits.
      {Value(Timestamp{}), "  /  /     00:00:00"},
      {Value(Timestamp{0, (1 * 60 + 2) * 60000 + 3000}), "  /  /     01:02:03"},
      {Value(aList), "{1, \"a\"}"},
      {Value(hMap), "{\"k\"=>1}"},
      {Value(Hash()), "{=>}"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Access::FormatValue(*e, c.x), c.cExpected) << ExpressionText(c.x);
}

// Numbers are written through a shortcut when no rounding is needed; it must
// agree with the trimmed text form everywhere.
TEST(TExportCSVFormat, NumbersAgreeWithTheTrimmedTextForm) {
  auto e = NewExporter();
  // A fixed seed makes any failing number repeat on every run.
  std::mt19937_64 rng(20260804);
  std::vector<Number> aNumbers = {{0.0, 2},   {-0.0, 1},  {0.125, 2},  {2.675, 2}, {-2.5, 0},
                                  {1e15, 1},  {9.995, 2}, {-0.004, 2}, {1e-7, 3},  {123456789012345.6, 1},
                                  {0.1, 20},  {5e-324, 0}};
  for (int k = 0; k < 100000; ++k) {
    // The scale is 10 raised to -4 through 9 and the base lies in -1000 to 1000 with three
    // decimals. Each value is also pushed rounded to cents with 0 to 3 decimals, which covers the
    // shortcut path.
    const double nScale = std::pow(10.0, static_cast<int>(rng() % 14) - 4);
    const double v = (static_cast<double>(rng() % 2000001) - 1000000.0) / 1000.0 * nScale;
    aNumbers.push_back({v, static_cast<int>(rng() % 8)});
    aNumbers.push_back({std::round(v * 100.0) / 100.0, static_cast<int>(rng() % 4)});
  }
  for (const Number& n : aNumbers) {
    std::string cExpected = NumberTextTrim(n);
    // The exporter's default decimal symbol is ",", so the reference text only needs its point
    // swapped.
    std::replace(cExpected.begin(), cExpected.end(), '.', ',');
    ASSERT_EQ(Access::FormatValue(*e, Value(n)), cExpected) << n.value << " " << n.decimals;
  }
}

TEST(TExportCSVFormat, SettingsChangeTheForms) {
  auto e = NewExporter();
  e->cDecimalSymbol = ".";
  e->cTrueValue = "true";
  e->cFalseValue = "";
  e->cDateFormat = "YYYY-MM-DD";
  e->cDateTimeFormat = "YYYY-MM-DD HH:mm";
  EXPECT_EQ(Access::FormatValue(*e, Value::Num(2.5, 1)), "2.5");
  EXPECT_EQ(Access::FormatValue(*e, Value(true)), "true");
  EXPECT_EQ(Access::FormatValue(*e, Value(false)), "");
  EXPECT_EQ(Access::FormatValue(*e, Value(TestIrDate())), "2026-08-04");
  EXPECT_EQ(Access::FormatValue(*e, Value(TestIrTimestamp())), "2026-08-04 15:30");
  // With an empty decimal symbol the separator simply disappears, so 2.5 with one decimal gives
  // "25".
  e->cDecimalSymbol = "";
  EXPECT_EQ(Access::FormatValue(*e, Value::Num(2.5, 1)), "25");
}

TEST(TExportCSVFormat, DatePatterns) {
  // The pattern is split at its first blank: tokens before it take the date and tokens after it
  // take the time. That is why MM means the month before the blank and the minutes after it. With
  // no blank, HH and SS stay literal. Tokens are case-sensitive. A date with no time part fills
  // the time with zeros. A blank followed by nothing drops the time part and the blank itself.
  // Digits that are too short leave date fields empty and time fields as zeros.
  struct Case {
    const char* cDate;
    const char* cTime;
    const char* cPattern;
    const char* cExpected;
  } kCases[] = {
      {"20260804", "", "DD/MM/YYYY", "04/08/2026"},
      {"20260804", "", "YYYY", "2026"},                              // no DD: only the year
      {"20260804", "", "DD/MM/YYYY HH:MM:SS", "04/08/2026 00:00:00"},  // a date's time is zeros
      {"20260804", "153045", "YYYY-MM-DD HH:mm:SS", "2026-08-04 15:30:45"},
      {"20260804", "153045", "MM/DD/YYYY hh:MM", "08/04/2026 hh:30"},  // tokens are case-sensitive
      {"20260804", "153045", "dd/mm/yyyy", "dd/mm/yyyy"},
      {"20260804", "153045", "YYYYMMDDHHMMSS", "20260804HH08SS"},      // no blank: all date part
      {"20260804", "153045", "DD/MM/YYYY ", "04/08/2026"},             // empty time part
      {"20260804", "153045", "DD/MM/YYYY HH:MM extra", "04/08/2026 15:30 extra"},
      {"        ", "", "DD/MM/YYYY", "  /  /    "},
      {"2026", "15", "DD.MM.YYYY HH:MM", ".. 00:00"},                 // short digits
      {"20260804", "", "", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Access::ApplyDateFormat(c.cDate, c.cTime, c.cPattern), c.cExpected) << c.cPattern;
}

TEST(TExportCSVFormat, EscapeField) {
  // A field is quoted when it holds the separator, a quote, a CR or an LF, or when it starts or
  // ends with a blank or a tab. Quotes inside are doubled. An inner blank alone does not force
  // quoting. An empty separator never matches. lAlwaysQuote quotes every field, even an empty one.
  struct Case {
    std::string cField;
    bool lAlwaysQuote;
    std::string cSeparator;
    std::string cExpected;
  } kCases[] = {
      {"Art; especial", false, ";", "\"Art; especial\""},
      {"Producto \"Especial\"", false, ";", "\"Producto \"\"Especial\"\"\""},
      {"Linea 1\r\nLinea 2", false, ";", "\"Linea 1\r\nLinea 2\""},
      {"solo\r", false, ";", "\"solo\r\""},
      {"solo\n", false, ";", "\"solo\n\""},
      {"  conserva  ", false, ";", "\"  conserva  \""},
      {"\tx", false, ";", "\"\tx\""},
      {"x\t", false, ";", "\"x\t\""},
      {"a b", false, ";", "a b"},
      {"a,b", false, ";", "a,b"},
      {"a,b", false, ",", "\"a,b\""},
      {"a||b", false, "||", "\"a||b\""},
      {"abc", false, "", "abc"},
      {"", false, ";", ""},
      {"", true, ";", "\"\""},
      {"x", true, ";", "\"x\""},
      {"\"", false, ";", "\"\"\"\""},
  };
  auto e = NewExporter();
  for (const Case& c : kCases) {
    e->lAlwaysQuote = c.lAlwaysQuote;
    e->cSeparator = c.cSeparator;
    EXPECT_EQ(Access::EscapeField(*e, c.cField), c.cExpected) << c.cField;
  }
}

// ------------------------------------------------------------------ file bytes

Hash ThreeRowTable(const char* cEncoding, bool lUtf8Texts) {
  Array aColumns;
  aColumns.Add(Value(COLUMN(lUtf8Texts ? "C\xC3\xB3" "digo" : "C\xF3" "digo", "codigo", "C")));
  aColumns.Add(Value(COLUMN("Importe", "importe", "N")));
  aColumns.Add(Value(COLUMN("Nota", "nota", "C")));
  const char* cNino = lUtf8Texts ? "Ni\xC3\xB1o" : "Ni\xF1o";
  const char* cEuro = lUtf8Texts ? "\xE2\x82\xAC 5" : "\x80 5";
  Hash h = Table("t", "Tres", aColumns,
                 Rows({Row({Value("A1"), Value::Num(1.5, 2), Value(cNino)}),
                       Row({Value("A2"), Value(-3), Value("x;y")}),
                       Row({Value("A3"), Value(), Value(cEuro)})}));
  if (cEncoding) h.Set("cEncoding", Value(cEncoding));
  return h;
}

// Rows end in CRLF. 1.5 with two decimals prints as "1,50", a nil cell is empty, and "x;y" is
// quoted because it contains the separator.
constexpr std::string_view kThreeRowBytes =
    "C\xC3\xB3" "digo;Importe;Nota\r\n"
    "A1;1,50;Ni\xC3\xB1o\r\n"
    "A2;-3;\"x;y\"\r\n"
    "A3;;\xE2\x82\xAC 5\r\n";

TEST(TExportCSVFile, GoldenBytesOfAThreeRowTable) {
  struct Case {
    const char* cEncoding;  // nullptr: no "cEncoding" key
    bool lUtf8Texts;
    bool lBom;
  } kCases[] = {
      {nullptr, false, false},       {nullptr, false, true},      {"WINDOWS-1252", false, false},
      {"ISO-8859-1", false, false},  {"UTF-8", true, false},      {" utf-8 ", true, true},
      {"UTF8", true, false},         {"\tutf8", true, false},
  };
  TempDir dir;
  auto e = NewExporter();
  // lOverwrite lets every case rewrite the same tres.csv.
  e->lOverwrite = true;
  for (const Case& c : kCases) {
    e->lUtf8Bom = c.lBom;
    const std::string cFile = dir.File("tres.csv");
    ASSERT_TRUE(e->ExportTable(Value(SourceWith({ThreeRowTable(c.cEncoding, c.lUtf8Texts)})), "t", cFile))
        << e->GetLastError();
    std::string cExpected = (c.lBom ? std::string(kBom) : std::string()) + std::string(kThreeRowBytes);
    EXPECT_EQ(ReadFile(cFile), cExpected) << (c.cEncoding ? c.cEncoding : "(none)");
  }
}

// Files whose cells were checked once with a strict CSV reader (delimiter ";"
// or ","); see tests/data/exporters/check_cells.py.
TEST(TExportCSVFile, MatchesCheckedGoldenFiles) {
  TempDir dir;
  auto e = NewExporter();
  const std::string cData = std::string(ZR_TEST_DATA_DIR) + "/exporters/";

  ASSERT_TRUE(e->ExportTable(Value(TESTIR()), "detail", dir.File("detalle.csv")));
  EXPECT_EQ(ReadFile(dir.File("detalle.csv")), ReadFile(cData + "detalle.csv"));

  e->lUtf8Bom = true;
  ASSERT_TRUE(e->ExportTable(Value(TESTIR()), "summary", dir.File("resumen_bom.csv")));
  EXPECT_EQ(ReadFile(dir.File("resumen_bom.csv")), ReadFile(cData + "resumen_bom.csv"));

  // Init is called before the large export, which is compared with its own golden file.
  e->Init();
  ASSERT_TRUE(e->ExportTable(Value(LARGEIR(25)), "large", dir.File("large_25.csv")));
  EXPECT_EQ(ReadFile(dir.File("large_25.csv")), ReadFile(cData + "large_25.csv"));

  // One file changes every setting at once: quote everything, comma separator, point decimals,
  // ISO-style dates and true/false words.
  e->lAlwaysQuote = true;
  e->cSeparator = ",";
  e->cDecimalSymbol = ".";
  e->cDateFormat = "YYYY-MM-DD";
  e->cDateTimeFormat = "YYYY-MM-DD HH:mm:SS";
  e->cTrueValue = "true";
  e->cFalseValue = "false";
  ASSERT_TRUE(e->ExportTable(Value(TESTIR()), "detail", dir.File("detalle_comillas.csv")));
  EXPECT_EQ(ReadFile(dir.File("detalle_comillas.csv")), ReadFile(cData + "detalle_comillas.csv"));
  // Guards against a missing golden file, since two empty reads would compare equal.
  EXPECT_FALSE(ReadFile(cData + "detalle_comillas.csv").empty());
}

// A row that is not an array writes empty cells, and a short row is padded with empty cells. A row
// longer than the columns is cut at the column count, and an empty row writes only separators.
TEST(TExportCSVFile, RowShapes) {
  Array aColumns;
  for (const char* c : {"a", "b", "c"}) aColumns.Add(Value(COLUMN(c, c, "C")));
  Array aRows;
  aRows.Add(Value("no array"));
  aRows.Add(Value(Row({Value("x")})));
  aRows.Add(Value(Row({Value("1"), Value("2"), Value("3"), Value("4")})));
  aRows.Add(Value(Array()));
  TempDir dir;
  auto e = NewExporter();
  ASSERT_TRUE(e->ExportTable(Value(SourceWith({Table("t", "", aColumns, aRows)})), "t", dir.File("f.csv")));
  EXPECT_EQ(ReadFile(dir.File("f.csv")), "a;b;c\r\n;;\r\nx;;\r\n1;2;3\r\n;;\r\n");
}

// A title containing ";" is quoted. A column with only cField uses the field as its title. An
// explicit empty title stays empty even when a field is present. An empty hash or a non-hash
// column gives an empty title, and a numeric title is formatted like a value. The empty id finds
// the only table.
TEST(TExportCSVFile, HeaderTitles) {
  Array aColumns;
  Hash hFieldOnly;
  hFieldOnly.Set("cField", Value("campo"));
  Hash hEmptyTitle;
  hEmptyTitle.Set("cTitle", Value(""));
  hEmptyTitle.Set("cField", Value("oculto"));
  Hash hNumberTitle;
  hNumberTitle.Set("cTitle", Value::Num(2.5, 1));
  aColumns.Add(Value(COLUMN("T;1", "f", "C")));
  aColumns.Add(Value(hFieldOnly));
  aColumns.Add(Value(hEmptyTitle));
  aColumns.Add(Value(Hash()));
  aColumns.Add(Value("no hash"));
  aColumns.Add(Value(hNumberTitle));
  TempDir dir;
  auto e = NewExporter();
  ASSERT_TRUE(e->ExportTable(Value(SourceWith({Table("t", "", aColumns, Array())})), "", dir.File("h.csv")));
  EXPECT_EQ(ReadFile(dir.File("h.csv")), "\"T;1\";campo;;;;2,5\r\n");
  // With headers off and no rows the file is empty, and lOverwrite is needed because h.csv already
  // exists.
  e->lIncludeHeaders = false;
  e->lOverwrite = true;
  ASSERT_TRUE(e->ExportTable(Value(SourceWith({Table("t", "", aColumns, Array())})), "", dir.File("h.csv")));
  EXPECT_EQ(ReadFile(dir.File("h.csv")), "");
}

// ------------------------------------------------------------------ acceptance checks 1 to 24

TEST(TExportCSVAcceptance, ChecksOneToTwentyFour) {
  TempDir out;
  const std::string cDetalle = out.File("detalle.csv");
  const std::string cBom = out.File("bom.csv");
  const std::string cLarge = out.File("large.csv");
  Value ir(TESTIR());
  auto e = NewExporter();
  // Each failure message carries the number of the acceptance check it belongs to.
  e->lOverwrite = true;

  EXPECT_TRUE(e->ExportTable(ir, "detail", cDetalle)) << "1 " << e->GetLastError();
  std::string cContent = ReadFile(cDetalle);
  EXPECT_NE(cContent.substr(0, 3), kBom) << "2";
  EXPECT_TRUE(TextContains(kShortTitleUtf8, cContent)) << "3";
  EXPECT_TRUE(TextContains(kSpecialUtf8, cContent)) << "4";
  EXPECT_TRUE(TextContains("ART001;10;2,5", cContent)) << "5";
  EXPECT_TRUE(TextContains("\"Art; especial\"", cContent)) << "6";
  EXPECT_TRUE(TextContains("\"Producto \"\"Especial\"\"\"", cContent)) << "7";
  EXPECT_TRUE(TextContains("\"Linea 1\r\nLinea 2\"", cContent)) << "8";
  EXPECT_TRUE(TextContains("\"  conserva  \"", cContent)) << "9";
  EXPECT_TRUE(TextContains("04/08/2026", cContent)) << "10";
  EXPECT_TRUE(TextContains("04/08/2026 15:30:45", cContent)) << "11";
  EXPECT_TRUE(TextContains(";SI;NO;", cContent)) << "12";
  EXPECT_TRUE(TextContains(";NO;;", cContent)) << "13";
  EXPECT_TRUE(TextContains("\r\n", cContent)) << "14";
  // The detail table has five rows whose code begins with "ART00".
  EXPECT_EQ(CountOccurrences(cContent, "ART00"), 5u) << "15";

  e->lUtf8Bom = true;
  EXPECT_TRUE(e->ExportTable(ir, "summary", cBom)) << "16 " << e->GetLastError();
  EXPECT_EQ(ReadFile(cBom).substr(0, 3), kBom) << "17";

  e->lUtf8Bom = false;
  e->lOverwrite = false;
  // Check 18 runs with overwriting turned off, so the existing detail file is refused.
  EXPECT_FALSE(e->ExportTable(ir, "detail", cDetalle)) << "18";
  EXPECT_EQ(e->GetLastError(), "El archivo CSV ya existe y no se ha autorizado su sustitucion.");
  // Bulk export names each file prefix_SafeName.csv in the given folder.
  EXPECT_TRUE(e->ExportAllTables(ir, Value(out.Dir()), "informe")) << "19 " << e->GetLastError();
  EXPECT_TRUE(FileExists(out.File("informe_Detalle_de_ventas.csv"))) << "20";
  EXPECT_TRUE(FileExists(out.File("informe_Resumen_IVA.csv"))) << "20";
  EXPECT_FALSE(e->ExportAllTables(Value(SourceWith({})), Value(out.Dir()), "vacio")) << "21";
  EXPECT_EQ(e->GetLastError(), "El informe no contiene tablas exportables.");

  e->lOverwrite = true;
  std::int64_t nLastRow = 0;
  // The callback receives the row number, the row count, the table number and the table count. The
  // sum of the last two is 2 for a single table, so this callback always returns true and lets the
  // export run.
  e->SetProgressCallback(Value::Fn([&](std::span<const Value> a) {
    nLastRow = static_cast<std::int64_t>(a[0].Num());
    return Value(a[2].Num() + a[3].Num() >= 2);
  }));
  EXPECT_TRUE(e->ExportTable(Value(LARGEIR(20000)), "large", cLarge)) << "22 " << e->GetLastError();
  EXPECT_EQ(nLastRow, 20000) << "23";
  EXPECT_GT(fs::file_size(cLarge), 200000u) << "24";
  // The header line plus 20000 rows gives 20001 CRLFs, so no large-table cell contains a line
  // break.
  EXPECT_EQ(CountOccurrences(ReadFile(cLarge), "\r\n"), 20001u);
  EXPECT_TRUE(TextContains("\r\n20000;Registro 20000;2000,00\r\n", ReadFile(cLarge)));
}

// ------------------------------------------------------------------ overwrite, cancel, failures

TEST(TExportCSVFile, OverwriteRefusalKeepsTheFile) {
  TempDir dir;
  const std::string cFile = dir.File("x.csv");
  constexpr char kOld[] = "old\xFF\x00" "bytes\r\n";
  // Subtracting one from sizeof drops only the literal's terminator and keeps the embedded NUL,
  // which a char-pointer constructor would stop at.
  const std::string cOld(kOld, sizeof kOld - 1);
  ASSERT_TRUE(WriteFile(cFile, cOld));
  auto e = NewExporter();
  EXPECT_FALSE(e->ExportTable(Value(TESTIR()), "detail", cFile));
  EXPECT_EQ(ReadFile(cFile), cOld);
  EXPECT_TRUE(e->GetOutputFiles().Empty());
  // The refused file keeps every byte, and no other entry appears in the folder.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.csv"});
}

TEST(TExportCSVFile, CancelAfterRowThreeLeavesNoFile) {
  TempDir dir;
  auto e = NewExporter();
  std::vector<std::int64_t> aCalls;
  e->SetProgressCallback(Value::Fn([&](std::span<const Value> a) {
    aCalls.push_back(static_cast<std::int64_t>(a[0].Num()));
    EXPECT_EQ(a[1].Num(), 5);
    EXPECT_EQ(a[2].Num(), 1);
    EXPECT_EQ(a[3].Num(), 1);
    // Returning false at row 3 cancels; returning nil at rows 1 and 2 lets the export continue.
    return a[0].Num() == 3 ? Value(false) : Value();
  }));
  EXPECT_FALSE(e->ExportTable(Value(TESTIR()), "detail", dir.File("c.csv")));
  EXPECT_TRUE(e->WasCanceled());
  EXPECT_EQ(e->GetLastError(), "Exportacion CSV cancelada.");
  EXPECT_TRUE(e->GetOutputFiles().Empty());
  EXPECT_EQ(aCalls, (std::vector<std::int64_t>{1, 2, 3}));
  // A cancelled export leaves no file behind, neither the target nor a partial one.
  EXPECT_TRUE(dir.Names().empty());

  // With overwriting allowed, a cancelled export keeps the file it would replace.
  ASSERT_TRUE(WriteFile(dir.File("c.csv"), "previous"));
  e->lOverwrite = true;
  EXPECT_FALSE(e->ExportTable(Value(TESTIR()), "detail", dir.File("c.csv")));
  EXPECT_EQ(ReadFile(dir.File("c.csv")), "previous");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.csv"});

  // The next export starts clean, and only an exact false cancels.
  e->SetProgressCallback(Value::Fn([](std::span<const Value>) { return Value(0); }));
  // The numeric 0 does not cancel, only an exact false does. WasCanceled and the last error are
  // reset at the start of each export.
  EXPECT_TRUE(e->ExportTable(Value(TESTIR()), "detail", dir.File("c.csv")));
  EXPECT_FALSE(e->WasCanceled());
  EXPECT_EQ(e->GetLastError(), "");
}

// A write the system refuses (here a file-size limit of the process) fails
// the table with the write message, after the rows written so far; the file
// it would have replaced stays and no temporary file is left behind.
TEST(TExportCSVFile, RefusedWriteKeepsThePreviousFile) {
  TempDir dir;
  const std::string cFile = dir.File("w.csv");
  ASSERT_TRUE(WriteFile(cFile, "previous"));
  auto e = NewExporter();
  e->lOverwrite = true;
  std::int64_t nLastRow = 0;
  e->SetProgressCallback(Value::Fn([&](std::span<const Value> a) {
    nLastRow = static_cast<std::int64_t>(a[0].Num());
    return Value(true);
  }));
  Value ir(LARGEIR(20000));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // The soft file-size limit is lowered to 100000 bytes, below the size the large table reaches,
  // so a write must fail partway through.
  small.rlim_cur = 100000;
  // Ignoring SIGXFSZ turns the over-limit write into a failed write call, instead of the signal's
  // default end of the process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool lOk = e->ExportTable(ir, "large", cFile);
  // Both the limit and the handler are restored straight after the call, so the assertions and
  // later checks run without them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(lOk);
  EXPECT_EQ(e->GetLastError(), "Error al escribir el archivo CSV.");
  EXPECT_FALSE(e->WasCanceled());
  EXPECT_TRUE(e->GetOutputFiles().Empty());
  EXPECT_GT(nLastRow, 0);
  EXPECT_LT(nLastRow, 20000);  // the rows stop at the first refused write
  EXPECT_EQ(ReadFile(cFile), "previous");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"w.csv"});
}

TEST(TExportCSVFile, ExportTableFailures) {
  TempDir dir;
  Hash hNoColumns = Table("nc", "", Array(), Rows({Row({Value(1)})}));
  Value two(TESTIR());
  Value noColumns(SourceWith({hNoColumns}));
  struct Case {
    Value xSource;
    Value cId;
    Value cFile;
    std::string cMessage;
  } kCases[] = {
      {two, "missing", dir.File("a.csv"), "No existe una tabla exportable con el identificador indicado."},
      {two, "", dir.File("a.csv"), "No existe una tabla exportable con el identificador indicado."},
      {Value(42), "", dir.File("a.csv"), "No existe una tabla exportable con el identificador indicado."},
      {two, "detail", Value(), "No se ha indicado el archivo CSV."},
      {two, "detail", "  ", "No se ha indicado el archivo CSV."},
      {two, "detail", Value(7), "No se ha indicado el archivo CSV."},
      {noColumns, "nc", dir.File("a.csv"), "La tabla no contiene columnas exportables."},
      {two, "detail", dir.File("no/such/a.csv"),
       "No se ha podido crear el archivo CSV: " + dir.File("no/such/a.csv")},
  };
  auto e = NewExporter();
  // lIncludeTotals is set, and the messages that follow still name the first problem found.
  e->lIncludeTotals = true;
  for (const Case& c : kCases) {
    EXPECT_FALSE(e->ExportTable(c.xSource, c.cId, c.cFile));
    EXPECT_EQ(e->GetLastError(), c.cMessage);
    EXPECT_TRUE(e->GetOutputFiles().Empty());
  }
  // None of the failures leaves anything in the folder.
  EXPECT_TRUE(dir.Names().empty());
  // A directory in the file's place cannot be replaced.
  fs::create_directory(dir.File("d.csv"));
  // Even with overwriting allowed, a folder at the target path ends in the create message and
  // stays in place.
  e->lOverwrite = true;
  EXPECT_FALSE(e->ExportTable(two, "detail", dir.File("d.csv")));
  EXPECT_EQ(e->GetLastError(), "No se ha podido crear el archivo CSV: " + dir.File("d.csv"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"d.csv"});
}

TEST(TExportCSVFile, GroupNoticeOncePerTable) {
  TempDir dir;
  auto e = NewExporter();
  ASSERT_TRUE(e->ExportAllTables(Value(TESTIR()), Value(dir.Dir()), "p"));
  EXPECT_TRUE(e->GetAvisos().Empty());
  e->lIncludeGroupHeaders = true;
  e->lIncludeGroupFooters = true;
  e->lOverwrite = true;
  ASSERT_TRUE(e->ExportAllTables(Value(TESTIR()), Value(dir.Dir()), "p"));
  // The group options add one notice per exported table, two here, and do not change what is
  // written.
  ASSERT_EQ(e->GetAvisos().Len(), 2u);
  EXPECT_EQ(e->GetAvisos()[0].AsText(),
            "Las cabeceras y pies de grupo y los totales no se incluyen porque el IR no dispone "
            "todavia de una estructura semantica fiable para ellos.");
  // The files are the same as without the request.
  e->lIncludeGroupHeaders = e->lIncludeGroupFooters = false;
  ASSERT_TRUE(e->ExportTable(Value(TESTIR()), "detail", dir.File("plain.csv")));
  EXPECT_EQ(ReadFile(dir.File("plain.csv")), ReadFile(dir.File("p_Detalle_de_ventas.csv")));
}

// ------------------------------------------------------------------ bulk export and names

TEST(TExportCSVAll, NamesSuffixesAndProgress) {
  TempDir dir;
  auto e = NewExporter();
  std::vector<std::string> aCalls;
  e->SetProgressCallback(Value::Fn([&](std::span<const Value> a) {
    std::string c;
    for (const Value& v : a) c += WholeNumberText(v.Num()) + " ";
    aCalls.push_back(c);
    return Value(true);
  }));
  // The folder is passed without its trailing slash and the prefix as nil, which gives the default
  // prefix "informe". The calls show five rows of table 1 of 2, then one row of table 2 of 2.
  ASSERT_TRUE(e->ExportAllTables(Value(TESTIR()), Value(dir.Dir().substr(0, dir.Dir().size() - 1)), Value()));
  EXPECT_EQ(aCalls, (std::vector<std::string>{"1 5 1 2 ", "2 5 1 2 ", "3 5 1 2 ", "4 5 1 2 ",
                                              "5 5 1 2 ", "1 1 2 2 "}));
  ASSERT_EQ(e->GetOutputFiles().Len(), 2u);
  EXPECT_EQ(e->GetOutputFiles()[0].AsText(), dir.File("informe_Detalle_de_ventas.csv"));
  EXPECT_EQ(e->GetOutputFiles()[1].AsText(), dir.File("informe_Resumen_IVA.csv"));
  // Without overwriting, reruns take the next free suffix.
  for (const char* cSuffix : {"_2", "_3"}) {
    ASSERT_TRUE(e->ExportAllTables(Value(TESTIR()), Value(dir.Dir()), "informe"));
    EXPECT_EQ(e->GetOutputFiles()[0].AsText(), dir.File(std::string("informe_Detalle_de_ventas") + cSuffix + ".csv"));
  }
  EXPECT_EQ(dir.Names().size(), 6u);
  // With overwriting, the first names are written again.
  e->lOverwrite = true;
  ASSERT_TRUE(e->ExportAllTables(Value(TESTIR()), Value(dir.Dir()), "informe"));
  EXPECT_EQ(e->GetOutputFiles()[1].AsText(), dir.File("informe_Resumen_IVA.csv"));
  EXPECT_EQ(dir.Names().size(), 6u);
}

TEST(TExportCSVAll, CoincidingSafeNamesGetTheirOwnFiles) {
  TempDir dir;
  auto one = [](const char* cName, const char* cCell) {
    return Table(cName, cName, OneColumn(), Rows({Row({Value(cCell)})}));
  };
  // Both "Datos" tables, and "A/B" with "A:B", reduce to the same safe names. Within one export a
  // name already used takes a suffix even when overwriting. The second pass shares the folder, so
  // its names start at _3.
  Value src(SourceWith({one("Datos", "1"), one("Datos", "2"), one("A/B", "3"), one("A:B", "4")}));
  for (bool lOverwrite : {true, false}) {
    auto e = NewExporter();
    e->lOverwrite = lOverwrite;
    ASSERT_TRUE(e->ExportAllTables(src, Value(dir.Dir()), "r"));
    std::vector<std::string> aFiles;
    for (const Value& v : e->GetOutputFiles()) aFiles.push_back(PathFileName(v.AsText()));
    if (lOverwrite) {
      EXPECT_EQ(aFiles, (std::vector<std::string>{"r_Datos.csv", "r_Datos_2.csv", "r_A_B.csv", "r_A_B_2.csv"}));
      EXPECT_EQ(ReadFile(dir.File("r_Datos_2.csv")), "A\r\n2\r\n");
      EXPECT_EQ(ReadFile(dir.File("r_A_B_2.csv")), "A\r\n4\r\n");
    } else {
      EXPECT_EQ(aFiles, (std::vector<std::string>{"r_Datos_3.csv", "r_Datos_4.csv", "r_A_B_3.csv", "r_A_B_4.csv"}));
    }
  }
}

TEST(TExportCSVAll, Failures) {
  TempDir dir;
  auto e = NewExporter();
  ASSERT_TRUE(WriteFile(dir.File("f"), "x"));  // a file, not a folder
  // No destination, an empty text, a number, a missing folder and a plain file all fail with the
  // same folder message.
  for (const Value& cDir : {Value(), Value(""), Value(3), Value(dir.File("missing")), Value(dir.File("f"))}) {
    EXPECT_FALSE(e->ExportAllTables(Value(TESTIR()), cDir, "p"));
    EXPECT_EQ(e->GetLastError(), "El directorio de destino no existe.");
  }
  for (const Value& src : {Value(), Value(Hash()), Value(SourceWith({})), Value(std::make_shared<Mute>())}) {
    EXPECT_FALSE(e->ExportAllTables(src, Value(dir.Dir()), "p"));
    EXPECT_EQ(e->GetLastError(), "El informe no contiene tablas exportables.");
  }
  // A failing table stops the export; the files before it stay listed.
  Value src(SourceWith({Table("a", "A", OneColumn(), Array()), Table("b", "B", Array(), Array()),
                        Table("c", "C", OneColumn(), Array())}));
  EXPECT_FALSE(e->ExportAllTables(src, Value(dir.Dir()), "p"));
  EXPECT_EQ(e->GetLastError(), "La tabla no contiene columnas exportables.");
  ASSERT_EQ(e->GetOutputFiles().Len(), 1u);
  EXPECT_EQ(e->GetOutputFiles()[0].AsText(), dir.File("p_A.csv"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f", "p_A.csv"}));
}

TEST(TExportCSVNames, SafeFileName) {
  struct Case {
    Value cName;
    const char* cExpected;
  } kCases[] = {
      {"Detalle de ventas", "Detalle_de_ventas"},
      {"Resumen IVA", "Resumen_IVA"},
      {"  a   b  ", "a_b"},
      {"   ", "tabla"},
      {"", "tabla"},
      {Value(), "tabla"},
      {Value(5), "tabla"},
      {"<>:/\\|?*\"", "_________"},
      {"a\x01" "b\x1F" "c", "a_b_c"},
      {"\tx", "x"},
      {"x\t", "x_"},
      {"..", ".."},
      {"Ni\xC3\xB1o", "Ni\xC3\xB1o"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Access::SafeFileName(c.cName), c.cExpected) << ExpressionText(c.cName);
}

TEST(TExportCSVNames, AvailableFileName) {
  TempDir dir;
  // A free name is returned as is. Otherwise "_2", "_3" and so on go before the extension, or at
  // the end when there is none.
  EXPECT_EQ(Access::AvailableFileName(dir.File("n.csv")), dir.File("n.csv"));
  ASSERT_TRUE(WriteFile(dir.File("n.csv"), ""));
  EXPECT_EQ(Access::AvailableFileName(dir.File("n.csv")), dir.File("n_2.csv"));
  ASSERT_TRUE(WriteFile(dir.File("n_2.csv"), ""));
  EXPECT_EQ(Access::AvailableFileName(dir.File("n.csv")), dir.File("n_3.csv"));
  ASSERT_TRUE(WriteFile(dir.File("plain"), ""));
  EXPECT_EQ(Access::AvailableFileName(dir.File("plain")), dir.File("plain_2"));
}

// ------------------------------------------------------------------ sources and tables

TEST(TExportCSVTables, GetTablesAndFindTable) {
  auto e = NewExporter();
  Hash ir = TESTIR();
  Array aTables = ir.Get("aDataTables").AsArray();
  // GetTables returns the same array it finds, whether it comes from a document answering
  // GetDataTables or from a hash's "aDataTables". "tablasDatos" is used when "aDataTables" is not
  // an array. A bare array or any other value gives none.
  EXPECT_TRUE(e->GetTables(Value(std::make_shared<FakeDocument>(aTables))).SameAs(aTables));
  EXPECT_TRUE(e->GetTables(Value(ir)).SameAs(aTables));
  EXPECT_TRUE(e->GetTables(Value(SourceWith({Hash()}, "tablasDatos"))).Len() == 1);
  Hash hBoth = SourceWith({Hash()}, "tablasDatos");
  hBoth.Set("aDataTables", Value("not an array"));
  EXPECT_EQ(e->GetTables(Value(hBoth)).Len(), 1u);
  for (const Value& v : {Value(), Value("x"), Value(aTables), Value(std::make_shared<Mute>())})
    EXPECT_TRUE(e->GetTables(v).Empty());

  Value a(aTables);
  // Ids must match exactly, including case and length.
  EXPECT_TRUE(Identical(Access::FindTable(*e, a, "summary"), aTables[1]));
  EXPECT_TRUE(Access::FindTable(*e, a, "").IsNil());       // blank id, two tables
  EXPECT_TRUE(Access::FindTable(*e, a, "SUMMARY").IsNil());  // exact match only
  EXPECT_TRUE(Access::FindTable(*e, a, "summar").IsNil());
  EXPECT_TRUE(Access::FindTable(*e, Value("x"), "summary").IsNil());
  Array aOne;
  aOne.Add(aTables[1]);
  // With exactly one table, any id, even blank, nil or a number, returns that table.
  for (const Value& cId : {Value(""), Value("  "), Value(), Value(3)})
    EXPECT_TRUE(Identical(Access::FindTable(*e, Value(aOne), cId), aTables[1]));
  // A table without "cId" matches the empty id.
  Array aNoId;
  aNoId.Add(Value(Hash()));
  aNoId.Add(Value(Hash()));
  // A table without "cId" matches the empty id, so a blank id finds a table even when there are
  // two.
  EXPECT_TRUE(Access::FindTable(*e, Value(aNoId), "").IsHash());
}

TEST(TExportCSVTables, ExportsFromADocumentObject) {
  TempDir dir;
  auto e = NewExporter();
  Array aTables = TESTIR().Get("aDataTables").AsArray();
  ASSERT_TRUE(e->ExportTable(Value(std::make_shared<FakeDocument>(aTables)), "summary", dir.File("s.csv")));
  // The summary table comes through the document object's GetDataTables with the same bytes as
  // from a hash source.
  EXPECT_EQ(ReadFile(dir.File("s.csv")), "Base\r\n123,45\r\n");
}

// ------------------------------------------------------------------ lifecycle and one-call exports

TEST(TExportCSVLifecycle, InitEndAndCallbackSetter) {
  auto e = NewExporter();
  EXPECT_EQ(e->cSeparator, ";");
  EXPECT_EQ(e->cDateTimeFormat, "DD/MM/YYYY HH:MM:SS");
  EXPECT_EQ(e->cCurrentInputEncoding, "WINDOWS-1252");
  EXPECT_TRUE(e->lIncludeHeaders);
  Value cb = Value::Fn([](std::span<const Value>) { return Value(false); });
  // A value that cannot be called is ignored, so cb stays set, while nil clears the callback.
  e->SetProgressCallback(cb).SetProgressCallback(Value("not callable"));
  EXPECT_TRUE(Identical(e->bProgressCallback, cb));
  TempDir dir;
  // The callback answers false, so the very first row cancels the export.
  EXPECT_FALSE(e->ExportTable(Value(TESTIR()), "detail", dir.File("x.csv")));
  EXPECT_TRUE(e->WasCanceled());
  // End drops the callback and the notices but keeps the last outcome and error.
  e->End();
  EXPECT_TRUE(e->bProgressCallback.IsNil());
  EXPECT_TRUE(e->GetAvisos().Empty());
  EXPECT_TRUE(e->WasCanceled());  // End keeps the last outcome
  EXPECT_EQ(e->GetLastError(), "Exportacion CSV cancelada.");
  e->SetProgressCallback(cb).SetProgressCallback(Value());
  EXPECT_TRUE(e->bProgressCallback.IsNil());
}

TEST(TExportCSVFunctions, OneCallExports) {
  TempDir dir;
  Value ir(TESTIR());
  EXPECT_TRUE(ZRBRISDELEXPORTCSV(ir, dir.File("s.csv"), "summary"));
  EXPECT_EQ(ReadFile(dir.File("s.csv")), "Base\r\n123,45\r\n");
  // Never replaces an existing file.
  EXPECT_FALSE(ZRBRISDELEXPORTCSV(ir, dir.File("s.csv"), "summary", ",", ".", Value(), false, true));
  EXPECT_TRUE(ZRBRISDELEXPORTCSV(ir, dir.File("t.csv"), "summary", "|", ".", Value(), false, true));
  EXPECT_EQ(ReadFile(dir.File("t.csv")), "\xEF\xBB\xBF" "123.45\r\n");
  // The sixth argument is the date format; the date-time column keeps its default.
  EXPECT_TRUE(ZRBRISDELEXPORTCSV(ir, dir.File("d.csv"), "detail", Value(), Value(), "YYYY"));
  EXPECT_TRUE(TextContains("ART001;10;2,5;", ReadFile(dir.File("d.csv"))));
  EXPECT_TRUE(TextContains(";2026;04/08/2026 15:30:45;", ReadFile(dir.File("d.csv"))));
  EXPECT_FALSE(ZRBRISDELEXPORTCSV(ir, dir.File("u.csv")));  // two tables, no id

  TempDir all;
  // The default prefix is "informe". A second call with another prefix adds two more files, and a
  // folder that does not exist fails.
  EXPECT_TRUE(ZRBRISDELEXPORTALLTABLESCSV(ir, Value(all.Dir())));
  EXPECT_EQ(all.Names(), (std::vector<std::string>{"informe_Detalle_de_ventas.csv", "informe_Resumen_IVA.csv"}));
  EXPECT_TRUE(ZRBRISDELEXPORTALLTABLESCSV(ir, Value(all.Dir()), "otro"));
  EXPECT_EQ(all.Names().size(), 4u);
  EXPECT_FALSE(ZRBRISDELEXPORTALLTABLESCSV(ir, Value(all.File("none"))));
}

}  // namespace
}  // namespace zr
