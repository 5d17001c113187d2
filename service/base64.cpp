// Our own codec: no packaged RFC 4648 codec decodes by this wire format's rules (padding required,
// a zero byte ends the text, unused low bits ignored).
#include "service/base64.h"

#include <array>
#include <cstdint>

namespace metrics::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Symbols map to 0..63; everything else is at least 64, so one test rejects a group quickly.
constexpr std::uint8_t kPadding = 64;
constexpr std::uint8_t kEnd = 65;
constexpr std::uint8_t kInvalid = 255;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
  values['='] = kPadding;
  values[0] = kEnd;
  return values;
}

constexpr std::array<std::uint8_t, 256> kValues = make_values();

}  // namespace

std::string encode(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string text((n + 2) / 3 * 4, '\0');
  char* out = text.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
  }
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = '=';
    out[3] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
  return text;
}

std::string decode(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Past the last byte reads as a zero byte: both end the text.
  const auto value = [&](std::size_t k) { return k < n ? kValues[in[k]] : kEnd; };

  std::string bytes((n + 3) / 4 * 3, '\0');
  char* out = bytes.data();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, out += 3) {
    const std::uint32_t a = kValues[in[i]];
    const std::uint32_t b = kValues[in[i + 1]];
    const std::uint32_t c = kValues[in[i + 2]];
    const std::uint32_t d = kValues[in[i + 3]];
    if ((a | b | c | d) >= 64) break;
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    out[0] = static_cast<char>(v >> 16);
    out[1] = static_cast<char>(v >> 8);
    out[2] = static_cast<char>(v);
  }

  // The group at i holds the end, padding or a bad byte: whatever it is, the text stops here.
  const std::uint32_t a = value(i);
  if (a != kEnd) {
    const std::uint32_t b = value(i + 1);
    const std::uint32_t c = value(i + 2);
    const std::uint32_t d = value(i + 3);
    if (a == kInvalid || b == kInvalid || c == kInvalid || d == kInvalid) {
      throw parse_error("base64 text holds a byte outside its alphabet");
    }
    if (a == kPadding) throw parse_error("base64 group starts with padding");
    if (b >= 64) throw parse_error("base64 group of a single symbol");
    if (c == kEnd || d == kEnd) throw parse_error("base64 text ends inside a group");
    if (c == kPadding && d != kPadding) throw parse_error("base64 symbol after padding");
    if (value(i + 4) != kEnd) throw parse_error("base64 text goes on after its padding");
    const std::uint32_t v = a << 18 | b << 12 | (c < 64 ? c << 6 : 0);
    *out++ = static_cast<char>(v >> 16);
    if (c < 64) *out++ = static_cast<char>(v >> 8);
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace metrics::base64
