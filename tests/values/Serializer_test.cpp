/*
 * Checks the value serializer by round trips and by hostile input. SamplePage builds one page
 * holding every scalar kind, odd numbers, binary text, an empty hash and an empty array. Round
 * trips must be Identical and keep hash order and decimal counts. Cycles, callables and nesting
 * past kSerializeMaxDepth become nil or are cut, and SerializeWhole reports whether a cut
 * happened. Truncated, extended or randomly altered bytes must read as nil, or at least not crash.
 */
#include "engine/values/Serializer.h"

#include <random>

#include <gtest/gtest.h>

namespace zr {
namespace {

Value SamplePage() {
  Hash item;
  item.Set("id", Value("t1"));
  item.Set("tipo", Value("texto"));
  item.Set("x", Value::Num(10.5, 2));
  // Negative zero, a huge number and text with a NUL and a high byte check that exact doubles and
  // raw bytes survive, not their printed forms.
  item.Set("y", Value::Num(-0.0, 0));
  item.Set("ancho", Value::Num(1e300, 4));
  item.Set("nada", Value());
  item.Set("visible", Value(true));
  item.Set("oculto", Value(false));
  item.Set("texto", Value(std::string("caf\xC3\xA9\0\xFF", 7)));
  item.Set("fecha", Value(Date::FromYMD(2026, 9, 7)));
  item.Set("vacia", Value(Date{}));
  // 86399999 ms is the last millisecond of the day.
  item.Set("hora", Value(Timestamp{Date::FromYMD(1999, 12, 31).julian, 86399999}));
  Hash empty;
  item.Set("estilo", Value(empty));
  Array objetos;
  objetos.Add(Value(item));
  objetos.Add(Value(Array()));
  Hash page;
  page.Set("objetos", Value(objetos));
  return Value(page);
}

TEST(SerializerTest, RoundTripKeepsEveryKindDecimalsAndOrder) {
  Value page = SamplePage();
  Value back = DeserializeValue(SerializeValue(page));
  EXPECT_TRUE(Identical(back, page));
  const Hash& item = back.AsHash().Get("objetos").AsArray()[0].AsHash();
  // "nada" is set sixth, after id, tipo, x, y and ancho, so index 5 shows the order survives even
  // for a nil value.
  EXPECT_EQ(item.KeyAt(5), "nada");
  EXPECT_EQ(item.Get("x").Decimals(), 2);
  for (const Value& scalar : {Value(), Value(7), Value("x"), Value::Num(2.5, 3)})
    EXPECT_TRUE(Identical(DeserializeValue(SerializeValue(scalar)), scalar));
}

TEST(SerializerTest, ObjectsCyclesAndDepthBecomeNil) {
  Hash h;
  h.Set("self", Value(h));
  h.Set("fn", Value::Fn([](std::span<const Value>) { return Value(); }));
  Value back = DeserializeValue(SerializeValue(Value(h)));
  ASSERT_TRUE(back.IsHash());
  EXPECT_TRUE(back.AsHash().Get("self").IsNil());
  EXPECT_TRUE(back.AsHash().Get("fn").IsNil());
  h.Clear();  // break the cycle

  Array root;
  Array cur = root;
  // The root gets kSerializeMaxDepth + 5 nested arrays below it; the output is cut, yet the root
  // still reads back as an array.
  for (int i = 0; i < kSerializeMaxDepth + 5; ++i) {
    Array next;
    cur.Add(Value(next));
    cur = next;
  }
  Value deep = DeserializeValue(SerializeValue(Value(root)));
  ASSERT_TRUE(deep.IsArray());
}

// An array nested `levels` containers deep.
Value Nested(int levels) {
  // Nested(1) is one empty array; each further level puts one array inside the last.
  Array root;
  Array cur = root;
  for (int i = 1; i < levels; ++i) {
    Array next;
    cur.Add(Value(next));
    cur = next;
  }
  return Value(root);
}

TEST(SerializerTest, WholeTellsWhetherAContainerWasCut) {
  Hash cycle;
  cycle.Set("self", Value(cycle));
  Hash shared;
  Array twice;
  twice.Add(Value(shared));
  twice.Add(Value(shared));
  struct Case {
    const char* name;
    Value v;
    bool whole;
  };
  // "At the cap" is whole while one level more is cut, so the cap counts containers the way Nested
  // does; a hash reached twice without a cycle is still whole.
  const Case cases[] = {
      {"page", SamplePage(), true},
      {"shared twice", Value(twice), true},
      {"at the cap", Nested(kSerializeMaxDepth), true},
      {"one past the cap", Nested(kSerializeMaxDepth + 1), false},
      {"1200 levels", Nested(1200), false},
      {"cycle", Value(cycle), false},
  };
  for (const Case& c : cases) {
    // "stale" shows the output is replaced rather than appended to, and it must equal
    // SerializeValue whether or not anything was cut.
    std::string bytes = "stale";
    EXPECT_EQ(SerializeWhole(c.v, bytes), c.whole) << c.name;
    EXPECT_EQ(bytes, SerializeValue(c.v)) << c.name;
    if (c.whole) {
      EXPECT_TRUE(Identical(DeserializeValue(bytes), c.v)) << c.name;
    }
  }
  cycle.Clear();  // break the cycle
}

TEST(SerializerTest, CorruptTruncatedOrRandomBytesReadAsNil) {
  const std::string good = SerializeValue(SamplePage());
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_TRUE(DeserializeValue(std::string_view(good).substr(0, n)).IsNil()) << n;
  EXPECT_TRUE(DeserializeValue(good + "x").IsNil());
  EXPECT_TRUE(DeserializeValue(std::string("ZRV1\x07\xFF\xFF\xFF\xFF\x0F", 10)).IsNil());
  std::string tooDeep = "ZRV1" + std::string(kSerializeMaxDepth + 1, '\x07');
  EXPECT_TRUE(DeserializeValue(tooDeep).IsNil());

  // The fixed seed makes the 3000 rounds repeatable. Each round changes one to four bytes of a
  // valid encoding, then feeds the same four-byte prefix followed by up to 63 bytes valued 0 to 9.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    DeserializeValue(bytes);  // anything but a crash
    std::string noise(rng() % 64, '\0');
    for (char& c : noise) c = static_cast<char>(rng() % 10);
    DeserializeValue("ZRV1" + noise);
  }
}

}  // namespace
}  // namespace zr
