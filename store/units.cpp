#include "store/units.h"

#include <cmath>
#include <limits>

namespace metrics::detail {

std::int64_t round_units(std::uint64_t bytes, double units_per_byte) noexcept {
  // At most 2^64 × 2^-20 = 2^44, well inside the signed range.
  return static_cast<std::int64_t>(std::round(static_cast<double>(bytes) * units_per_byte));
}

template <typename Int>
Int truncate_saturating(double v) noexcept {
  // -min is 2^(bits-1), exact in a double; casting anything at or beyond it is undefined.
  constexpr double bound = -static_cast<double>(std::numeric_limits<Int>::min());
  if (std::isnan(v)) {
    return 0;
  }
  if (v >= bound) {
    return std::numeric_limits<Int>::max();
  }
  if (v <= -bound) {
    return std::numeric_limits<Int>::min();
  }
  return static_cast<Int>(v);
}

template std::int32_t truncate_saturating<std::int32_t>(double) noexcept;
template std::int64_t truncate_saturating<std::int64_t>(double) noexcept;

}  // namespace metrics::detail
