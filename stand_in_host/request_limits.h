#pragma once

#include <cstddef>

namespace host {

// What the HTTP front reads of one request. A GetMetrics form body is about a hundred bytes; the
// body limit leaves room for a request of some hundreds of calls.
inline constexpr std::size_t kMaxRequestBody = 64 * 1024;
// The request line and the headers together.
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;
// The body as it comes over the wire may take as much again for chunk framing.
inline constexpr std::size_t kMaxRequestBodyOnTheWire = 2 * kMaxRequestBody;

}  // namespace host
