#pragma once

#include <cstdint>
#include <initializer_list>

// A 128-bit interface identifier, exchanged with the host by pointer. In memory: the low word,
// then the high word, each little-endian.
struct interface_id {
  std::uint64_t low;
  std::uint64_t high;
};
static_assert(sizeof(interface_id) == 16);

namespace iid_detail {

constexpr std::uint64_t hex_digit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<std::uint64_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<std::uint64_t>(c - 'a' + 10)
                                : throw "not a hexadecimal digit";
}

// Little-endian word from the 16 hex digits of 8 bytes written in memory order.
constexpr std::uint64_t word_from_bytes(const char* hex) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) {
    word |= (hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1])) << (8 * i);
  }
  return word;
}

}  // namespace iid_detail

// An id from its 16 bytes in memory order, byte 0 first, as 32 hex digits.
template <std::size_t N>
constexpr interface_id iid_from_bytes(const char (&hex)[N]) {
  static_assert(N == 33, "an interface id is 16 bytes");
  return {iid_detail::word_from_bytes(hex), iid_detail::word_from_bytes(hex + 16)};
}

// The high word decides first; the low word only counts when the high words match.
constexpr bool same_iid(const interface_id& a, const interface_id& b) {
  return a.high == b.high && a.low == b.low;
}

// The id test of QueryInterface and VqCreateObject: the first accepted id whose high word matches
// decides, by its low word; no high word matching refuses the candidate.
constexpr bool accepted_iid(const interface_id& candidate,
                            std::initializer_list<interface_id> accepted) {
  for (const interface_id& known : accepted) {
    if (candidate.high == known.high) return candidate.low == known.low;
  }
  return false;
}

inline constexpr interface_id PLUGIN_IID_A = iid_from_bytes("b31a5566a3fc90bc5f42c5f792e24b51");
inline constexpr interface_id PLUGIN_IID_B = iid_from_bytes("23234e41d00433987641887c5d8252e9");
inline constexpr interface_id PLUGIN_IID_C = iid_from_bytes("e180aa8b187f6a9092cc3f75187fa38d");
inline constexpr interface_id PLUGIN_IID_D = iid_from_bytes("2e74323f700094ac96402a5172248dfe");
inline constexpr interface_id DISPATCHER_IID = iid_from_bytes("945923d166f880b773468bb0cd293fd6");
inline constexpr interface_id GENERAL_SETTINGS_IID =
    iid_from_bytes("da66bdeb0538e08c1046ae9910b33c04");
inline constexpr interface_id LOG_SETTINGS_IID = iid_from_bytes("fd8d5b5915160f806942a0122dd06a98");
