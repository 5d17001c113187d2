#include "service/normalize_body.h"

#include <algorithm>
#include <cstddef>

namespace {

// The C locale's white space: tab, line feed, vertical tab, form feed, carriage return, blank.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decodes "%xy" escapes the way peers have always been answered: the two bytes are read as
// std::stoi reads base 16 (leading blanks and a sign allowed), and anything unreadable ends the
// text there.
std::string decode_escapes(const std::string& text) {
  std::string decoded;
  try {
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] != '%') {
        decoded.push_back(text[i]);
        ++i;
        continue;
      }
      if (text.size() - i < 3) break;
      std::size_t used = 0;
      const int value = std::stoi(text.substr(i + 1, 2), &used, 16);
      decoded.push_back(static_cast<char>(static_cast<unsigned>(value) & 0xFFu));
      if (used != 2) break;
      i += 3;
    }
  } catch (...) {
    // An unreadable escape (or no memory to grow) ends the decoding; keep what we have.
  }
  return decoded;
}

}  // namespace

void normalize_body(std::string& text) {
  if (!text.empty() && text.back() == '&') text.pop_back();
  std::string decoded = decode_escapes(text);
  const std::size_t field = decoded.find("json=");
  if (field != std::string::npos) decoded.erase(0, field + 5);
  std::erase_if(decoded, is_c_space);
  text = std::move(decoded);
}
