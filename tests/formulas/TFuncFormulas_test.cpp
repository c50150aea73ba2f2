// Tests of the function library: dispatch, text, number, colour, file and
// barcode functions. Dates and Transform are in TFuncFormulasDates_test.cpp.
#include "engine/formulas/TFuncFormulas.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/formulas/TEvaluadorFormulas.h"
#include "engine/values/TextForms.h"
#include "tests/support/FuncCases.h"
#include "tests/support/LimiteMemoria.h"

namespace zr {
namespace {

using test::Args;
using test::N;
using test::RunFuncCases;

// T wraps a std::string, length included, as a text value. It is used where the expected text
// holds NUL bytes, as for CHR(0) and file contents.
Value T(std::string s) { return Value(std::move(s)); }

// The name is trimmed and matched without regard to case. An unknown name is echoed exactly as
// given, blanks included. MID is not known to the library, because its aliases belong to the
// evaluator. NULL returns nil, and ISNULL is true both with no argument and with nil.
TEST(TFuncFormulasTest, DispatchNormalisesTheNameAndReportsUnknownOnes) {
  RunFuncCases({
      {" substr ", {"abc", 2}, "bc"},
      {"SubStr", {"abc", 2}, "bc"},
      {"FOO", {1, "x"}, "[Funcion no implementada: FOO]"},
      {" foo ", {}, "[Funcion no implementada:  foo ]"},
      {"MID", {"abc", 2}, "[Funcion no implementada: MID]"},  // aliases are the evaluator's
      {"NULL", {}, Value()},
      {"ISNULL", {}, true},
      {"ISNULL", {Value()}, true},
      {"ISNULL", {""}, false},
  });
}

// Every key of the catalogue, called with no arguments, must be dispatched rather than answer "no
// implementada", so the catalogue and the dispatch agree. The catalogue's values are the display
// spellings. Create returns the library itself and sets lCreated; End clears the flag and the
// catalogue.
TEST(TFuncFormulasTest, CatalogueListsEveryFunctionAndEachDispatches) {
  auto lib = TFuncFormulas::New();
  EXPECT_EQ(lib->hFunciones.Len(), 42u);
  EXPECT_EQ(lib->hFunciones.Get("HB_MEMOREAD").AsText(), "hb_MemoRead");
  EXPECT_EQ(lib->hFunciones.Get("DTOC").AsText(), "DToC");
  for (const auto& [key, display] : lib->hFunciones) {
    Value r = lib->Ejecutar(key.str(), Array());
    const std::string* t = r.TextIf();
    EXPECT_TRUE(t == nullptr || t->find("no implementada") == std::string::npos) << key;
  }
  EXPECT_TRUE(lib->Create() == lib.get());
  EXPECT_TRUE(lib->lCreated);
  lib->End();
  EXPECT_FALSE(lib->lCreated);
  EXPECT_TRUE(lib->hFunciones.Empty());
}

// SUBSTR with a start of 0 acts like a start of 1. A negative start that reaches before the text,
// such as -10, clamps to the first character. A count of 1e300 takes the rest of the text. A start
// past the end gives "" before the count is checked, so a bad count is an error only when the
// start lies inside the text. A number is cut from its text form, so 12345 gives "234". LEN counts
// the text form: "2.50" has 4 characters, true has 1 and no argument gives 0.
TEST(TFuncFormulasTest, TextFunctions) {
  RunFuncCases({
      // SubStr counts characters; negative starts count from the end.
      {"SUBSTR", {"abcdef", 0, 2}, "ab"},
      {"SUBSTR", {"abcdef", -2}, "ef"},
      {"SUBSTR", {"abcdef", -10, 2}, "ab"},
      {"SUBSTR", {"abcdef", 7}, ""},
      {"SUBSTR", {"a\xC3\xB1o", 2, 1}, "\xC3\xB1"},
      {"SUBSTR", {"abc", 2, 0}, ""},
      {"SUBSTR", {"abc", 2, N(1e300)}, "bc"},
      {"SUBSTR", {"abc", "x"}, "[Funcion SubStr no valida]"},
      {"SUBSTR", {"abc", 1, "x"}, "[Funcion SubStr no valida]"},
      {"SUBSTR", {"abc", 4, "x"}, ""},  // past the end before the count is checked
      {"SUBSTR", {"abc", 2, -1}, ""},
      {"SUBSTR", {12345, 2, 3}, "234"},
      {"LEFT", {"a\xC3\xB1o", 2}, "a\xC3\xB1"},
      {"LEFT", {"abc", 0}, ""},
      {"LEFT", {"abc", -1}, ""},
      {"LEFT", {"abc", N(1e300)}, "abc"},
      {"LEFT", {"abc", "x"}, "[Funcion Left no valida]"},
      {"RIGHT", {"a\xC3\xB1o", 2}, "\xC3\xB1o"},
      {"RIGHT", {"abc", 5}, "abc"},
      {"RIGHT", {"abc", 0}, ""},
      {"RIGHT", {"abc", "x"}, "[Funcion Right no valida]"},
      {"LEN", {"a\xC3\xB1o"}, N(3)},
      {"LEN", {N(2.5, 2)}, N(4)},  // "2.50"
      {"LEN", {true}, N(1)},
      {"LEN", {}, N(0)},
      // Invalid UTF-8 (a cut sequence at the end): one character per stray byte.
      {"LEN", {"ab\xE2\x82"}, N(4)},
      {"SUBSTR", {"ab\xE2\x82", 3}, "\xE2\x82"},
      {"RIGHT", {"\xF0\x9F", 1}, "\x9F"},
      // At, RAt and StrPos count bytes.
      {"AT", {"b", "abc"}, N(2)},
      {"AT", {"o", "a\xC3\xB1o"}, N(4)},
      {"AT", {"", "abc"}, N(0)},
      {"AT", {"x", "abc"}, N(0)},
      {"RAT", {"a", "banana"}, N(6)},
      {"RAT", {"", "banana"}, N(0)},
      {"STRPOS", {"a,b,c", ",", 2}, N(3)},
      {"STRPOS", {"a,b,c", ","}, N(1)},
      {"STRPOS", {"a,b,c", ",", 3}, N(-1)},
      {"STRPOS", {"aaaa", "aa", 2}, N(2)},  // occurrences do not overlap
      {"STRPOS", {"abc", "x"}, N(-1)},
      {"STRPOS", {"abc", ""}, N(-1)},
      {"STRPOS", {"a,b", ",", 0}, N(-1)},
      {"STRPOS", {"a,b", ",", "x"}, N(-1)},
      // StrTran: bytes, start and count.
      {"STRTRAN", {"a-b-c", "-", "+", 1, 1}, "a+b-c"},
      {"STRTRAN", {"a-b-c", "-", "", 3}, "a-bc"},
      {"STRTRAN", {"a-b-c", "", "+"}, "a-b-c"},
      {"STRTRAN", {"a-b-c", "-"}, "abc"},
      {"STRTRAN", {"aaa", "a", "aa"}, "aaaaaa"},
      {"STRTRAN", {"a-b-c", "-", "+", 1, 0}, "a-b-c"},
      {"STRTRAN", {"a-b-c", "-", "+", 1, -3}, "a-b-c"},
      {"STRTRAN", {"a-b-c", "-", "+", -5}, "a+b+c"},
      {"STRTRAN", {"abc", "a", "x", 10}, "abc"},
      {"STRTRAN", {"a-b-c", "-", "+", 1, 9}, "a+b+c"},
      // Trimming: the right side removes spaces only.
      {"ALLTRIM", {" \tx\t "}, "x\t"},
      {"ALLTRIM", {}, ""},
      {"LTRIM", {" \r\nx "}, "x "},
      {"RTRIM", {"x \t"}, "x \t"},
      {"RTRIM", {"x  "}, "x"},
      {"ALLTRIM", {N(12.0, 2)}, "12"},  // a whole number prints without decimals
      {"ALLTRIM", {N(2.5, 2)}, "2.50"},
      {"UPPER", {"a\xC3\xB1o"}, "A\xC3\xB1O"},
      {"LOWER", {"\xC3\x81RBOL"}, "\xC3\x81rbol"},
      {"UPPER", {true}, "1"},
      {"UPPER", {false}, ""},
      {"CONTAINS", {"abc", ""}, true},
      {"CONTAINS", {"abc", "  "}, true},  // a blank part counts as empty
      {"CONTAINS", {"abc", "bc"}, true},
      {"CONTAINS", {"abc", "B"}, false},
      {"CONTAINS", {"abc"}, false},
      {"CONTAINS", {Value(), "a"}, false},
      {"CHR", {65}, "A"},
      {"CHR", {321}, "A"},
      {"CHR", {"66"}, "B"},
      {"CHR", {0}, T(std::string(1, '\0'))},
      {"CHR", {-1}, "[Funcion Chr no valida]"},
      {"CHR", {N(1.0 / 0.0)}, T(std::string(1, '\0'))},  // shows no digits: reads as 0
      {"CHR", {"x"}, "[Funcion Chr no valida]"},
  });
}

// ROUND goes half away from zero. A negative place count rounds to the left of the point, so
// 1234.5 at -2 gives 1200. It reads the shown text "2.675" rather than the double, which lies just
// below it, so the result is 2.68. The result carries the requested decimals, capped at 999. STR
// has a default width of 10. A width too narrow gives that many asterisks, a width of 0 or less
// gives "", and negative decimals count as 0. INT cuts toward zero after reading the shown digits,
// so 2.999 shown as "3.00" gives 3. ABS and VAL read a leading number; VAL gives 0 when there is
// none. MAX compares only values of the first argument's kind and keeps the earlier of two equal
// values. EMPTY is false for every date.
TEST(TFuncFormulasTest, NumberFunctions) {
  RunFuncCases({
      {"ROUND", {N(2.5, 1), 0}, N(3)},
      {"ROUND", {N(-2.5, 1)}, N(-3)},
      {"ROUND", {N(1234.5, 1), -2}, N(1200)},
      {"ROUND", {N(2.675, 3), 2}, N(2.68, 2)},
      {"ROUND", {"2.5"}, N(3)},
      // An argument counts with the digits its text form shows: 10 / 3 carries
      // 2 decimals, so it reads as 3.33 (Transform alone takes the value).
      {"ROUND", {N(10.0 / 3.0, 2), 4}, N(3.33, 4)},
      {"STR", {N(10.0 / 3.0, 2), 10, 4}, "    3.3300"},
      {"INT", {N(2.999, 2)}, N(3)},
      {"ROUND", {"abc"}, "[Funcion Round no valida]"},
      {"ROUND", {1, "x"}, "[Funcion Round no valida]"},
      {"ROUND", {N(2.5, 1), N(1e12)}, N(2.5, 999)},
      {"STR", {5}, "         5"},
      {"STR", {123456, 3}, "***"},
      {"STR", {1234, 3}, "***"},
      {"STR", {-123, 4}, "-123"},
      {"STR", {N(3.14159, 5), 8, 2}, "    3.14"},
      {"STR", {N(0.125, 3), 10, 2}, "      0.13"},
      {"STR", {N(-0.125, 3), 10, 2}, "     -0.13"},
      {"STR", {"", 4}, "    "},
      {"STR", {" ", 2}, "  "},
      {"STR", {}, "          "},
      {"STR", {"x"}, "[Funcion Str no valida]"},
      {"STR", {true}, "[Funcion Str no valida]"},
      {"STR", {5, 0}, ""},
      {"STR", {5, -5}, ""},
      {"STR", {" 12.5 ", 6, 1}, "  12.5"},
      {"STR", {5, 3, -2}, "  5"},
      {"INT", {"-3.9"}, N(-3)},
      {"INT", {N(7.9, 1)}, N(7)},
      {"INT", {"1 000"}, "[Funcion Int no valida]"},
      {"INT", {true}, "[Funcion Int no valida]"},
      {"ABS", {"-4.5"}, N(4.5, 1)},
      {"ABS", {-3}, N(3)},
      {"ABS", {"1,5"}, N(1)},  // numeric, read up to the comma
      {"ABS", {"x"}, "[Funcion Abs no valida]"},
      {"ABS", {"-"}, "[Funcion Abs no valida]"},
      {"ABS", {"+-1"}, "[Funcion Abs no valida]"},
      {"ABS", {"12a"}, "[Funcion Abs no valida]"},
      {"ABS", {"1.2.3"}, N(1.2, 1)},
      {"VAL", {"  +7.25 EUR"}, N(7.25, 2)},
      {"VAL", {""}, N(0)},
      {"VAL", {"12.5kg"}, N(12.5, 1)},
      {"VAL", {"-3,5"}, N(-3)},
      {"VAL", {".5"}, N(0.5, 1)},
      {"VAL", {"abc"}, N(0)},
      {"VAL", {"1.2.3"}, N(1.2, 1)},
      {"VAL", {"+-1"}, N(0)},
      {"EXP10", {2}, N(100)},
      {"EXP10", {-1}, N(0.1, 1)},
      {"EXP10", {"x"}, "[Funcion Exp10 no valida]"},
      {"MAX", {3, 9, N(9, 2), 1}, N(9)},  // ties keep the earlier one
      {"MAX", {}, Value()},
      {"MAX", {"a", "ab"}, "a"},  // "ab" begins with "a": not greater
      {"MAX", {"ab", "b"}, "b"},
      {"MAX", {false, true}, true},
      {"MAX", {1, "z", 0}, N(1)},  // other kinds never win
      {"EMPTY", {0}, true},
      {"EMPTY", {"  "}, true},
      {"EMPTY", {"\t\r\n"}, true},
      {"EMPTY", {" x"}, false},
      {"EMPTY", {Value(Date::FromYMD(2024, 1, 31))}, false},
      {"EMPTY", {Value(Date{})}, false},
      {"EMPTY", {}, true},
      {"EMPTY", {false}, true},
      {"EMPTY", {true}, false},
      {"EMPTY", {Value(Array())}, true},
      {"EMPTY", {Value(Hash())}, true},
      {"EMPTY", {N(0.5, 1)}, false},
  });
}

// Each row holds x, a place count and the expected text. The result must match the expected value
// both as a double and as trimmed text, so a wrong decimal count fails even when the value is
// right.
TEST(TFuncFormulasTest, RoundHalvesAwayFromZeroAsDecimalDoes) {
  // Oracle: Python's Decimal(repr(x)) with ROUND_HALF_UP.
  std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/formulas/round_cases.txt");
  ASSERT_TRUE(in.good());
  auto lib = TFuncFormulas::New();
  std::string x, d, expected;
  int rows = 0;
  while (in >> x) {
    if (x[0] == '#') {
      std::getline(in, x);
      continue;
    }
    in >> d >> expected;
    Number places = TextToNumber(d);
    // x carries the decimals it is written with, as a formula literal does.
    Value r = lib->Ejecutar("ROUND", Args({Value(TextToNumber(x)), N(places.value)}));
    ASSERT_TRUE(r.IsNumber()) << x << " " << d;
    EXPECT_EQ(r.Num(), TextToNumber(expected).value) << x << " to " << d;
    EXPECT_EQ(NumberTextTrim(r.AsNumber()), expected) << x << " to " << d;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// STR caps the width at 65535 characters. A nil with a width of 4e9 gives 65535 blanks. A 7 with a
// width of 1e300 is right-aligned, giving 65534 blanks and then "7".
TEST(TFuncFormulasTest, StrCapsItsWidth) {
  auto lib = TFuncFormulas::New();
  Value blank = lib->Ejecutar("STR", Args({Value(), N(4e9)}));
  ASSERT_TRUE(blank.IsText());
  EXPECT_EQ(blank.AsText().size(), 65535u);
  Value padded = lib->Ejecutar("STR", Args({7, N(1e300)}));
  ASSERT_TRUE(padded.IsText());
  EXPECT_EQ(padded.AsText().size(), 65535u);
  EXPECT_EQ(padded.AsText().back(), '7');
}

// RGB clamps each part to 0 to 255 and truncates the fraction: 300 gives ff, -5 gives 00, and
// "12.7" gives 12, which is 0c. Text that is not numeric reads as 0. Fewer than three arguments,
// or a nil, is rejected.
TEST(TFuncFormulasTest, ColourFunction) {
  RunFuncCases({
      {"RGB", {255, 128, 0}, "#ff8000"},
      {"RGB", {300, -5, "12.7"}, "#ff000c"},
      {"RGB", {N(1e300), N(-1e300), "abc"}, "#ff0000"},
      {"RGB", {1, 2}, "[Funcion RGB no valida]"},
      {"RGB", {Value(), 2, 3}, "[Funcion RGB no valida]"},
  });
}

// ---------------------------------------------------------------- files

class TFuncFormulasFileTest : public ::testing::Test {
 protected:
  // SetUp makes a temporary tree named with the process id, so parallel processes do not collide.
  // It writes one file at the top and one under public/, then makes the tree the working directory
  // so that LOADFILE resolves relative names there.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("zr_funcformulas_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "public");
    Write(dir_ / "direct.txt", kBytes);
    Write(dir_ / "public" / "only_public.txt", "from public");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before the tree is removed, so the process is not left inside
    // a deleted directory.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The stream is opened in binary, so CR LF and the other bytes are written exactly as given.
  static void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // CR LF, a NUL, a high byte and a trailing 0x1A: all must come back.
  const std::string kBytes = std::string("line\r\n\0\xFF end\x1A", 13);
  std::filesystem::path old_, dir_;
};

// LOADFILE trims the name and finds it either in the working directory or in public/, also under a
// folder name in other case. The second argument is the default, given in its text form, and it is
// "" when absent. A blank name, a folder, or a name that holds a NUL gives the default.
// HB_MEMOREAD reads the same way and gives "" when the read fails.
TEST_F(TFuncFormulasFileTest, LoadFileResolvesAndReturnsBytesUnchanged) {
  // The name is 15 bytes, so the NUL and ".png" stay inside it. The call must refuse it rather
  // than open direct.txt through the part before the NUL.
  const std::string nulName("direct.txt\0.png", 15);
  RunFuncCases({
      {"LOADFILE", {"direct.txt"}, T(kBytes)},
      {"LOADFILE", {"  direct.txt  "}, T(kBytes)},
      {"LOADFILE", {"only_public.txt"}, "from public"},
      {"LOADFILE", {"public/only_public.txt"}, "from public"},
      {"LOADFILE", {"PUBLIC/only_public.txt"}, "from public"},
      {"LOADFILE", {"x.txt", "none"}, "none"},
      {"LOADFILE", {"x.txt"}, ""},
      {"LOADFILE", {"x.txt", 5}, "5"},
      {"LOADFILE", {"   ", "none"}, "none"},
      {"LOADFILE", {}, ""},
      {"LOADFILE", {"public", "a folder"}, "a folder"},
      {"LOADFILE", {T(nulName), "refused"}, "refused"},
      {"HB_MEMOREAD", {"direct.txt"}, T(kBytes)},
      {"HB_MEMOREAD", {"only_public.txt"}, "from public"},
      {"HB_MEMOREAD", {"x.txt"}, ""},
  });
}

// A file of `size` bytes that takes no disk: truncate extends it unwritten.
void Sparse(const std::filesystem::path& p, std::uint64_t size) {
  // After one byte is written, truncate sets the length to size. An ASSERT here only returns from
  // this helper, not from the calling test.
  std::ofstream(p, std::ios::binary) << "x";
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
}

// A file above the size limit is not read: the call gives its default, as
// for a file that is not there. A file of exactly the limit is read.
TEST_F(TFuncFormulasFileTest, FilesAboveTheSizeLimitGiveTheDefault) {
  // The default limit is 50 MiB, which is 52428800 bytes.
  EXPECT_EQ(TFuncFormulas::kMaxBytesFicheroDefecto, 50u * 1024 * 1024);
  // Both files are 14 bytes, one above the 13-byte limit set just below.
  Sparse(dir_ / "over.txt", kBytes.size() + 1);
  Sparse(dir_ / "public" / "over_public.txt", kBytes.size() + 1);
  auto lib = TFuncFormulas::New();
  lib->Create();
  // SetMaxBytesFichero returns the library so calls can be chained. A limit equal to kBytes.size()
  // shows that a file of exactly the limit is still read.
  EXPECT_EQ(lib->SetMaxBytesFichero(kBytes.size()).GetMaxBytesFichero(), kBytes.size());
  RunFuncCases(*lib, {
      {"LOADFILE", {"direct.txt", "none"}, T(kBytes)},
      {"LOADFILE", {"over.txt", "none"}, "none"},
      {"LOADFILE", {"over.txt", 5}, "5"},
      {"LOADFILE", {"over.txt"}, ""},
      {"LOADFILE", {"over_public.txt", "none"}, "none"},
      {"HB_MEMOREAD", {"over.txt"}, ""},
  });

  // 100 GB under the default limit, also when a formula asks.
  Sparse(dir_ / "huge.txt", std::uint64_t{100} << 30);
  // These cases do not get *lib, so its 13-byte limit does not apply here. 100 GiB (107374182400
  // bytes) is far above the 50 MiB default, and the file gives its default through the library and
  // through the evaluator, with no error recorded.
  RunFuncCases({{"LOADFILE", {"huge.txt", "none"}, "none"}, {"HB_MEMOREAD", {"huge.txt"}, ""}});
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  EXPECT_TRUE(Identical(evaluator->Evaluar(Value("LOADFILE('huge.txt', 'none')"), Value(Hash())), Value("none")));
  EXPECT_EQ(evaluator->GetLastError(), "");
  evaluator->End();
}

// Memory that cannot be had while a file is read gives the default: a 1 GB
// file under a raised limit, in a child process limited to 512 MB of address
// space. (The address sanitizer reserves far more than that, so it is left
// out there.)
TEST_F(TFuncFormulasFileTest, MemoryThatCannotBeHadGivesTheDefault) {
#ifdef ZR_TEST_ASAN
  GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
#else
  // The limit is raised to 2 GiB, so a 1 GiB file passes the size check. Under the 512 MiB
  // address-space cap its read must then fail on memory and give the default instead of ending the
  // process.
  Sparse(dir_ / "huge.txt", std::uint64_t{1} << 30);
  const auto check = [] {
    auto lib = TFuncFormulas::New();
    lib->Create();
    lib->SetMaxBytesFichero(std::uint64_t{2} << 30);
    return Identical(lib->Ejecutar("LOADFILE", Args({"huge.txt", "none"})), Value("none"));
  };
  // The check runs in a child process, and the child must exit with code 0.
  EXPECT_EXIT(prueba::ComprobarConMemoriaLimitada(std::uint64_t{512} << 20, check), ::testing::ExitedWithCode(0), "");
#endif
}

// ---------------------------------------------------------------- barcode

TEST(TFuncFormulasTest, BarcodeGoesThroughTheInstalledBuilder) {
  auto lib = TFuncFormulas::New();
  // With only one argument BARCODE is rejected, but it still answers with a hash tagged "barcode"
  // that carries an "error" entry, not with a bracketed text.
  Value missing = lib->Ejecutar("BARCODE", Args({"CODE128"}));
  EXPECT_EQ(ExpressionText(missing), R"({"tipo"=>"barcode", "error"=>"Funcion Barcode no valida"})");

  // With no builder installed, the answer is a hash whose fourth key is "error".
  TFuncFormulas::SetBarcodeBuilder(nullptr);
  Value none = lib->Ejecutar("BARCODE", Args({"CODE128", "12345"}));
  ASSERT_TRUE(none.IsHash());
  EXPECT_EQ(none.AsHash().KeyAt(3), "error");
  EXPECT_EQ(none.AsHash().Get("tipo").AsText(), "barcode");

  // The arguments reach the builder by position: BARCODE's first argument is
  // the builder's content, its second the symbology.
  Value seenContent, seenType;
  // The builder is static and shared by every library. It is reset right after the call, so no
  // later test can reach this lambda and the locals it captures by reference.
  TFuncFormulas::SetBarcodeBuilder([&](const Value& uContent, const Value& uType) {
    seenContent = uContent;
    seenType = uType;
    Hash h;
    h.Set("tipo", "barcode");
    return Value(h);
  });
  Value built = lib->Ejecutar("BARCODE", Args({12345, "CODE128"}));
  TFuncFormulas::SetBarcodeBuilder(nullptr);
  EXPECT_TRUE(built.IsHash());
  EXPECT_TRUE(Identical(seenContent, Value(12345)));
  EXPECT_TRUE(Identical(seenType, Value("CODE128")));
}

// ---------------------------------------------------------------- through formulas

TEST(TFuncFormulasTest, FormulasReachTheLibraryThroughTheEvaluator) {
  // Formulas reach the library through the evaluator with the variables NOMBRE and IMPORTE. Mid$,
  // ATRIM, FSTR and Date$ are aliases the evaluator maps to library functions. Subtracting two
  // CTOD dates gives days. A call the library rejects returns its bracketed text and also sets
  // GetLastError.
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  Hash vars;
  vars.Set("NOMBRE", Value("a\xC3\xB1o"));
  vars.Set("IMPORTE", Value::Num(1234.5, 2));
  const struct {
    const char* formula;
    Value expected;
    bool error;
  } cases[] = {
      {"SUBSTR(NOMBRE, 2, 1)", "\xC3\xB1", false},
      {"Mid$('abcdef', 2, 3)", "bcd", false},
      {"ATRIM('  x  ')", "x", false},
      {"FSTR(IMPORTE, '@E 999,999.99')", "  1.234,50", false},
      {"Date$('20240131')", "31/01/2024", false},
      {"LEN(NOMBRE) + 1", N(4), false},
      {"ROUND(2.675, 2)", N(2.68, 2), false},
      {"STR(0.125, 10, 2)", "      0.13", false},
      {"RGB(255, 128, 0)", "#ff8000", false},
      {"CTOD('10/01/2024') - CTOD('01/01/2024')", N(9), false},
      {"CTOD('2024-01-31')", "[Funcion CToD no valida]", true},
      {"SUBSTR('abc', 'x')", "[Funcion SubStr no valida]", true},
  };
  // Each formula is checked for its value and for whether an error was recorded. A successful
  // formula must leave the last error empty.
  for (const auto& c : cases) {
    Value r = evaluator->Evaluar(Value(c.formula), Value(vars));
    EXPECT_TRUE(Identical(r, c.expected)) << c.formula << " gave " << ExpressionText(r);
    EXPECT_EQ(!evaluator->GetLastError().empty(), c.error) << c.formula;
  }
  evaluator->End();
}

}  // namespace
}  // namespace zr
