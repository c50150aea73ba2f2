#include "engine/values/Value.h"

#include <gtest/gtest.h>

#include "engine/values/TextForms.h"

namespace zr {
namespace {

TEST(ValueTest, KindCodes) {
  EXPECT_EQ(Value().KindCode(), 'U');
  EXPECT_EQ(Value(true).KindCode(), 'L');
  EXPECT_EQ(Value(3).KindCode(), 'N');
  EXPECT_EQ(Value("x").KindCode(), 'C');
  EXPECT_EQ(Value(Date::FromYMD(2026, 9, 7)).KindCode(), 'D');
  EXPECT_EQ(Value(Timestamp{}).KindCode(), 'T');
  EXPECT_EQ(Value(Array()).KindCode(), 'A');
  EXPECT_EQ(Value(Hash()).KindCode(), 'H');
  EXPECT_EQ(Value::Fn([](std::span<const Value>) { return Value(); }).KindCode(), 'B');
}

}  // namespace
}  // namespace zr
