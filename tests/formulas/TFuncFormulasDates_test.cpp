// Tests of the function library's date and time functions and of Transform.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/formulas/TFuncFormulas.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/FuncCases.h"

namespace zr {
namespace {

using test::Args;
using test::N;
using test::RunFuncCases;

// D builds a date value from year, month and day through Date::FromYMD, so cases can pass a
// calendar date without going through any text form.
Value D(int y, int m, int d) { return Value(Date::FromYMD(y, m, d)); }
// TS builds a timestamp from the day's julian number and the milliseconds since midnight: for
// 14:30 that is (14 * 60 + 30) * 60000 = 52200000. The seconds are always zero here.
Value TS(int y, int m, int d, int h, int min) {
  return Value(Timestamp{Date::FromYMD(y, m, d).julian, (h * 60 + min) * 60000});
}

// Fixes the local clock for one test.
class FixedClock {
 public:
  // The constructor fixes the local clock with FixLocalNow, so DATE, NOW and HOUR with no argument
  // read a known moment. The destructor undoes it when the object leaves scope, which also happens
  // when an ASSERT returns from the test early.
  explicit FixedClock(Timestamp t) { FixLocalNow(t); }
  ~FixedClock() { UnfixLocalNow(); }
};

// Each case gives a function name, its arguments and the expected result. Input that cannot be
// read gives a bracketed text that names the function in its display spelling (CToD, not CTOD). A
// date's text form shows a two-digit year, so a year of 123 shows as 23. For "-5", the year is
// below 100, so 2000 is added and it becomes 1995, shown as 95. Date{} is rejected as a date.
TEST(TFuncFormulasDatesTest, ReadingAndWritingDates) {
  RunFuncCases({
      // CToD reads only the visible form day/month/year.
      {"CTOD", {"31/1/24"}, "31/01/24"},
      {"CTOD", {" 31/01/2024 14:05 "}, "31/01/24"},
      {"CTOD", {"01/01/123"}, "01/01/23"},
      {"CTOD", {"01/01/-5"}, "01/01/95"},  // every year below 100 gains 2000
      {"CTOD", {"2024-01-31"}, "[Funcion CToD no valida]"},
      {"CTOD", {"20240131"}, "[Funcion CToD no valida]"},
      {"CTOD", {"30/02/2024"}, "[Funcion CToD no valida]"},
      {"CTOD", {"13/13/2024"}, "[Funcion CToD no valida]"},
      {"CTOD", {"-1/01/2024"}, "[Funcion CToD no valida]"},
      {"CTOD", {"123/01/2024"}, "[Funcion CToD no valida]"},
      {"CTOD", {"1/2"}, "[Funcion CToD no valida]"},
      {"CTOD", {"1/2/3/4"}, "[Funcion CToD no valida]"},
      {"CTOD", {}, "[Funcion CToD no valida]"},
      // SToD reads only the serial form.
      {"STOD", {"20240131"}, "31/01/24"},
      {"STOD", {" 20240131 "}, "31/01/24"},
      {"STOD", {"2024013"}, "[Funcion SToD no valida]"},
      {"STOD", {"20241301"}, "[Funcion SToD no valida]"},
      {"STOD", {"31/01/2024"}, "[Funcion SToD no valida]"},
      // The other functions read either form, date values and timestamps.
      {"DTOC", {"20240131"}, "31/01/2024"},
      {"DTOC", {20240131}, "31/01/2024"},
      {"DTOC", {"31/01/99"}, "31/01/2099"},
      {"DTOC", {D(1999, 12, 31)}, "31/12/1999"},
      {"DTOC", {TS(2024, 1, 31, 23, 59)}, "31/01/2024"},
      {"DTOC", {Value(Date{})}, "[Funcion DToC no valida]"},
      {"DTOC", {"x"}, "[Funcion DToC no valida]"},
      {"DTOC", {"2024013x"}, "[Funcion DToC no valida]"},
      {"DTOC", {}, "[Funcion DToC no valida]"},
      {"DTOS", {"31/01/2024"}, "20240131"},
      {"DTOS", {"5/3/24"}, "20240305"},
      {"DTOS", {"x"}, "[Funcion DToS no valida]"},
      {"DATEYMD", {2024, 2, 29}, "29/02/24"},
      {"DATEYMD", {"2024", " 1 ", 31}, "31/01/24"},
      {"DATEYMD", {2023, 2, 29}, "[Funcion DateYMD no valida]"},
      {"DATEYMD", {24, 1, 31}, "31/01/24"},  // the year 24, no 2000 added
      {"DATEYMD", {2024, 13, 1}, "[Funcion DateYMD no valida]"},
      {"DATEYMD", {N(1e300), 1, 1}, "[Funcion DateYMD no valida]"},
      {"DATEYMD", {"x", 1, 1}, "[Funcion DateYMD no valida]"},
      {"DATEYMD", {2024, 1}, "[Funcion DateYMD no valida]"},
      {"ADDDAYS", {"31/01/2024", 1}, "01/02/24"},
      {"ADDDAYS", {D(2024, 3, 1), -1}, "29/02/24"},
      {"ADDDAYS", {"20240131", "x"}, "[Funcion AddDays no valida]"},
      {"ADDDAYS", {"x", 1}, "[Funcion AddDays no valida]"},
      {"ADDDAYS", {"31/12/9999", 1}, "[Funcion AddDays no valida]"},
      {"ADDDAYS", {"31/12/2024", N(-1e300)}, "[Funcion AddDays no valida]"},
      {"YEAR", {"31/01/2024"}, N(2024)},
      {"MONTH", {"31/01/2024"}, N(1)},
      {"DOW", {"31/01/2024"}, N(4)},
      {"DOW", {D(2024, 2, 4)}, N(1)},
      {"YEAR", {"x"}, "[Funcion Year no valida]"},
      {"MONTH", {""}, "[Funcion Month no valida]"},
      {"DOW", {}, "[Funcion Dow no valida]"},
  });
}

// DateDifference is called as a method and returns the first date minus the second in days. It
// gives nil when either side cannot be read, and that includes an empty Date{}. From 01/01/24 to
// 20250101 the span covers the leap year 2024, so the result is 366. Ejecutar does not know it by
// name.
TEST(TFuncFormulasDatesTest, DateDifference) {
  auto lib = TFuncFormulas::New();
  EXPECT_TRUE(Identical(lib->DateDifference("10/01/2024", "01/01/2024"), N(9)));
  EXPECT_TRUE(Identical(lib->DateDifference("01/01/2024", D(2024, 1, 10)), N(-9)));
  EXPECT_TRUE(Identical(lib->DateDifference("20250101", "01/01/24"), N(366)));
  EXPECT_TRUE(lib->DateDifference("x", "01/01/2024").IsNil());
  EXPECT_TRUE(lib->DateDifference(D(2024, 1, 1), Value(Date{})).IsNil());
  Value byName = lib->Ejecutar("DATEDIFFERENCE", Args({"10/01/2024", "01/01/2024"}));
  EXPECT_EQ(byName.AsText(), "[Funcion no implementada: DATEDIFFERENCE]");
}

// Each data row gives a start date, a day count, the result in yyyymmdd form and its weekday. Each
// row is checked against ADDDAYS, DOW, DateDifference and DTOS.
TEST(TFuncFormulasDatesTest, DayArithmeticAndWeekdaysMatchTheCalendar) {
  // Oracle: GNU date (start, days, result, weekday of the result 1 = Sunday).
  std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/formulas/date_cases.txt");
  // A data file that cannot be opened stops the test, so it cannot pass by reading zero rows.
  ASSERT_TRUE(in.good());
  auto lib = TFuncFormulas::New();
  std::string start, days, result, dow;
  int rows = 0;
  while (in >> start) {
    // The >> operator only yields non-empty tokens, so start[0] always exists. The getline call
    // throws away the rest of a comment line.
    if (start[0] == '#') {
      std::getline(in, start);
      continue;
    }
    in >> days >> result >> dow;
    // The day count may be negative. Only the double is kept.
    double n = TextToNumber(days).value;
    // This slices the serial form into the visible dd/mm/yy form that the ADDDAYS expectations
    // use: 20240131 gives "31" + "/" + "01" + "/" + "24".
    std::string visible = result.substr(6, 2) + "/" + result.substr(4, 2) + "/" + result.substr(2, 2);
    Value added = lib->Ejecutar("ADDDAYS", Args({start, N(n)}));
    EXPECT_TRUE(Identical(added, Value(visible))) << start << " + " << days << " gave " << ExpressionText(added);
    EXPECT_TRUE(Identical(lib->Ejecutar("DOW", Args({result})), N(TextToNumber(dow).value))) << result;
    // Subtracting the start from the result must give back the days that were added, so ADDDAYS
    // and DateDifference undo each other on every row.
    EXPECT_TRUE(Identical(lib->DateDifference(result, start), N(n))) << result << " - " << start;
    // This is the dd/mm/yyyy form with the full year, from which DTOS must rebuild the file's
    // serial text exactly.
    std::string longForm = result.substr(6, 2) + "/" + result.substr(4, 2) + "/" + result.substr(0, 4);
    EXPECT_EQ(lib->Ejecutar("DTOS", Args({longForm})).AsText(), result);
    ++rows;
  }
  // Fails when the file holds nothing but comments.
  EXPECT_GT(rows, 0);
}

TEST(TFuncFormulasDatesTest, ClockFunctionsReadTheFixedClock) {
  // The second part counts milliseconds since midnight: (14 * 3600 + 5 * 60 + 9) * 1000 =
  // 50709000, which is 14:05:09.
  FixedClock clock(Timestamp{Date::FromYMD(2024, 1, 31).julian, (14 * 3600 + 5 * 60 + 9) * 1000});
  // With no argument, or with only blanks, HOUR reads the fixed clock. NOW's expected text shows
  // only the date.
  RunFuncCases({
      {"DATE", {}, "31/01/24"},
      {"NOW", {}, "31/01/24"},
      {"HOUR", {}, N(14)},
      {"HOUR", {"  "}, N(14)},
  });
}

// HOUR needs a time of the form h:mm or h:mm:ss, either alone or after a date and a blank. The
// hour must lie in 0 to 23 and the colon must be there, so "14" and "24:00" are rejected. A date
// value has hour 0. A timestamp gives its own hour. A logical is rejected.
TEST(TFuncFormulasDatesTest, Hour) {
  RunFuncCases({
      {"HOUR", {"2024-01-31 14:05"}, N(14)},
      {"HOUR", {"7:05"}, N(7)},
      {"HOUR", {"31/01/2024\t14:05"}, N(14)},  // any blank parts the date from the time
      {"HOUR", {" 23:59:59 "}, N(23)},
      {"HOUR", {"24:00"}, "[Funcion Hour no valida]"},
      {"HOUR", {"14"}, "[Funcion Hour no valida]"},
      {"HOUR", {"a:05"}, "[Funcion Hour no valida]"},
      {"HOUR", {"-1:05"}, "[Funcion Hour no valida]"},
      {"HOUR", {D(2024, 1, 31)}, N(0)},
      {"HOUR", {TS(2024, 1, 31, 14, 30)}, N(14)},
      {"HOUR", {TS(2024, 1, 31, 0, 0)}, N(0)},
      {"HOUR", {true}, "[Funcion Hour no valida]"},
  });
}

TEST(TFuncFormulasDatesTest, TransformPictures) {
  RunFuncCases({
      {"TRANSFORM", {N(1234567.891, 3), "@E 999,999,999.99"}, "  1.234.567,89"},
      {"TRANSFORM", {N(1234.5, 1), "999,999.99"}, "  1,234.50"},
      {"TRANSFORM", {N(-1234.5, 1), "999,999.99"}, " -1,234.50"},
      {"TRANSFORM", {N(-1234.5, 1), "@e 999.999,99"}, " -1.234,50"},
      {"TRANSFORM", {N(1234.5, 1), "@E 999999.99"}, "  1234,50"},
      {"TRANSFORM", {N(3.14159, 5), "99.999"}, " 3.142"},
      {"TRANSFORM", {42, "9999"}, "  42"},
      {"TRANSFORM", {N(10.0 / 3.0, 2), "9.9999"}, "3.3333"},  // the value, not its text form
      {"TRANSFORM", {N(2.5, 1), "9999"}, "   3"},
      {"TRANSFORM", {N(-2.5, 1), "9999"}, "  -3"},
      {"TRANSFORM", {1234, "9,999"}, "1234.000"},  // the comma is the decimal place
      {"TRANSFORM", {"0.5", "@E 9.99"}, "0,50"},
      {"TRANSFORM", {"12", " 999 "}, " 12"},
      {"TRANSFORM", {N(1234567, 0), "9,999,999."}, " 1,234,567"},
      // Too wide: 12 asterisks (30 with decimals), grouped like digits.
      {"TRANSFORM", {N(1e13), "999"}, "************"},
      {"TRANSFORM", {N(1e13), "999,999."}, "***,***,***,***"},
      {"TRANSFORM", {N(1e40), "9.99"}, std::string(30, '*')},
      // Date pictures.
      {"TRANSFORM", {"20240131", "99/99/9999"}, "31/01/2024"},
      {"TRANSFORM", {D(2024, 1, 31), "99/99/99"}, "31/01/24"},
      {"TRANSFORM", {"31/1/2024", " 99/99/9999 "}, "31/01/2024"},
      {"TRANSFORM", {5, "99/99/9999"}, "         5"},
      {"TRANSFORM", {D(2024, 1, 31), "999"}, "01/31/24"},  // not numeric: its text form
      // Not numeric, empty picture, nil.
      {"TRANSFORM", {"abc", "999"}, "abc"},
      {"TRANSFORM", {true, "999"}, "1"},
      {"TRANSFORM", {5, ""}, "5"},
      {"TRANSFORM", {N(2.5, 2), "  "}, "2.50"},
      {"TRANSFORM", {Value(), "999"}, "[Funcion Transform no valida]"},
      {"TRANSFORM", {5}, "[Funcion Transform no valida]"},
  });
}

// A plan is cached under the picture with its blanks trimmed, so " @E 999,999.99 " and "@E
// 999,999.99" share one entry, and the date picture adds a second entry. The plan keeps the mask
// without the @E, the decimal count, both separators and the date flag.
TEST(TFuncFormulasDatesTest, TransformCachesOnePlanPerPicture) {
  auto lib = TFuncFormulas::New();
  RunFuncCases(*lib, {
                     {"TRANSFORM", {1, " @E 999,999.99 "}, "      1,00"},
                     {"TRANSFORM", {2, "@E 999,999.99"}, "      2,00"},
                     {"TRANSFORM", {"20240131", "99/99/99"}, "31/01/24"},
                 });
  ASSERT_EQ(lib->hTransformPlanCache.Len(), 2u);
  EXPECT_EQ(ExpressionText(lib->hTransformPlanCache.Get("@E 999,999.99")),
            R"({"cMask"=>"999,999.99", "nDecimals"=>2, "cDecimal"=>",", "cThousands"=>".", "lDateMask"=>.F.})");
  EXPECT_EQ(ExpressionText(lib->hTransformPlanCache.Get("99/99/99")),
            R"({"cMask"=>"99/99/99", "nDecimals"=>0, "cDecimal"=>".", "cThousands"=>"", "lDateMask"=>.T.})");

  // A plan damaged from outside is rebuilt, not trusted.
  lib->hTransformPlanCache.Set("@E 999,999.99", Value(Hash()));
  // The replaced entry is an empty hash, and it must still give the @E output 1.234,00, as a fresh
  // plan does.
  RunFuncCases(*lib, {{"TRANSFORM", {1234, "@E 999,999.99"}, "  1.234,00"}});

  // End empties the cache. Init leaves it empty but fills the function catalogue again, back to
  // its 42 entries.
  lib->End();
  EXPECT_TRUE(lib->hTransformPlanCache.Empty());
  lib->Init();
  EXPECT_TRUE(lib->hTransformPlanCache.Empty());
  EXPECT_EQ(lib->hFunciones.Len(), 42u);
}

}  // namespace
}  // namespace zr
