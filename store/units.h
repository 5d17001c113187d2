#pragma once

#include <cstdint>

// Conversions of the metrics document; apart so that their edges can be tested directly.
namespace metrics::detail {

inline constexpr double kGibPerByte = 0x1p-30;
inline constexpr double kMibPerByte = 0x1p-20;

// bytes × units_per_byte in whole units, halves rounded away from zero.
std::int64_t round_units(std::uint64_t bytes, double units_per_byte) noexcept;

// v truncated toward zero; beyond the range of Int the nearest bound, NaN 0.
template <typename Int>
Int truncate_saturating(double v) noexcept;

extern template std::int32_t truncate_saturating<std::int32_t>(double) noexcept;
extern template std::int64_t truncate_saturating<std::int64_t>(double) noexcept;

}  // namespace metrics::detail
