#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Blowfish (16 rounds, published tables, standard key schedule) with each 4-byte half of a block
// read and written little-endian. One object per message; never shared.
class class_blowfish {
 public:
  class_blowfish();
  virtual ~class_blowfish();
  class_blowfish(const class_blowfish&) = delete;
  class_blowfish& operator=(const class_blowfish&) = delete;

  // The key schedule; len is at least 1. A short key repeats; bytes past the 72nd have no effect.
  void initialize(const std::uint8_t* key, std::size_t len);
  void encrypt_block(std::uint32_t& l, std::uint32_t& r) const;
  void decrypt_block(std::uint32_t& l, std::uint32_t& r) const;
  static std::size_t padded_length(std::size_t n);
  // out holds padded_length(len) bytes; the last block is zero-padded.
  std::size_t encode(const std::uint8_t* in, std::uint8_t* out, std::size_t len) const;
  void decode(const std::uint8_t* in, std::uint8_t* out, std::size_t len) const;

 private:
  std::uint32_t* sbox;
  std::uint32_t* parray;
};

// The service's cipher text form: Blowfish/ECB over zero-padded blocks, then padded base64.
std::string encrypt(const std::string& key, const std::string& plain);
// The plaintext, cut at its first zero byte. Throws on an empty key or text and on bad base64.
std::string decrypt(const std::string& key, const std::string& text);
