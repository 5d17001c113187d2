#pragma once

#include <cstdint>

// Result statuses of Init, Start and VqCreateObject; any non-zero value is a failure.
inline constexpr std::int32_t STATUS_OK = 0;
// The general failure (Windows' "function failed").
inline constexpr std::int32_t STATUS_FAILED = 1627;
// An interface is not available (HRESULT of "interface not supported").
inline constexpr std::int32_t STATUS_NO_INTERFACE = static_cast<std::int32_t>(0x80070278u);
