/*
 * Tests the value model: kind codes, Number arithmetic with display decimals and half-away
 * rounding, and Julian-day dates. It also tests the ordered Hash with its inline and shared keys,
 * and containers that are shared handles until Clone. Objects and callables are checked through
 * Probe, an Object answering only "Ping" with its argument count. Tests that build reference
 * cycles clear them at the end so the containers can be freed.
 */
#include "engine/values/Value.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/values/Json.h"
#include "engine/values/Serializer.h"
#include "engine/values/TextForms.h"

namespace zr {
namespace {

class Probe : public Object {
 public:
  std::string_view ClassName() const override { return "Probe"; }
  bool RespondsTo(std::string_view op) const override { return op == "Ping"; }
  Value Send(std::string_view op, std::span<const Value> args) override {
    if (op != "Ping") return Value();
    return Value(static_cast<int>(args.size()));
  }
};

TEST(ValueTest, KindCodes) {
  struct Case {
    Value v;
    char code;
  };
  const Case cases[] = {
      {Value(), 'U'},
      {Value(true), 'L'},
      {Value(3), 'N'},
      {Value("x"), 'C'},
      {Value(Date::FromYMD(2026, 9, 7)), 'D'},
      {Value(Timestamp{}), 'T'},
      {Value(Array()), 'A'},
      {Value(Hash()), 'H'},
      {Value(ObjectRef(std::make_shared<Probe>())), 'O'},
      {Value::Fn([](std::span<const Value>) { return Value(); }), 'B'},
      {Value(ObjectRef()), 'U'},  // a null object is nil
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.KindCode(), c.code);
}

TEST(ValueTest, ArithmeticCarriesDisplayDecimals) {
  struct Case {
    const char* what;
    Number result;
    double value;
    int decimals;
  };
  // Add and subtract take the larger decimal count, and multiply adds the counts, 1.25 × 2.5 =
  // 3.125 with 2 + 1 = 3. Divide gives two, and by zero gives 0. Round works on the shortest text,
  // so 1.005 becomes 1.01 though its double lies just below, and a negative place rounds to
  // hundreds. Remainder takes the left operand's sign and the larger count, and gives 0 by zero.
  const Case cases[] = {
      {"add", Number::Add({1.5, 1}, {2, 2}), 3.5, 2},
      {"subtract", Number::Subtract({1, 3}, {0.25, 2}), 0.75, 3},
      {"multiply", Number::Multiply({3, 0}, {1.5, 1}), 4.5, 1},
      {"multiply counts add", Number::Multiply({1.25, 2}, {2.5, 1}), 3.125, 3},
      {"divide whole", Number::Divide({10, 0}, {5, 0}), 2, 2},
      {"divide by zero", Number::Divide({10, 0}, {0, 0}), 0, 2},
      {"int part", Number::IntPart({-2.7, 1}), -2, 0},
      {"round half up", Number::Round({2.5, 1}, 0), 3, 0},
      {"round half negative", Number::Round({-2.5, 1}, 0), -3, 0},
      {"round shortest text", Number::Round({1.005, 3}, 2), 1.01, 2},
      {"round to hundreds", Number::Round({1250, 0}, -2), 1300, 0},
      {"round small away", Number::Round({-0.001, 3}, 2), 0, 2},
      {"abs", Number::Abs({-2.5, 3}), 2.5, 3},
      {"max keeps its count", Number::Max({1, 0}, {2, 4}), 2, 4},
      {"min keeps its count", Number::Min({1, 3}, {2, 0}), 1, 3},
      {"remainder sign of left", Number::Remainder({-90, 0}, {360, 0}), -90, 0},
      {"remainder fraction", Number::Remainder({5.5, 1}, {2, 0}), 1.5, 1},
      {"remainder of a finer divisor", Number::Remainder({5, 0}, {1.5, 1}), 0.5, 1},
      {"remainder by zero", Number::Remainder({5, 0}, {0, 0}), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.result.value, c.value) << c.what;
    EXPECT_EQ(c.result.decimals, c.decimals) << c.what;
  }
  EXPECT_TRUE(std::isnan(RoundHalfAway(NAN, 2)));
  EXPECT_EQ(RoundHalfAway(2.675, 2), 2.68);
  EXPECT_EQ(RoundHalfAway(0.5, 0), 1);
  EXPECT_EQ(RoundHalfAway(999.5, 0), 1000);
  EXPECT_EQ(RoundHalfAway(-0.5, 0), -1);
  // Extreme places: nothing kept, everything kept, a carry past the range.
  EXPECT_EQ(RoundHalfAway(123, INT_MIN), 0);
  EXPECT_EQ(RoundHalfAway(5.5, INT_MAX), 5.5);
  // A place of -308 rounds to multiples of 10^308, and the carry on DBL_MAX passes the largest
  // double, giving infinity of the same sign.
  EXPECT_EQ(RoundHalfAway(DBL_MAX, -308), HUGE_VAL);
  EXPECT_EQ(RoundHalfAway(-DBL_MAX, -308), -HUGE_VAL);
}

TEST(ValueTest, DatesAreJulianDays) {
  // A day that does not exist gives an empty date: February 29 outside leap years (1900 is not
  // one, 2000 is), April 31, or year 0.
  EXPECT_TRUE(Date::FromYMD(2026, 2, 29).IsEmpty());
  EXPECT_TRUE(Date::FromYMD(1900, 2, 29).IsEmpty());
  EXPECT_FALSE(Date::FromYMD(2000, 2, 29).IsEmpty());
  EXPECT_TRUE(Date::FromYMD(2026, 4, 31).IsEmpty());
  EXPECT_TRUE(Date::FromYMD(0, 1, 1).IsEmpty());
  // 2451545 is the Julian Day Number of 2000-01-01, so julian is the standard day count.
  EXPECT_EQ(Date::FromYMD(2000, 1, 1).julian, 2451545);
  EXPECT_EQ(Date::FromYMD(2026, 9, 7).DayOfWeek(), 2);  // a Monday
  EXPECT_EQ(Date::FromYMD(2026, 9, 6).DayOfWeek(), 1);
  // DayOfWeek counts from 1 on Sunday, and 0 means no day.
  EXPECT_EQ(Date{}.DayOfWeek(), 0);
  for (int y : {1, 1582, 1899, 2024, 9999}) {
    for (int m = 1; m <= 12; ++m) {
      int yy, mm, dd;
      Date::FromYMD(y, m, 28).ToYMD(yy, mm, dd);
      EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + 28);
    }
  }
  EXPECT_EQ(Date::FromYMD(2026, 3, 1).julian - Date::FromYMD(2026, 2, 28).julian, 1);

  // Days beyond years 1..9999 (corrupt bytes, a host's number) are no day.
  const std::int32_t first = Date::FromYMD(1, 1, 1).julian;
  const std::int32_t last = Date::FromYMD(9999, 12, 31).julian;
  for (std::int32_t julian : {first - 1, last + 1, -1, INT32_MIN, INT32_MAX}) {
    int yy = -1, mm = -1, dd = -1;
    Date{julian}.ToYMD(yy, mm, dd);
    // For any day outside years 1 to 9999, ToYMD overwrites all three -1s with 0, and DayOfWeek is
    // 0.
    EXPECT_EQ(yy | mm | dd, 0) << julian;
    EXPECT_EQ(Date{julian}.DayOfWeek(), 0) << julian;
  }
  int yy, mm, dd;
  Date{last}.ToYMD(yy, mm, dd);
  EXPECT_EQ(yy * 10000 + mm * 100 + dd, 99991231);
}

TEST(ValueTest, HashKeepsOrderAndExactKeys) {
  Hash h;
  // Keys are case-sensitive, so "b" and "B" are two keys; setting "b" again keeps its first place,
  // leaving four keys after five sets.
  h.Set("b", Value(1));
  h.Set("a", Value(2));
  h.Set("B", Value(3));
  h.Set("b", Value(4));  // re-assigning keeps the position
  h.Set("n", Value());
  ASSERT_EQ(h.Len(), 4u);
  EXPECT_EQ(h.KeyAt(0), "b");
  EXPECT_EQ(h.Get("b").Num(), 4);
  EXPECT_EQ(h.Get("B").Num(), 3);
  EXPECT_TRUE(h.Has("n"));  // a nil value is present
  EXPECT_FALSE(h.Has("A"));
  EXPECT_TRUE(h.Get("missing").IsNil());
  EXPECT_EQ(h.Get("missing", Value(9)).Num(), 9);
  // The default applies only to an absent key, not to a present nil.
  EXPECT_EQ(h.Get("n", Value(9)).IsNil(), true);
  EXPECT_EQ(h.Find("missing"), nullptr);
  EXPECT_EQ(h.Len(), 4u);  // reads never insert
  EXPECT_TRUE(h.Del("a"));
  EXPECT_FALSE(h.Del("a"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : h) keys.push_back(k.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "B", "n"}));
  // A key set again after deletion goes to the end, index 3 of four.
  h.Set("a", Value(5));
  EXPECT_EQ(h.KeyAt(3), "a");

  EXPECT_EQ(HGet(Value(h), "B").Num(), 3);
  EXPECT_EQ(HGet(Value(h), "zz", Value("d")).AsText(), "d");
  EXPECT_EQ(HGet(Value("no hash"), "B", Value(0)).Num(), 0);
}

TEST(ValueTest, HashFindsEveryKeyOfManyLengths) {
  // Keys that differ in one byte at every position and length, as the key
  // hash reads them in words, halves and single bytes.
  std::vector<std::string> keys;
  // Lengths 0 to 40 give 41 base keys plus two variants per position, 1681 keys, and 2000 numbered
  // keys follow, 3681 in all, each expected at its insertion index.
  for (std::size_t len = 0; len <= 40; ++len) {
    std::string base(len, 'a');
    keys.push_back(base);
    for (std::size_t i = 0; i < len; ++i) {
      std::string k = base;
      k[i] = 'b';
      keys.push_back(k);
      k[i] = '\xFF';
      keys.push_back(k);
    }
  }
  for (int i = 0; i < 2000; ++i) keys.push_back("LINEAS.CAMPO" + std::to_string(i));
  Hash h;
  for (std::size_t i = 0; i < keys.size(); ++i) h.Set(keys[i], Value(static_cast<int>(i)));
  ASSERT_EQ(h.Len(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_NE(h.Find(keys[i]), nullptr) << keys[i];
    EXPECT_EQ(h.Find(keys[i])->Num(), static_cast<double>(i));
    EXPECT_EQ(h.KeyAt(i), keys[i]);
  }
}

// Keys longer than the ones held in place are shared between copies of a
// hash: each copy must keep its keys whatever happens to the others.
TEST(ValueTest, LongKeysOutliveTheHashesTheyWereCopiedFrom) {
  const std::string cLargo = "alturaSuprimidaFlujoTexto";
  // cTope is exactly kInline bytes and cJusto one more, straddling the limit. cBinario is 39 bytes
  // with a NUL and a high byte, so key length cannot come from a terminator.
  const std::string cTope(HashKey::kInline, 'k');
  const std::string cJusto(HashKey::kInline + 1, 'j');
  const std::string cBinario = std::string("con\0nulo\xFF", 9) + std::string(30, 'z');
  Hash hCopia;
  {
    Hash h;
    for (const std::string* k : {&cLargo, &cTope, &cJusto, &cBinario}) h.Set(*k, Value(*k));
    hCopia = h.Clone();
    Hash hOtra = h.Clone();
    h.Del(cTope);          // entries after it move down
    h.Set(cLargo, Value(1));  // re-assigning keeps the key it had
    EXPECT_EQ(h.KeyAt(0), cLargo);
    EXPECT_EQ(h.KeyAt(1), cJusto);
    EXPECT_EQ(h.KeyAt(2), cBinario);
    // Resetting hOtra, and later leaving the block, drops the other holders of the shared keys
    // before hCopia reads them.
    hOtra = Hash();
  }
  ASSERT_EQ(hCopia.Len(), 4u);
  for (const std::string* k : {&cLargo, &cTope, &cJusto, &cBinario}) {
    ASSERT_NE(hCopia.Find(*k), nullptr);
    EXPECT_EQ(hCopia.Find(*k)->AsText(), *k);
  }
  EXPECT_EQ(hCopia.KeyAt(3), cBinario);
  EXPECT_EQ(hCopia.KeyAt(3).size(), 39u);
  // A 38-byte prefix of the binary key is not found, so lookups compare the full length.
  EXPECT_EQ(hCopia.Find(cBinario.substr(0, 38)), nullptr);
}

TEST(ValueTest, ContainersAreSharedUntilCloned) {
  Hash h;
  Value held(h);
  Array list;
  h.Set("list", Value(list));
  // A callee that changes what it was given changes the caller's value.
  auto addTo = [](const Value& v) {
    Hash inner = v.AsHash();
    inner.Set("added", Value(true));
    Array a = inner.Get("list").AsArray();
    a.Add(Value(1));
  };
  addTo(held);
  EXPECT_TRUE(h.Has("added"));
  EXPECT_EQ(list.Len(), 1u);

  Hash copy = h.Clone();
  copy.Set("added", Value(false));
  copy.Get("list").AsArray().Items().push_back(Value(2));
  EXPECT_TRUE(h.Get("added").AsLogical());
  EXPECT_EQ(list.Len(), 1u);
  // Identical compares contents and shape, so a clone stays identical until one side changes.
  EXPECT_TRUE(Identical(Value(h), Value(h.Clone())));
  EXPECT_FALSE(Identical(Value(h), Value(copy)));
}

TEST(ValueTest, CloneCopiesSharedNestedValueOnceAndKeepsObjects) {
  Hash shared;
  shared.Set("v", Value(1));
  auto object = std::make_shared<Probe>();
  Array arr;
  arr.Add(Value(shared));
  Hash root;
  root.Set("x", Value(shared));
  root.Set("y", Value(shared));
  root.Set("arr", Value(arr));
  root.Set("obj", Value(ObjectRef(object)));

  // The hash reached through x, y and the array is copied once, into a hash distinct from the
  // original, while the object reference is kept as it was.
  Hash c = root.Clone();
  const Hash& cx = c.Get("x").AsHash();
  EXPECT_FALSE(cx.SameAs(shared));
  EXPECT_TRUE(cx.SameAs(c.Get("y").AsHash()));
  EXPECT_TRUE(cx.SameAs(c.Get("arr").AsArray()[0].AsHash()));
  EXPECT_FALSE(c.Get("arr").AsArray().SameAs(arr));
  EXPECT_EQ(c.Get("obj").AsObject().get(), object.get());
  EXPECT_TRUE(Identical(Value(c), Value(root)));
}

TEST(ValueTest, CycleClonesIntoTheSameShape) {
  Hash a;
  Array list;
  a.Set("self", Value(a));
  a.Set("list", Value(list));
  list.Add(Value(a));
  list.Add(Value(list));
  // Every container reaches the cycle twice: walking each path would take
  // exponential time.
  for (int i = 0; i < 40; ++i) list.Add(Value(a));

  Hash c = a.Clone();
  // References back into the original point into the clone instead, so the clone's self entry is
  // the clone and its list holds itself.
  EXPECT_TRUE(c.Get("self").AsHash().SameAs(c));
  const Array& cl = c.Get("list").AsArray();
  EXPECT_TRUE(cl[0].AsHash().SameAs(c));
  EXPECT_TRUE(cl[1].AsArray().SameAs(cl));
  EXPECT_FALSE(c.SameAs(a));
  EXPECT_TRUE(Identical(Value(a), Value(c)));
  // Expression text, JSON and serialization stop at containers already on their path, keeping each
  // output small despite the 42 references.
  EXPECT_LT(ExpressionText(Value(c)).size(), 2000u);
  EXPECT_LT(JsonWrite(Value(c)).size(), 2000u);
  EXPECT_TRUE(DeserializeValue(SerializeValue(Value(c))).IsHash());
  c.Get("list").AsArray().Items().pop_back();
  EXPECT_FALSE(Identical(Value(a), Value(c)));

  // Break the cycles so that the reference counts reach zero.
  for (Hash h : {a, c}) {
    Array l = h.Get("list").AsArray();
    l.Clear();
    h.Clear();
  }
}

TEST(ValueTest, ObjectsAndCallables) {
  auto probe = std::make_shared<Probe>();
  // Value converts from a shared_ptr to a concrete Object subclass, and a null one gives nil.
  Value v = probe;  // a concrete class converts without a cast
  EXPECT_TRUE(v.IsObject());
  EXPECT_TRUE(Value(std::shared_ptr<Probe>()).IsNil());
  EXPECT_EQ(Value(std::size_t{3}).Decimals(), 0);
  EXPECT_TRUE(v.AsObject()->RespondsTo("Ping"));
  EXPECT_FALSE(v.AsObject()->RespondsTo("Pong"));
  const Value args[] = {Value(1), Value(2)};
  EXPECT_EQ(v.AsObject()->Send("Ping", args).Num(), 2);
  EXPECT_TRUE(v.AsObject()->Send("Pong", args).IsNil());

  int calls = 0;
  Value fn = Value::Fn([&calls](std::span<const Value> a) {
    ++calls;
    return Value(a.size() == 2);
  });
  // Call passes the span to the function; calling a number gives nil without running the function,
  // so calls stays at 1.
  EXPECT_TRUE(fn.Call(args).AsLogical());
  EXPECT_TRUE(Value(3).Call(args).IsNil());
  EXPECT_EQ(calls, 1);
  Value copy = fn.Clone();
  EXPECT_TRUE(Identical(copy, fn));
}

}  // namespace
}  // namespace zr
