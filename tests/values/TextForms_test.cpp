/*
 * Tests how values become text and text becomes numbers. It covers number formatting against rows
 * of a TSV fixture and hand-made cases, fixed-width and zero-filled numbers, parsing text to
 * numbers, and date and time texts. It also covers the generic, expression and plain value texts,
 * exact and non-exact comparison, array scanning, trimming, emptiness, ASCII case and splitting.
 * Each test is a table checked by one loop that names the failing case in its message.
 */
#include "engine/values/TextForms.h"

#include <charconv>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/values/Json.h"
#include "tests/support/Fixtures.h"

namespace zr {
namespace {

// from_chars leaves v at 0 when the text does not parse, so a bad row shows as a mismatch rather
// than an exception.
double ParseDouble(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Rows rounded by an outside decimal library, half away from zero, on the
// shortest text of each double.
TEST(TextFormsTest, NumberTextMatchesTheDecimalOracle) {
  // Each row holds a number's text, the decimals, the trimmed text and the padded text; more than
  // 300 rows guards against a truncated fixture.
  const auto rows = test::ReadTsv("values/number_text.tsv");
  ASSERT_GT(rows.size(), 300u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const double x = ParseDouble(row[0]);
    const int d = std::stoi(row[1]);
    EXPECT_EQ(NumberTextTrim(x, d), row[2]) << row[0] << " with " << d;
    EXPECT_EQ(NumberText(x, d), row[3]) << row[0] << " with " << d;
    EXPECT_EQ(FormatFixed(RoundHalfAway(x, d), d), row[2]) << row[0] << " with " << d;
  }
}

TEST(TextFormsTest, NumberTextOfComputedNumbers) {
  struct Case {
    Number n;
    const char* trimmed;
  };
  // These divisions carry two decimals even when exact, 10/5 giving "2.00". Multiplication adds
  // the operands' counts, and a JSON number keeps the decimals of its text.
  const Case cases[] = {
      {Number::Divide({10, 0}, {4, 0}), "2.50"},
      {Number::Divide({10, 0}, {5, 0}), "2.00"},
      {Number::Divide({1, 0}, {10, 0}), "0.10"},
      {Number::Multiply({3, 0}, {1.5, 1}), "4.5"},
      {JsonRead("0.125").AsNumber(), "0.125"},
      {{12, 0}, "12"},
      {{2.5, 2}, "2.50"},
      {{-0.0, 0}, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberTextTrim(c.n), c.trimmed) << c.n.value;
  // A small whole number pads to ten characters, while -1e9 takes a twenty-character field and
  // 1e10 with two decimals takes twenty plus ".00".
  EXPECT_EQ(NumberText(12, 0), "        12");
  EXPECT_EQ(NumberText(-1e9, 0), "         -1000000000");
  EXPECT_EQ(NumberText(1e10, 2), "         10000000000.00");
  // Twenty digits and more widen the field: never asterisks.
  EXPECT_EQ(NumberText(1e21, 0), "1000000000000000000000");
}

TEST(TextFormsTest, NumbersInAGivenWidth) {
  struct Case {
    double v;
    int width;
    int decimals;
    const char* text;
    const char* zeroFilled;
  };
  // Values round half away from zero before fitting, so 2.5 in width 3 is "  3" and -1.5 is "-2".
  // A value too wide, or infinite, fills the width with asterisks. Zero fill puts the sign before
  // the zeros, and -0.004 loses its sign because it rounds to zero.
  const Case cases[] = {
      {12.5, 6, 1, "  12.5", "0012.5"},
      {2.5, 3, 0, "  3", "003"},
      {-1.5, 4, 0, "  -2", "-002"},
      {123456, 5, 0, "*****", "*****"},
      {-0.004, 5, 2, " 0.00", "00.00"},
      {7, 1, 0, "7", "7"},
      {INFINITY, 4, 0, "****", "****"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberWidth(c.v, c.width, c.decimals), c.text) << c.v;
    EXPECT_EQ(NumberZeroFill(c.v, c.width, c.decimals), c.zeroFilled) << c.v;
  }
  EXPECT_EQ(NumberWidth(1, 0), "");
  EXPECT_EQ(WholeNumberText(42), "42");
  // The shortest digits that read back to the same double are followed by zeros, so 1e25 prints in
  // full and round-trips through TextToNumber.
  EXPECT_EQ(WholeNumberText(-12345678901234567890.0), "-12345678901234567000");
  EXPECT_EQ(WholeNumberText(1e25), "10000000000000000000000000");
  EXPECT_EQ(TextToNumber(WholeNumberText(1e25)).value, 1e25);

  struct Real {
    double v;
    int decimals;
  };
  // Places are counted up to ten: 1/3 gives 10, while 0.1+0.2 gives 1 and 1e-11 gives 0, since
  // their digits lie past the tenth place.
  for (Real r : {Real{2.5, 1}, Real{3, 0}, Real{0.1 + 0.2, 1}, Real{1.0 / 3.0, 10}, Real{-0.125, 3},
                 Real{1e25, 0}, Real{1e-11, 0}})
    EXPECT_EQ(RealDecimals(r.v), r.decimals) << r.v;
}

TEST(TextFormsTest, TextToNumber) {
  struct Case {
    std::string text;
    double value;
    int decimals;
  };
  // Leading whitespace is skipped, then a sign, digits and one point are read and the rest
  // ignored, so "1e3" and "1,5" are 1. Decimals count the fraction digits as written: "0.10" gives
  // 2, and a 401-digit fraction gives 401 though its value underflows to 0. 401 integer digits
  // overflow to HUGE_VAL.
  const Case cases[] = {
      {"  -12.50abc", -12.5, 2},
      {"1e3", 1, 0},
      {"", 0, 0},
      {".5", 0.5, 1},
      {"-.25", -0.25, 2},
      {"+3.", 3, 0},
      {"\t\r\n7", 7, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"1,5", 1, 0},
      {"0.10", 0.1, 2},
      {"12345678901234567890", 12345678901234567890.0, 0},
      {"1" + std::string(400, '0'), HUGE_VAL, 0},
      {"0." + std::string(400, '0') + "1", 0, 401},
  };
  for (const Case& c : cases) {
    Number n = TextToNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.decimals, c.decimals) << c.text;
  }
}

TEST(TextFormsTest, DateAndTimeTexts) {
  const Date d = Date::FromYMD(2026, 9, 7);
  EXPECT_EQ(DateToDTOS(d), "20260907");
  EXPECT_EQ(DateToDTOS(Date{}), "        ");
  EXPECT_EQ(DateToMDY(d), "09/07/26");
  EXPECT_EQ(DateToMDY(Date{}), "  /  /  ");
  // An impossible day, seven digits, blanks, separators, all zeros and month 13 each give an empty
  // date.
  for (const char* bad : {"20260230", "2026090", "        ", "2026-9-7", "00000000", "20261301"})
    EXPECT_TRUE(DTOSToDate(bad).IsEmpty()) << bad;
  EXPECT_EQ(DTOSToDate("20240229"), Date::FromYMD(2024, 2, 29));
  EXPECT_EQ(DTOSToDate(DateToDTOS(Date::FromYMD(1, 1, 1))), Date::FromYMD(1, 1, 1));

  const Timestamp t{d.julian, ((11 * 60 + 42) * 60 + 34) * 1000 + 5};
  EXPECT_EQ(TimestampToDTOSHMS(t), "20260907 114234");
  EXPECT_EQ(TimeOfDayText(t.millis), "11:42:34");
  EXPECT_EQ(TimeOfDayTextMs(t.millis), "11:42:34.005");
  // The number form is the Julian day plus the fraction of the day: 43200000 ms is half a day, so
  // the result is julian + 0.5.
  EXPECT_DOUBLE_EQ(TimestampToNumber(Timestamp{d.julian, 43200000}), d.julian + 0.5);

  // Out-of-range parts (corrupt page bytes, a host's numbers) still give
  // digits and blanks in their places.
  EXPECT_EQ(TimestampToDTOSHMS(Timestamp{d.julian, -5000}), "20260907 000000");
  EXPECT_EQ(TimeOfDayTextMs(-5000), "00:00:00.000");
  for (Date bad : {Date{INT32_MAX}, Date{-7}}) {
    EXPECT_EQ(DateToDTOS(bad), "        ");
    EXPECT_EQ(DateToMDY(bad), "  /  /  ");
    EXPECT_EQ(ExpressionText(Value(bad)), "0d00000000");
  }
}

TEST(TextFormsTest, GenericAndExpressionTexts) {
  const Date d = Date::FromYMD(2026, 9, 7);
  const Timestamp t{d.julian, ((11 * 60 + 42) * 60 + 34) * 1000};
  Array arr;
  arr.Add(Value(1));
  arr.Add(Value("a"));
  Hash h;
  h.Set("k", Value::Num(2.5, 2));
  h.Set("n", Value());
  struct Case {
    Value v;
    const char* generic;
    const char* expression;
  };
  // Generic text pads numbers as NumberText does and gives containers and callables as empty.
  // Expression text writes readable literals: text in double quotes, or in single quotes when it
  // holds a double quote, dates after 0d and timestamps after t.
  const Case cases[] = {
      {Value(), "NIL", "NIL"},
      {Value(true), ".T.", ".T."},
      {Value(false), ".F.", ".F."},
      {Value::Num(12.5, 2), "        12.50", "12.50"},
      {Value("abc"), "abc", "\"abc\""},
      {Value("say \"hi\""), "say \"hi\"", "'say \"hi\"'"},
      {Value(d), "09/07/26", "0d20260907"},
      {Value(Date{}), "  /  /  ", "0d00000000"},
      {Value(t), "09/07/26 11:42:34.000", "t\"2026-09-07 11:42:34.000\""},
      {Value(arr), "", "{1, \"a\"}"},
      {Value(h), "", "{\"k\"=>2.50, \"n\"=>NIL}"},
      {Value(Hash()), "", "{=>}"},
      {Value(Array()), "", "{}"},
      {Value::Fn([](std::span<const Value>) { return Value(); }), "", "{|| ... }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenericText(c.v), c.generic) << c.expression;
    EXPECT_EQ(ExpressionText(c.v), c.expression);
  }
  // Texts with every kind of quote still read as one literal.
  EXPECT_EQ(ExpressionText(Value("a\"b'c")), "[a\"b'c]");
  // With both quote kinds and a closing bracket no single literal fits, so the text becomes a sum
  // of quoted pieces.
  EXPECT_EQ(ExpressionText(Value("a\"b'c]")), "\"a\" + '\"' + \"b'c]\"");

  Hash self;
  self.Set("me", Value(self));
  EXPECT_EQ(ExpressionText(Value(self)), "{\"me\"=>{...}}");
  self.Clear();  // break the cycle

  // Nesting past the cap is cut, not followed down the stack.
  Array root;
  Array cur = root;
  for (int i = 0; i < 1500; ++i) {
    Array next;
    cur.Add(Value(next));
    cur = next;
  }
  const std::string deep = ExpressionText(Value(root));
  EXPECT_EQ(deep.substr(0, 3), "{{{");
  EXPECT_NE(deep.find("{...}"), std::string::npos);
  // 1500 levels stay under 2100 characters, so the cut bounds the output.
  EXPECT_LT(deep.size(), 2100u);
}

// The plain text form, and the formulas' variant that drops the decimals of
// whole numbers (written from integer digits below 10^15, in full above).
TEST(TextFormsTest, ValueTextAndItsWholeNumberForm) {
  const Date d = Date::FromYMD(2026, 9, 7);
  struct Case {
    Value v;
    const char* text;
    const char* whole;
  };
  // True is "1", while false, nil and containers are empty; the empty date is "/  /" and infinity
  // "*". The whole form drops decimals only from whole numbers.
  const Case cases[] = {
      {Value(), "", ""},
      {Value(" a b "), " a b ", " a b "},
      {Value(true), "1", "1"},
      {Value(false), "", ""},
      {Value::Num(12, 2), "12.00", "12"},
      {Value::Num(2.5, 1), "2.5", "2.5"},
      {Value::Num(-2.5, 0), "-3", "-3"},
      {Value::Num(-0.0, 0), "0", "0"},
      {Value::Num(999999999999999.0, 0), "999999999999999", "999999999999999"},
      {Value::Num(-999999999999999.0, 1), "-999999999999999.0", "-999999999999999"},
      {Value::Num(1e15, 2), "1000000000000000.00", "1000000000000000"},
      {Value::Num(1e25, 0), "10000000000000000000000000", "10000000000000000000000000"},
      {Value::Num(INFINITY, 0), "*", "*"},
      {Value(d), "09/07/26", "09/07/26"},
      {Value(Date{}), "/  /", "/  /"},
      {Value(Array()), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueText(c.v), c.text) << ExpressionText(c.v);
    EXPECT_EQ(ValueTextWhole(c.v), c.whole) << ExpressionText(c.v);
  }
}

TEST(TextFormsTest, ExactAndNonExactComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool nonExact;
    bool less;
    bool greater;
  };
  // Non-exact equality holds when the right text is a prefix of the left, including the empty
  // text, so "ABC" = "AB" but not "AB" = "ABC"; <= and >= add it to the strict orders.
  const Case cases[] = {
      {"ABC", "AB", true, false, false},
      {"ABC", "", true, false, false},
      {"AB", "ABC", false, true, false},
      {"", "A", false, true, false},
      {"ABD", "ABC", false, false, true},
      {"AB", "AB", true, false, false},
      {"\xC3\xA9", "z", false, false, true},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextEqualNonExact(c.a, c.b), c.nonExact) << c.a << " = " << c.b;
    EXPECT_EQ(TextLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_EQ(TextGreater(c.a, c.b), c.greater) << c.a << " > " << c.b;
    EXPECT_EQ(TextLessEq(c.a, c.b), c.less || c.nonExact) << c.a << " <= " << c.b;
    EXPECT_EQ(TextGreaterEq(c.a, c.b), c.greater || c.nonExact) << c.a << " >= " << c.b;
  }
  EXPECT_FALSE(TextEqualExact("ABC", "AB"));
  // The first argument is searched for in the second, and an empty first argument is not found.
  EXPECT_FALSE(TextContains("", "abc"));
  EXPECT_TRUE(TextContains("bc", "abc"));
  EXPECT_FALSE(TextContains("abcd", "abc"));
}

TEST(TextFormsTest, ArrayScan) {
  Array a;
  a.Add(Value(5));
  a.Add(Value("Madrid"));
  a.Add(Value("Mad"));
  a.Add(Value::Num(2.5, 1));
  // Indices count from 0 and -1 means not found. Texts match non-exactly, so "Mad" and "" both
  // stop at "Madrid" at 1. Numbers match on value whatever their decimals, and a callable picks
  // the first item it accepts.
  EXPECT_EQ(ArrayScan(a, Value("Mad")), 1);
  EXPECT_EQ(ArrayScan(a, Value("")), 1);
  EXPECT_EQ(ArrayScan(a, Value("Madrid!")), -1);
  EXPECT_EQ(ArrayScan(a, Value::Num(2.5, 3)), 3);
  EXPECT_EQ(ArrayScan(a, Value(6)), -1);
  Value isText = Value::Fn([](std::span<const Value> args) { return Value(args[0].IsText()); });
  EXPECT_EQ(ArrayScan(a, isText), 1);
}

TEST(TextFormsTest, TrimmingAndEmptiness) {
  // Trim and TrimRight remove trailing spaces only, keeping a final tab or newline; TrimLeft
  // removes leading tabs, returns and newlines too.
  EXPECT_EQ(Trim(" x\t"), "x\t");
  EXPECT_EQ(Trim("\tx "), "x");
  EXPECT_EQ(TrimLeft(" \t\r\nx "), "x ");
  EXPECT_EQ(TrimRight("x \n "), "x \n");
  EXPECT_EQ(Trim("   "), "");

  struct Case {
    Value v;
    bool empty;
  };
  Array one;
  one.Add(Value());
  // Whitespace-only text, zero with any decimals, false, nil, the empty date and empty containers
  // count as empty; an array holding one nil and a callable do not.
  const Case cases[] = {
      {Value(), true},           {Value(false), true},       {Value(true), false},
      {Value(0), true},          {Value::Num(0.0, 2), true}, {Value(1), false},
      {Value(""), true},         {Value(" \t\r\n"), true},   {Value(" x"), false},
      {Value(Date{}), true},     {Value(Date::FromYMD(2026, 1, 1)), false},
      {Value(Array()), true},    {Value(one), false},        {Value(Hash()), true},
      {Value::Fn([](std::span<const Value>) { return Value(); }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEmptyValue(c.v), c.empty) << ExpressionText(c.v);
}

TEST(TextFormsTest, AsciiCaseAndSplitting) {
  // Only ASCII letters change case; the bytes of other characters stay as they are.
  EXPECT_EQ(Lower("\xC3\x81RBOL"), "\xC3\x81rbol");
  EXPECT_EQ(Upper("\xC3\xA1rbol-z"), "\xC3\xA1RBOL-Z");
  using V = std::vector<std::string>;
  // Empty fields between and after separators are kept, and empty input gives one empty field.
  EXPECT_EQ(Split("a,,b,", ','), (V{"a", "", "b", ""}));
  EXPECT_EQ(Split("", ','), (V{""}));
  EXPECT_EQ(Split("abc", ';'), (V{"abc"}));
}

}  // namespace
}  // namespace zr
