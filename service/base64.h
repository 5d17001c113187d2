#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace metrics::base64 {

struct parse_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string encode(std::string_view bytes);
// Padded RFC 4648 text; a zero byte at a group boundary ends it. Throws parse_error.
std::string decode(std::string_view text);

}  // namespace metrics::base64
