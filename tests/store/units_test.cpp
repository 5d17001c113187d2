/*
 * Checks two numeric conversions: byte counts scaled to a larger unit, and doubles turned into
 * integers without leaving the target's range. Each test walks a table of named cases, and the
 * name appears in the trace of a failure.
 */
#include "store/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using metrics::detail::kGibPerByte;
using metrics::detail::kMibPerByte;
using metrics::detail::round_units;
using metrics::detail::truncate_saturating;

TEST(Units, RoundsHalvesAwayFromZero) {
  const struct {
    const char* name;
    std::uint64_t bytes;
    double unit;
    std::int64_t expected;
  } cases[] = {
      {"1.5 GiB", 3ull << 29, kGibPerByte, 2},
      {"1.49 GiB", static_cast<std::uint64_t>(1.49 * (1ull << 30)), kGibPerByte, 1},
      {"2.5 GiB is not rounded to even", 5ull << 29, kGibPerByte, 3},
      {"half a MiB", 1ull << 19, kMibPerByte, 1},
      {"just under half a MiB", (1ull << 19) - 1, kMibPerByte, 0},
      {"nothing", 0, kMibPerByte, 0},
      {"the largest total", std::numeric_limits<std::uint64_t>::max(), kMibPerByte,
       std::int64_t{1} << 44},
  };
  // 5 << 29 bytes are 2.5 GiB and must give 3, where rounding to even would give 2. The largest
  // total, 2^64 - 1 bytes, lies just under 2^44 MiB and rounds up to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, round_units(c.bytes, c.unit));
  }
}

TEST(Units, TruncatesTowardZeroAndSaturatesOutOfRange) {
  constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();
  const struct {
    const char* name;
    double value;
    std::int32_t expected;
  } cases[] = {
      {"positive fraction", 2.9, 2},
      {"negative fraction", -2.9, -2},
      {"just below the top", 2147483647.9, kMax32},
      {"the top plus one", 2147483648.0, kMax32},
      {"just above the bottom", -2147483648.9, kMin32},
      {"far above", 1e10, kMax32},
      {"far below", -1e10, kMin32},
      {"infinity", INFINITY, kMax32},
      {"NaN", NAN, 0},
  };
  // C++ leaves a plain cast of NaN or an out-of-range double undefined, so these cases need fixed
  // answers: the nearest limit, or 0 for NaN.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, truncate_saturating<std::int32_t>(c.value));
  }
  // 2^63 is one more than the largest 64-bit value and must be clamped, while -2^63 is exactly the
  // smallest and -2^62 lies well inside the range.
  EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), truncate_saturating<std::int64_t>(0x1p63));
  EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), truncate_saturating<std::int64_t>(-0x1p63));
  EXPECT_EQ(-(std::int64_t{1} << 62), truncate_saturating<std::int64_t>(-0x1p62));
}

}  // namespace
