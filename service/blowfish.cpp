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

// Two rounds per step, so the halves trade places by name instead of by a swap. The halves are
// taken by value: through references the compiler would have to assume they alias the tables.
inline void encipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& l,
                     std::uint32_t& r) {
  std::uint32_t left = l;
  std::uint32_t right = r;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < 16; i += 2) {
    left ^= p[i];
    right ^= feistel(s, left);
    right ^= p[i + 1];
    left ^= feistel(s, right);
  }
  l = right ^ p[17];
  r = left ^ p[16];
}

inline void decipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& l,
                     std::uint32_t& r) {
  std::uint32_t left = l;
  std::uint32_t right = r;
#pragma GCC unroll 8
  for (std::size_t i = 17; i > 1; i -= 2) {
    left ^= p[i];
    right ^= feistel(s, left);
    right ^= p[i - 1];
    left ^= feistel(s, right);
  }
  l = right ^ p[0];
  r = left ^ p[1];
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

template <void (*transform)(const std::uint32_t*, const std::uint32_t*, std::uint32_t&,
                            std::uint32_t&)>
void ecb(const std::uint32_t* p, const std::uint32_t* s, const std::uint8_t* in, std::uint8_t* out,
         std::size_t len) {
  const std::size_t whole = len & ~(kBlockBytes - 1);
  for (std::size_t o = 0; o < whole; o += kBlockBytes) {
    std::uint32_t l = load_le32(in + o);
    std::uint32_t r = load_le32(in + o + 4);
    transform(p, s, l, r);
    store_le32(out + o, l);
    store_le32(out + o + 4, r);
  }
  if (whole < len) {
    std::uint8_t last[kBlockBytes] = {};
    std::memcpy(last, in + whole, len - whole);
    std::uint32_t l = load_le32(last);
    std::uint32_t r = load_le32(last + 4);
    transform(p, s, l, r);
    store_le32(out + whole, l);
    store_le32(out + whole + 4, r);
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

  std::uint32_t l = 0;
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < kParrayWords; i += 2) {
    encipher(p, s, l, r);
    p[i] = l;
    p[i + 1] = r;
  }
  for (std::size_t i = 0; i < kSboxWords; i += 2) {
    encipher(p, s, l, r);
    s[i] = l;
    s[i + 1] = r;
  }
}

void class_blowfish::encrypt_block(std::uint32_t& l, std::uint32_t& r) const {
  encipher(parray, sbox, l, r);
}

void class_blowfish::decrypt_block(std::uint32_t& l, std::uint32_t& r) const {
  decipher(parray, sbox, l, r);
}

std::size_t class_blowfish::padded_length(std::size_t n) {
  return (n + kBlockBytes - 1) & ~(kBlockBytes - 1);
}

std::size_t class_blowfish::encode(const std::uint8_t* in, std::uint8_t* out,
                                   std::size_t len) const {
  ecb<encipher>(parray, sbox, in, out, len);
  return padded_length(len);
}

void class_blowfish::decode(const std::uint8_t* in, std::uint8_t* out, std::size_t len) const {
  ecb<decipher>(parray, sbox, in, out, len);
}
