#include "stand_in_host/printable_text.h"

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence that text starts with and its code point; 0 for
// none (a stray or overlong byte, a surrogate, a cut sequence).
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte; the later ones take 80..BF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high) {
      return 0;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Terminals take these as cursor moves, new lines or reorderings of the text around them.
bool moves_the_terminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_escaped(std::string& out, std::string_view bytes) {
  constexpr const char* kHex = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

}  // namespace

std::string printable_prefix(std::string_view text, std::size_t max_bytes) {
  std::string out;
  std::size_t taken = 0;
  while (taken < text.size()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text.substr(taken), code_point);
    const std::size_t size = length == 0 ? 1 : length;
    if (taken + size > max_bytes) {
      out += "...";
      break;
    }
    const std::string_view character = text.substr(taken, size);
    if (length == 0 || moves_the_terminal(code_point)) {
      append_escaped(out, character);
    } else if (character == "\\") {
      out += "\\\\";
    } else {
      out += character;
    }
    taken += size;
  }
  return out;
}

}  // namespace host
