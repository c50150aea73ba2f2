#include "engine/values/Json.h"

#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "engine/values/TextForms.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JsonFlatten.h"

namespace zr {
namespace {

TEST(JsonTest, ReadsNumbersWithTheDecimalsOfTheirText) {
  struct Case {
    std::string text;
    double value;
    int decimals;
  };
  const Case cases[] = {
      {"12", 12, 0},       {"-3", -3, 0},         {"0.125", 0.125, 3}, {"2.50", 2.5, 2},
      {"1e3", 1000, 0},    {"1.5E+2", 150, 1},    {"-0.0", 0, 1},      {"123456789012345678901", 123456789012345678901.0, 0},
      // Below the smallest double: zero, whether by zeros or by exponent.
      {"1e-400", 0, 0},    {"-25.5e-999", 0, 1},  {"0." + std::string(400, '0') + "1", 0, 401},
      // A negative exponent adds its digits, so that writing keeps the value.
      {"2.5E-3", 0.0025, 4}, {"-1.25e-1", -0.125, 3}, {"5e-7", 5e-7, 7}, {"1e-320", 1e-320, 320},
  };
  for (const Case& c : cases) {
    Value v = JsonRead(c.text);
    ASSERT_TRUE(v.IsNumber()) << c.text;
    EXPECT_EQ(v.Num(), c.value) << c.text;
    EXPECT_EQ(v.Decimals(), c.decimals) << c.text;
  }
  EXPECT_EQ(NumberTextTrim(JsonRead("0.125").AsNumber()), "0.125");
  const Value small = JsonRead("[2.5E-3, 1e-320]");
  EXPECT_TRUE(Identical(JsonRead(JsonWrite(small)), small)) << JsonWrite(small);
}

// JSON allows any magnitude: beyond the range of a double a number reads as
// infinity with its sign, below it as zero, and the rest of the text is read
// (the reader refuses such numbers itself, so the whole text is read again).
TEST(JsonTest, NumbersBeyondTheRangeOfADoubleReadAsInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string huge = "1" + std::string(400, '0');
  struct Case {
    std::string text;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"[1e400]", {inf}},
      {"[-1e400, 2]", {-inf, 2}},
      {"[1E+309, 1e-400, 0.5e309]", {inf, 0, inf}},
      {"[" + huge + ", -" + huge + ".5]", {inf, -inf}},
      {"[1797693134862315700" + std::string(290, '0') + "]", {1.7976931348623157e308}},
      {"[1e99999999999999999999, 7]", {inf, 7}},
      {R"(["1e400 \"[", 1e400, {"k-1e400": -1e400}, 3])", {}},
      // Exponents at the edge of a 64-bit integer, with digits before them.
      {"[10e9223372036854775807, -1e9223372036854775808]", {inf, -inf}},
      {"[0.01e-9223372036854775807, 1e-9223372036854775808]", {0, 0}},
  };
  for (const Case& c : cases) {
    const Value v = JsonRead(c.text);
    ASSERT_TRUE(v.IsArray()) << c.text;
    if (c.values.empty()) continue;
    ASSERT_EQ(v.AsArray().Len(), c.values.size()) << c.text;
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(v.AsArray()[i].Num(), c.values[i]) << c.text << " " << i;
  }
  // Strings keep their bytes, and numbers after them keep their order.
  const Array mixed = JsonRead(cases[6].text).AsArray();
  ASSERT_EQ(mixed.Len(), 4u);
  EXPECT_EQ(mixed[0].AsText(), "1e400 \"[");
  EXPECT_EQ(mixed[1].Num(), inf);
  EXPECT_EQ(mixed[2].AsHash().Get("k-1e400").Num(), -inf);
  EXPECT_EQ(mixed[3].Num(), 3);

  // A text that is no JSON stays no JSON with a huge number in it.
  for (const char* bad : {"[1e400,]", "[1e400 1]", "[01e400]", "[1e400, 1.]", "[1e400, -]", "{1e400: 1}",
                          "[1e400, 1e]", "[1e400"}) {
    EXPECT_TRUE(JsonRead(bad).IsNil()) << bad;
  }
  // Only the first value counts, whatever follows it.
  EXPECT_EQ(JsonRead("1e400 x").Num(), inf);
  EXPECT_EQ(JsonRead("[1e400] -").AsArray()[0].Num(), inf);
}

TEST(JsonTest, ReadsTheFirstValueAndKeepsKeyOrderAndBytes) {
  Value v = JsonRead(R"( {"b": [1, true, null], "a": "x\u00e9\"\n", "raw": "caf)" "\xC3\xA9" R"("} trailing)");
  ASSERT_TRUE(v.IsHash());
  const Hash& h = v.AsHash();
  ASSERT_EQ(h.Len(), 3u);
  EXPECT_EQ(h.KeyAt(0), "b");
  EXPECT_EQ(h.KeyAt(1), "a");
  EXPECT_EQ(h.Get("a").AsText(), "x\xC3\xA9\"\n");
  EXPECT_EQ(h.Get("raw").AsText(), "caf\xC3\xA9");
  const Array& a = h.Get("b").AsArray();
  ASSERT_EQ(a.Len(), 3u);
  EXPECT_TRUE(a[1].AsLogical());
  EXPECT_TRUE(a[2].IsNil());
  EXPECT_TRUE(h.Has("b"));

  // Bytes that are no valid UTF-8 pass unchanged; a surrogate pair decodes.
  EXPECT_EQ(JsonRead("\"\xFF\xFE\"").AsText(), "\xFF\xFE");
  EXPECT_EQ(JsonRead(R"("\ud83d\ude00")").AsText(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(JsonRead("7 8").Num(), 7);
}

TEST(JsonTest, InvalidOrTooDeepTextGivesNil) {
  for (const char* bad : {"", "   ", "tru", "{\"a\":}", "[1,", "'x'", "{a:1}", "\"open", "-"}) {
    EXPECT_TRUE(JsonRead(bad).IsNil()) << bad;
  }
  std::string ok(kJsonMaxDepth, '[');
  ok += std::string(kJsonMaxDepth, ']');
  EXPECT_TRUE(JsonRead(ok).IsArray());
  std::string deep(kJsonMaxDepth + 1, '[');
  deep += std::string(kJsonMaxDepth + 1, ']');
  EXPECT_TRUE(JsonRead(deep).IsNil());
  EXPECT_TRUE(JsonRead(std::string(200000, '[')).IsNil());
}

TEST(JsonTest, WriteReadsBackWithOrderDecimalsAndBytes) {
  Hash h;
  h.Set("b", Value::Num(2.5, 2));
  h.Set("a", Value::Num(0.1, 2));
  h.Set("n", Value());
  h.Set("t", Value("caf\xC3\xA9 \"q\"\t\\"));
  Array arr;
  arr.Add(Value(12));
  arr.Add(Value(false));
  arr.Add(Value(Hash()));
  h.Set("arr", Value(arr));
  h.Set("d", Value(Date::FromYMD(2026, 9, 7)));
  std::string text = JsonWrite(Value(h));
  EXPECT_NE(text.find("\"b\": 2.50"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  \"a\": 0.10"), std::string::npos) << text;
  Value back = JsonRead(text);
  ASSERT_TRUE(back.IsHash());
  h.Set("d", Value("20260907"));
  EXPECT_TRUE(Identical(back, Value(h))) << text;
}

TEST(JsonTest, WriterCutsCyclesAndNonFiniteNumbers) {
  Hash h;
  h.Set("self", Value(h));
  h.Set("inf", Value::Num(1.0 / 0.0));
  Value back = JsonRead(JsonWrite(Value(h)));
  ASSERT_TRUE(back.IsHash());
  EXPECT_TRUE(back.AsHash().Get("self").IsNil());
  EXPECT_TRUE(back.AsHash().Get("inf").IsNil());
  h.Clear();  // break the cycle

  // A chain deeper than the cap ends in null and still reads back.
  Array root;
  Array cur = root;
  for (int i = 0; i < kJsonMaxDepth + 5; ++i) {
    Array next;
    cur.Add(Value(next));
    cur = next;
  }
  Value deep = JsonRead(JsonWrite(Value(root)));
  ASSERT_TRUE(deep.IsArray());
  int depth = 1;
  for (Value at = deep; at.AsArray().Len() == 1 && at.AsArray()[0].IsArray(); at = at.AsArray()[0]) ++depth;
  EXPECT_EQ(depth, kJsonMaxDepth);
}

// A template-like value whose written text is checked in (json_written.json)
// and was parsed by an outside JSON reader into json_oracle.tsv.
Value JsonSample() {
  Hash style;
  style.Set("fontSize", Value::Num(10.5, 1));
  style.Set("color", Value("#1a2b3c"));
  Hash doc;
  doc.Set("cType", Value("TDocument"));
  doc.Set("zeta", Value::Num(2.5, 2));
  doc.Set("alpha", Value::Num(0.1, 2));
  doc.Set("neg", Value::Num(-0.001, 2));
  doc.Set("whole", Value(12));
  doc.Set("amount", Value::Num(-7.125, 3));
  doc.Set("big", Value::Num(1e20, 0));
  doc.Set("huge", Value::Num(12345678901234567890123.0, 0));
  doc.Set("tiny", Value::Num(5e-7, 6));
  doc.Set("text", Value("say \"hi\"\\ \t/\n\x01 end"));
  doc.Set("utf8", Value("\xC3\x81rbol \xE2\x82\xAC \xF0\x9F\x98\x80"));
  doc.Set("", Value(""));
  doc.Set("key \"q\"", Value(true));
  doc.Set("off", Value(false));
  doc.Set("none", Value());
  doc.Set("date", Value(Date::FromYMD(2026, 9, 7)));
  Array list;
  list.Add(Value(1));
  list.Add(Value(Array()));
  list.Add(Value(Hash()));
  list.Add(Value(style));
  doc.Set("aObjects", Value(list));
  doc.Set("style", Value(style));
  return Value(doc);
}

TEST(JsonTest, WrittenTextMatchesTheOutsideReader) {
  const std::string written = JsonWrite(JsonSample());
  EXPECT_EQ(written, ReadFile(test::DataPath("values/json_written.json"))) << written;
  const test::TsvRows ours = test::FlattenJson(JsonSample());
  std::vector<std::vector<std::string>> oracle = test::ReadTsv("values/json_oracle.tsv");
  for (auto& row : oracle) row.resize(3);  // a trailing empty field is dropped by nothing
  EXPECT_EQ(ours, oracle);
  // Our reader gives back what the outside reader saw.
  EXPECT_EQ(test::FlattenJson(JsonRead(written)), oracle);
}

TEST(JsonTest, TruncatedAndRandomTextNeverCrashes) {
  const std::string good = JsonWrite(JsonSample());
  for (std::size_t n = 0; n < good.size(); ++n) {
    Value v = JsonRead(std::string_view(good).substr(0, n));
    EXPECT_TRUE(v.IsNil()) << n;  // the sample is one object: any cut breaks it
  }
  std::mt19937 rng(8259);
  const char alphabet[] = "{}[]\":,0123456789.eE+-tfnrulas \\u\x80\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = alphabet[rng() % (sizeof alphabet - 1)];
    JsonRead(bytes);  // anything but a crash
    std::string noise(rng() % 48, ' ');
    for (char& c : noise) c = alphabet[rng() % (sizeof alphabet - 1)];
    JsonRead(noise);
  }
}

}  // namespace
}  // namespace zr
