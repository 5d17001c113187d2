#include <cstring>

#include "service/blowfish_tables.h"
#include "service/cipher.h"

namespace {

constexpr std::size_t kParrayWords = 18;
constexpr std::size_t kSboxWords = 1024;
constexpr std::size_t kBlockBytes = 8;

inline std::uint32_t feistel(const std::uint32_t* s, std::uint32_t x) {
  return ((s[x >> 24] + s[256 + ((x >> 16) & 0xff)]) ^ s[512 + ((x >> 8) & 0xff)]) +
         s[768 + (x & 0xff)];
}

// Rounds over `lanes` independent blocks at once: one block's rounds form a chain of table loads,
// and interleaving blocks keeps the loads of the others in flight. Two rounds per step, so the
// halves trade places by name instead of by a swap. The halves are copied into locals: through
// references the compiler would have to assume they alias the tables.
template <std::size_t lanes>
inline void encipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t (&l)[lanes],
                     std::uint32_t (&r)[lanes]) {
  std::uint32_t left[lanes];
  std::uint32_t right[lanes];
  for (std::size_t k = 0; k < lanes; ++k) {
    left[k] = l[k];
    right[k] = r[k];
  }
#pragma GCC unroll 8
  for (std::size_t i = 0; i < 16; i += 2) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < lanes; ++k) {
      left[k] ^= p[i];
      right[k] ^= feistel(s, left[k]) ^ p[i + 1];
      left[k] ^= feistel(s, right[k]);
    }
  }
  for (std::size_t k = 0; k < lanes; ++k) {
    l[k] = right[k] ^ p[17];
    r[k] = left[k] ^ p[16];
  }
}

template <std::size_t lanes>
inline void decipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t (&l)[lanes],
                     std::uint32_t (&r)[lanes]) {
  std::uint32_t left[lanes];
  std::uint32_t right[lanes];
  for (std::size_t k = 0; k < lanes; ++k) {
    left[k] = l[k];
    right[k] = r[k];
  }
#pragma GCC unroll 8
  for (std::size_t i = 17; i > 1; i -= 2) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < lanes; ++k) {
      left[k] ^= p[i];
      right[k] ^= feistel(s, left[k]) ^ p[i - 1];
      left[k] ^= feistel(s, right[k]);
    }
  }
  for (std::size_t k = 0; k < lanes; ++k) {
    l[k] = right[k] ^ p[0];
    r[k] = left[k] ^ p[1];
  }
}

// Each half of a block is a little-endian word on the wire; compilers turn these into plain loads.
inline std::uint32_t load_le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

inline void store_le32(std::uint8_t* b, std::uint32_t w) {
  b[0] = static_cast<std::uint8_t>(w);
  b[1] = static_cast<std::uint8_t>(w >> 8);
  b[2] = static_cast<std::uint8_t>(w >> 16);
  b[3] = static_cast<std::uint8_t>(w >> 24);
}

struct encryption {
  template <std::size_t lanes>
  static void apply(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t (&l)[lanes],
                    std::uint32_t (&r)[lanes]) {
    encipher<lanes>(p, s, l, r);
  }
};

struct decryption {
  template <std::size_t lanes>
  static void apply(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t (&l)[lanes],
                    std::uint32_t (&r)[lanes]) {
    decipher<lanes>(p, s, l, r);
  }
};

template <class direction, std::size_t lanes>
inline void transform_blocks(const std::uint32_t* p, const std::uint32_t* s, const std::uint8_t* in,
                             std::uint8_t* out) {
  std::uint32_t l[lanes];
  std::uint32_t r[lanes];
  for (std::size_t k = 0; k < lanes; ++k) {
    l[k] = load_le32(in + k * kBlockBytes);
    r[k] = load_le32(in + k * kBlockBytes + 4);
  }
  direction::template apply<lanes>(p, s, l, r);
  for (std::size_t k = 0; k < lanes; ++k) {
    store_le32(out + k * kBlockBytes, l[k]);
    store_le32(out + k * kBlockBytes + 4, r[k]);
  }
}

// ECB: every block on its own, so four at a time; a short last block is completed with zeros.
template <class direction>
void ecb(const std::uint32_t* p, const std::uint32_t* s, const std::uint8_t* in, std::uint8_t* out,
         std::size_t len) {
  constexpr std::size_t kGroup = 4;
  const std::size_t whole = len & ~(kBlockBytes - 1);
  std::size_t o = 0;
  for (; o + kGroup * kBlockBytes <= whole; o += kGroup * kBlockBytes) {
    transform_blocks<direction, kGroup>(p, s, in + o, out + o);
  }
  for (; o < whole; o += kBlockBytes) transform_blocks<direction, 1>(p, s, in + o, out + o);
  if (whole < len) {
    std::uint8_t last[kBlockBytes] = {};
    std::memcpy(last, in + whole, len - whole);
    transform_blocks<direction, 1>(p, s, last, out + whole);
  }
}

}  // namespace

class_blowfish::class_blowfish() : sbox(nullptr), parray(new std::uint32_t[kParrayWords]) {
  try {
    sbox = new std::uint32_t[kSboxWords];
  } catch (...) {
    delete[] parray;
    throw;
  }
}

class_blowfish::~class_blowfish() {
  delete[] parray;
  delete[] sbox;
}

void class_blowfish::initialize(const std::uint8_t* key, std::size_t len) {
  std::uint32_t* const p = parray;
  std::uint32_t* const s = sbox;
  std::memcpy(p, metrics::blowfish_tables::initial_parray, kParrayWords * sizeof(std::uint32_t));
  std::memcpy(s, metrics::blowfish_tables::initial_sbox, kSboxWords * sizeof(std::uint32_t));

  // The key bytes repeat cyclically, first byte in the top byte of each word.
  std::size_t j = 0;
  for (std::size_t i = 0; i < kParrayWords; ++i) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      word = word << 8 | key[j];
      j = j + 1 == len ? 0 : j + 1;
    }
    p[i] ^= word;
  }

  // One chain of encryptions, each block the previous one's output, through P and then S.
  std::uint32_t l[1] = {0};
  std::uint32_t r[1] = {0};
  for (std::size_t i = 0; i < kParrayWords; i += 2) {
    encipher<1>(p, s, l, r);
    p[i] = l[0];
    p[i + 1] = r[0];
  }
  for (std::size_t i = 0; i < kSboxWords; i += 2) {
    encipher<1>(p, s, l, r);
    s[i] = l[0];
    s[i + 1] = r[0];
  }
}

void class_blowfish::encrypt_block(std::uint32_t& l, std::uint32_t& r) const {
  std::uint32_t left[1] = {l};
  std::uint32_t right[1] = {r};
  encipher<1>(parray, sbox, left, right);
  l = left[0];
  r = right[0];
}

void class_blowfish::decrypt_block(std::uint32_t& l, std::uint32_t& r) const {
  std::uint32_t left[1] = {l};
  std::uint32_t right[1] = {r};
  decipher<1>(parray, sbox, left, right);
  l = left[0];
  r = right[0];
}

std::size_t class_blowfish::padded_length(std::size_t n) {
  return (n + kBlockBytes - 1) & ~(kBlockBytes - 1);
}

std::size_t class_blowfish::encode(const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t len) const {
  ecb<encryption>(parray, sbox, in, out, len);
  return padded_length(len);
}

void class_blowfish::decode(const std::uint8_t* in, std::uint8_t* out, std::size_t len) const {
  ecb<decryption>(parray, sbox, in, out, len);
}
