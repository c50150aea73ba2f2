#include "engine/values/Json.h"

#include <gtest/gtest.h>

#include "engine/values/TextForms.h"

namespace zr {
namespace {

TEST(JsonTest, ReadsNumbersWithTheDecimalsOfTheirText) {
  struct Case {
    const char* text;
    double value;
    int decimals;
  };
  const Case cases[] = {
      {"12", 12, 0},       {"-3", -3, 0},         {"0.125", 0.125, 3}, {"2.50", 2.5, 2},
      {"1e3", 1000, 0},    {"1.5E+2", 150, 1},    {"-0.0", 0, 1},      {"123456789012345678901", 123456789012345678901.0, 0},
  };
  for (const Case& c : cases) {
    Value v = JsonRead(c.text);
    ASSERT_TRUE(v.IsNumber()) << c.text;
    EXPECT_EQ(v.Num(), c.value) << c.text;
    EXPECT_EQ(v.Decimals(), c.decimals) << c.text;
  }
  EXPECT_EQ(NumberTextTrim(JsonRead("0.125").AsNumber()), "0.125");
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
}

}  // namespace
}  // namespace zr
