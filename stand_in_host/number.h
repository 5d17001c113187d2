#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace host {

// The whole text as a decimal number within [min, max]; none for anything else (blanks, a sign
// of "+", trailing characters, overflow).
template <typename T>
std::optional<T> parse_number(std::string_view text, T min, T max) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace host
