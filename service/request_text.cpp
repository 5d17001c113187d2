#include "service/request_text.h"

#include <algorithm>

namespace metrics {
namespace {

// Length of the well-formed UTF-8 character that starts at text[at], or 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a cut
// sequence).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// The code point of a well-formed character of the given length.
char32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  constexpr unsigned char lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t value = byte(0) & lead_bits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return value;
}

// Characters that a terminal or viewer may take as a line break, a command or a change of the
// reading order: the C1 controls, the line and paragraph separators, the bidirectional controls.
bool breaks_or_reorders_lines(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_hex_escape(std::string& out, unsigned char byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

}  // namespace

std::string escape_for_log(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), logged_request_bytes) + 32);
  std::size_t at = 0;
  while (at < text.size() && at < logged_request_bytes) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_length(text, at);
      if (length == 0) {
        append_hex_escape(out, byte);
        ++at;
        continue;
      }
      if (at + length > logged_request_bytes) break;
      if (breaks_or_reorders_lines(code_point(text, at, length))) {
        for (std::size_t i = 0; i < length; ++i) {
          append_hex_escape(out, static_cast<unsigned char>(text[at + i]));
        }
      } else {
        out.append(text.substr(at, length));
      }
      at += length;
      continue;
    }
    switch (byte) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_hex_escape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++at;
  }
  if (text.size() > logged_request_bytes) {
    out += fmt::format(" ... ({} bytes)", text.size());
  }
  return out;
}

}  // namespace metrics
