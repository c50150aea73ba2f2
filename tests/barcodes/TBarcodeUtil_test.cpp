/*
 * Tests the barcode builder: type names are normalised, and Crear gives either a symbol descriptor
 * or a four-key error descriptor. Descriptor keys come in a fixed order with margins, and Code 128
 * symbol values are checked through a peer class. Module strings from a TSV must stay unchanged,
 * long digit runs are checked, and linear symbols are decoded by outside decoders. Finally BARCODE
 * is called through the formula library.
 */
#include "engine/barcodes/TBarcodeUtil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/formulas/TFuncFormulas.h"
#include "tests/support/BarcodeDecoders.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ValueBuilders.h"

namespace zr {

// Gives the tests the list of Code 128 symbol values that TBarcodeUtil::Code128Valores computes,
// from start value to stop.
class TBarcodeUtilTestPeer {
 public:
  static std::vector<int> Valores(std::string_view cText, bool lGs1) {
    return TBarcodeUtil::Code128Valores(cText, lGs1);
  }
};

namespace {

using test::Expr;

// The ASCII group separator (0x1D), which GS1-128 content may hold and plain CODE128 rejects.
const std::string kGS = "\x1D";

// Joins the hash keys with commas in iteration order, so key order can be compared as one string.
std::string Keys(const Value& v) {
  std::string s;
  for (const auto& [k, _] : v.AsHash()) s += (s.empty() ? "" : ",") + k.str();
  return s;
}

// A new builder for each call.
Value Crear(const Value& content, const Value& type) { return TBarcodeUtil::New()->Crear(content, type); }

TEST(TBarcodeUtilTest, NamesKeepAsciiLettersAndDigits) {
  // Only ASCII letters and digits are kept and upper-cased, so the en dash bytes in "EAN–13"
  // vanish; aliases map to one code (GS1-128 → EAN128), while unknown names and non-text values
  // give "".
  const std::pair<const char*, const char*> cases[] = {
      {"EAN13", "EAN13"},       {"ean-13", "EAN13"},     {"EAN 8", "EAN8"},     {"Code 128", "CODE128"},
      {"GS1-128", "EAN128"},    {"ean128", "EAN128"},    {"Data Matrix", "DATAMATRIX"},
      {"qr", "QR"},             {"QR Code", "QR"},       {"EAN\xE2\x80\x93" "13", "EAN13"},
      {"CODE128B", ""},         {"UPC", ""},             {"PDF417", ""},        {"", ""},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(TBarcodeUtil::NormalizarTipo(Value(name)), code) << name;
  EXPECT_EQ(TBarcodeUtil::NormalizarTipo(Value(8)), "");
}

TEST(TBarcodeUtilTest, CrearGivesTheTextOrTheMessage) {
  struct Case {
    Value content;
    const char* type;
    std::string texto;  // of a symbol
    const char* error;  // or the message of an error descriptor
  };
  const std::string text271(271, 'q');
  // Worked check digits: for 123456789012 the digits weighted 1,3,1,… sum to 26 + 3 × 22 = 92, so
  // the check is 8; for EAN-8 1234567 the weights 3,1,… give 60, so the check is 0.
  const Case cases[] = {
      {Value::Num(123456789012.0), "EAN13", "1234567890128", nullptr},
      {Value("1234567"), "ean-8", "12345670", nullptr},
      {Value("5901234123457"), "EAN13", "5901234123457", nullptr},
      {Value("5901234123458"), "EAN13", "", "Digito de control EAN-13 no valido."},
      {Value(""), "EAN13", "", "EAN-13 debe contener 12 o 13 digitos."},
      {Value(" 123456789012"), "EAN13", "", "EAN-13 debe contener 12 o 13 digitos."},
      {Value("12345678901a"), "EAN13", "", "EAN-13 debe contener 12 o 13 digitos."},
      {Value("96385074"), "EAN8", "96385074", nullptr},
      {Value("96385075"), "EAN8", "", "Digito de control EAN-8 no valido."},
      {Value("123456"), "EAN8", "", "EAN-8 debe contener 7 u 8 digitos."},
      {Value(""), "EAN8", "", "EAN-8 debe contener 7 u 8 digitos."},
      {Value("anything"), "PDF417", "", "Tipo de codigo de barras no soportado."},
      {Value(""), "PDF417", "", "Tipo de codigo de barras no soportado."},
      {Value(""), "CODE128", "", "Contenido de codigo de barras vacio."},
      {Value(""), "GS1-128", "", "Contenido de codigo de barras vacio."},
      {Value(""), "QR", "", "Contenido de codigo de barras vacio."},
      {Value(""), "DATAMATRIX", "", "Contenido de codigo de barras vacio."},
      {Value(), "CODE128", "", "Contenido de codigo de barras vacio."},
      {Value(false), "CODE128", "", "Contenido de codigo de barras vacio."},
      {Value(true), "CODE128", "1", nullptr},
      {Value::Num(12, 2), "CODE128", "12", nullptr},
      {Value::Num(2.5, 2), "CODE128", "2.50", nullptr},
      {Value("AB" + kGS + "12"), "CODE128", "", "CODE128 admite caracteres ASCII imprimibles."},
      {Value("AB" + kGS + "12"), "GS1-128", "AB" + kGS + "12", nullptr},
      {Value("a\xC3\xB1o"), "CODE128", "", "CODE128 admite caracteres ASCII imprimibles."},
      {Value("a\xC3\xB1o"), "EAN128", "", "EAN128 admite ASCII imprimible y separadores GS."},
      {Value("line\nbreak"), "CODE128", "", "CODE128 admite caracteres ASCII imprimibles."},
      {Value(text271), "QR", text271, nullptr},
      {Value(text271 + "q"), "QR", "", "QR admite hasta 271 bytes en esta version."},
      {Value(std::string(288, '1')), "DATAMATRIX", std::string(288, '1'), nullptr},
      {Value(std::string(145, 'A')), "DATAMATRIX", "", "Contenido Data Matrix demasiado largo."},
  };
  for (const Case& c : cases) {
    const std::string what = Expr(c.content) + " as " + c.type;
    const Value d = Crear(c.content, Value(c.type));
    ASSERT_TRUE(d.IsHash()) << what;
    if (c.error) {
      // An error gives exactly these four keys, with barcodeTipo and texto empty.
      EXPECT_EQ(Expr(d), Expr(test::H({{"tipo", "barcode"}, {"barcodeTipo", ""}, {"texto", ""}, {"error", c.error}})))
          << what;
    } else {
      EXPECT_FALSE(d.AsHash().Has("error")) << what << ": " << Expr(d.AsHash().Get("error"));
      EXPECT_EQ(d.AsHash().Get("texto"), Value(c.texto)) << what;
    }
  }
}

TEST(TBarcodeUtilTest, DescriptorKeysInOrder) {
  struct Case {
    const char* content;
    const char* type;
    const char* code;
    const char* keys;
    std::size_t nModules;  // of "bits", or rows of "matriz"
  };
  const char* kLinear = "tipo,barcodeTipo,texto,bits,margenIzquierdoModulos,margenDerechoModulos,mostrarTexto";
  const char* kMatrix = "tipo,barcodeTipo,texto,matriz,margenModulos,mostrarTexto";
  // Module counts: EAN-13 is 3 + 42 + 5 + 42 + 3 = 95 and EAN-8 is 3 + 28 + 5 + 28 + 3 = 67. Code
  // 128 is 11 per value plus 13 for the stop, so AB12345's nine values give 101 and GS1's extra
  // FNC1 gives 112.
  const Case cases[] = {
      {"123456789012", "EAN13", "EAN13", kLinear, 95},  {"1234567", "EAN8", "EAN8", kLinear, 67},
      {"AB12345", "CODE128", "CODE128", kLinear, 101},  {"AB12345", "GS1128", "EAN128", kLinear, 112},
      {"HELLO", "QR", "QR", kMatrix, 21},               {"HELLO", "DataMatrix", "DATAMATRIX", kMatrix, 12},
  };
  for (const Case& c : cases) {
    const Hash d = Crear(Value(c.content), Value(c.type)).AsHash();
    EXPECT_EQ(Keys(d), c.keys) << c.type;
    EXPECT_EQ(d.Get("barcodeTipo").AsText(), c.code);
    EXPECT_EQ(d.Get("mostrarTexto"), Value(true));
    if (d.Has("bits")) {
      EXPECT_EQ(d.Get("bits").AsText().size(), c.nModules) << c.type;
      EXPECT_EQ(d.Get("bits").AsText().find_first_not_of("01"), std::string::npos);
    } else {
      EXPECT_EQ(d.Get("matriz").AsArray().Len(), c.nModules) << c.type;
    }
  }
  const Hash ean13 = Crear(Value("123456789012"), Value("EAN13")).AsHash();
  // EAN-13 has 11 quiet modules left and 7 right, and its guard pattern 101 at both ends.
  EXPECT_EQ(ean13.Get("margenIzquierdoModulos"), Value(11));
  EXPECT_EQ(ean13.Get("margenDerechoModulos"), Value(7));
  EXPECT_EQ(ean13.Get("bits").AsText().substr(0, 3), "101");
  EXPECT_EQ(ean13.Get("bits").AsText().substr(92), "101");
  // The quiet zone is 4 modules for QR and 1 for Data Matrix.
  EXPECT_EQ(Crear(Value("X"), Value("QR")).AsHash().Get("margenModulos"), Value(4));
  EXPECT_EQ(Crear(Value("X"), Value("DATAMATRIX")).AsHash().Get("margenModulos"), Value(1));
}

TEST(TBarcodeUtilTest, Code128SymbolValues) {
  struct Case {
    std::string text;
    bool gs1;
    std::vector<int> values;  // start to stop
  };
  // Values include the check before stop 106. For "12345": Start C 105, pairs 12 and 34, Code B
  // 100, '5' as 21, then check (105 + 12 + 68 + 300 + 84) mod 103 = 54. Three digits alone stay in
  // set B, and 102 is FNC1 in GS1. GS without GS1, and DEL, give no values.
  const Case cases[] = {
      {"12345", false, {105, 12, 34, 100, 21, 54, 106}},
      {"AB12345", false, {104, 33, 34, 17, 99, 23, 45, 7, 106}},
      {"123", false, {104, 17, 18, 19, 8, 106}},
      {"A1234B", false, {104, 33, 99, 12, 34, 100, 34, 78, 106}},
      {"A12345B", false, {104, 33, 17, 99, 23, 45, 100, 34, 78, 106}},
      {"0109501101530003" + kGS + "10ABC",
       true,
       {105, 102, 1, 9, 50, 11, 1, 53, 0, 3, 102, 10, 100, 33, 34, 35, 20, 106}},
      {"AB" + kGS, false, {}},
      {"\x7F", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBarcodeUtilTestPeer::Valores(c.text, c.gs1), c.values) << c.text;
    if (c.values.empty()) continue;
    const Value d = Crear(Value(c.text), Value(c.gs1 ? "EAN128" : "CODE128"));
    // Bits are 11 per value before the stop, plus 13 for the stop.
    EXPECT_EQ(d.AsHash().Get("bits").AsText().size(), 11 * (c.values.size() - 1) + 13) << c.text;
  }
}

// Digit runs of 1 to 13 digits alone, between letters, after and before one
// letter, twice in a text, and around a group separator in GS1-128: the
// module strings of barcodes/code128_digit_runs.tsv were written by the
// builder as it counted every run whole, and must not change.
TEST(TBarcodeUtilTest, Code128DigitRunsKeepTheirModules) {
  const auto rows = test::ReadTsv("barcodes/code128_digit_runs.tsv");
  // 78 rows of text, type and bits; a literal <GS> in the text stands for the separator byte.
  ASSERT_EQ(rows.size(), 78u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    std::string text = row[0];
    if (const auto gs = text.find("<GS>"); gs != std::string::npos) text.replace(gs, 4, kGS);
    EXPECT_EQ(Crear(Value(text), Value(row[1])).AsHash().Get("bits"), Value(row[2])) << row[0];
  }
}

// A run of 100,000 digits (and one more) alone or after a letter: set C from
// the start or after one switch, then pairs, an odd digit last in set B (or
// first, after a letter).
TEST(TBarcodeUtilTest, Code128LongDigitRunsTakePairs) {
  for (const std::size_t n : {100000u, 100001u}) {
    std::string digits;
    // Digits follow (i × 7 + 3) mod 10 so every digit occurs and the pairs vary.
    for (std::size_t i = 0; i < n; ++i) digits += static_cast<char>('0' + (i * 7 + 3) % 10);
    for (const std::string prefix : {"", "A"}) {
      std::vector<int> expected{prefix.empty() ? 105 : 104};
      std::size_t p = 0;
      if (!prefix.empty()) {
        // Set B values are the character code minus 32, so 'A' is 33; with an odd run after a
        // letter, the first digit stays in B before the switch to C.
        expected.push_back(prefix[0] - 32);
        if (n % 2 == 1) expected.push_back(digits[p++] - 32);
        expected.push_back(99);
      }
      for (; p + 1 < n; p += 2) expected.push_back((digits[p] - '0') * 10 + (digits[p + 1] - '0'));
      if (p < n) expected.insert(expected.end(), {100, digits[p] - 32});
      long sum = expected[0];
      // A weighted sum over about 50,000 pairs (index up to about 50,000, value up to 99) goes
      // past the int range, so it is summed as long.
      for (std::size_t i = 1; i < expected.size(); ++i) sum += static_cast<long>(expected[i]) * static_cast<long>(i);
      expected.insert(expected.end(), {static_cast<int>(sum % 103), 106});
      EXPECT_EQ(TBarcodeUtilTestPeer::Valores(prefix + digits, false), expected) << prefix << " + " << n;
    }
  }
}

// Every linear symbol read back by two outside decoders; GS1-128 carries its
// symbology identifier.
TEST(TBarcodeUtilTest, OutsideDecodersReadLinearSymbolsBack) {
  std::string printable, pairs;
  // Every printable ASCII character from 32 to 126, and all pairs 00 to 99 (200 digits), which
  // cover every set C value.
  for (int c = 32; c <= 126; ++c) printable += static_cast<char>(c);
  for (int n = 0; n < 100; ++n) pairs += std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  struct Case {
    std::string content;
    const char* type;
    const char* identifier;
  };
  const Case cases[] = {
      {"590123412345", "EAN13", "]E0"},
      {"4006381333931", "EAN13", "]E0"},
      {"9780201379624", "EAN13", "]E0"},
      {"1234567", "EAN8", "]E4"},
      {"96385074", "EAN8", "]E4"},
      {"12345", "CODE128", "]C0"},
      {"AB12345", "CODE128", "]C0"},
      {"123", "CODE128", "]C0"},
      {"A12345B6789012c", "CODE128", "]C0"},
      {printable, "CODE128", "]C0"},
      {pairs, "CODE128", "]C0"},
      {"0109501101530003" + kGS + "10ABC", "GS1-128", "]C1"},
      {"00123456789012345675", "EAN128", "]C1"},
  };
  std::vector<test::SymbolToDecode> symbols;
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    const Hash d = Crear(Value(c.content), Value(c.type)).AsHash();
    ASSERT_TRUE(d.Has("bits")) << c.content << ": " << Expr(d.Get("error"));
    symbols.push_back({"linear", d.Get("bits").AsText()});
    texts.push_back(d.Get("texto").AsText());
  }
  const auto reads = test::DecodeSymbols(symbols);
  ASSERT_EQ(reads.size(), symbols.size()) << "decoders missing: install scripts/deps/barcodes.txt";
  for (std::size_t i = 0; i < reads.size(); ++i) {
    ASSERT_EQ(reads[i].size(), 2u) << i;
    // The first decoder prefixes the symbology identifier (]E0 EAN-13, ]E4 EAN-8, ]C0 Code 128,
    // ]C1 GS1-128); texto is used rather than the input, so a 12-digit EAN-13 is compared with its
    // check digit added.
    EXPECT_EQ(reads[i][0], std::string(cases[i].identifier) + " " + test::ToHex(texts[i])) << cases[i].content;
    EXPECT_EQ(reads[i][1], test::ToHex(texts[i])) << cases[i].content;
  }
}

// BARCODE in a formula reaches the builder with its arguments by position.
TEST(TBarcodeUtilTest, FormulaFunctionBarcodeBuilds) {
  // The builder is installed before the library is created; BARCODE takes the content first and
  // the type second, and must return the same descriptor as a direct Crear.
  TBarcodeUtil::InstalarEnFuncFormulas();
  auto lib = TFuncFormulas::New();
  Array args;
  args.Add(Value("12345"));
  args.Add(Value("CODE128"));
  const Value d = lib->Ejecutar("BARCODE", args);
  EXPECT_EQ(Expr(d), Expr(Crear(Value("12345"), Value("CODE128"))));
  EXPECT_EQ(d.AsHash().Get("barcodeTipo").AsText(), "CODE128");
}

}  // namespace
}  // namespace zr
