#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

// Text that came with a request, as a log line carries it: every control byte, every byte that is
// not part of a UTF-8 character, the characters that break or reorder lines (C1 controls, U+2028,
// U+2029, the bidirectional controls) and the backslash itself are escaped, so that no request can
// end the line, start another, reverse what a reader sees or drive a terminal, and the escaped
// text reads back unambiguously.
namespace metrics {

// Bytes of a request text that a log line shows; a longer text is cut and its length follows.
inline constexpr std::size_t logged_request_bytes = 4096;

// "\n", "\r", "\t", "\\" and "\xHH" for the other bytes named above, every byte of such a
// character escaped alone; beyond logged_request_bytes the text is cut before the first character
// that does not fit, and " ... (N bytes)" follows.
std::string escape_for_log(std::string_view text);

// Passed to a log call in place of the text: the escaping runs only when the line is written.
struct request_text {
  std::string_view bytes;
};

}  // namespace metrics

template <>
struct fmt::formatter<metrics::request_text> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const metrics::request_text& text, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(metrics::escape_for_log(text.bytes), ctx);
  }
};
