// FuzzValues.h - builds engine values out of fuzzer bytes for the fuzz
// targets: texts, numbers (finite, huge, negative zero, NaN and infinities),
// logicals, nil, dates, timestamps and nested arrays and hashes. Everything is
// drawn from one FuzzedDataProvider, so the fuzzer steers the shape.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/values/Value.h"

namespace zr::fuzz {

inline Value RandomNumber(FuzzedDataProvider& in) {
  static constexpr double kSpecial[] = {0.0,
                                        -0.0,
                                        1e300,
                                        -1e300,
                                        9007199254740993.0,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
  // The range includes negative counts and counts above 15, which AppendNumber's fast paths
  // refuse, so the general routine is reached too.
  const int decimals = in.ConsumeIntegralInRange<int>(-2, 20);
  // The cases give small integers, fixed special values, arbitrary doubles, and 64-bit integers
  // scaled down by 100.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return Value::Num(in.ConsumeIntegralInRange<int>(-1000, 1000), decimals);
    case 1: return Value::Num(in.PickValueInArray(kSpecial), decimals);
    case 2: return Value::Num(in.ConsumeFloatingPoint<double>(), decimals);
    default: return Value::Num(in.ConsumeIntegral<std::int64_t>() / 100.0, decimals);
  }
}

inline Value RandomValue(FuzzedDataProvider& in, int depth = 0) {
  // Below depth 3 the choice reaches 9, so arrays (7) and hashes (8, 9) can appear; at depth 3 it
  // stops at 6. Containers therefore nest at most three levels, and texts take two of the choices.
  const int kinds = depth < 3 ? 9 : 6;
  switch (in.ConsumeIntegralInRange<int>(0, kinds)) {
    case 0: return Value();
    case 1: return Value(in.ConsumeBool());
    case 2: return RandomNumber(in);
    case 3:
    case 4: return Value(in.ConsumeRandomLengthString(64));
    // The day range runs ten past each end, so values just outside it are exercised as well.
    case 5: return Value(Date{in.ConsumeIntegralInRange<std::int32_t>(-10, 5373484 + 10)});
    case 6:
      return Value(Timestamp{in.ConsumeIntegralInRange<std::int32_t>(-10, 5373484 + 10),
                             in.ConsumeIntegralInRange<std::int32_t>(-1, 86400000)});
    case 7: {
      Array a;
      const int n = in.ConsumeIntegralInRange<int>(0, 6);
      // The loop also stops once the input bytes run out, so a container can hold fewer items than
      // n.
      for (int i = 0; i < n && in.remaining_bytes(); ++i) a.Add(RandomValue(in, depth + 1));
      return Value(a);
    }
    default: {
      Hash h;
      const int n = in.ConsumeIntegralInRange<int>(0, 6);
      for (int i = 0; i < n && in.remaining_bytes(); ++i)
        h.Set(in.ConsumeRandomLengthString(12), RandomValue(in, depth + 1));
      return Value(h);
    }
  }
}

}  // namespace zr::fuzz
