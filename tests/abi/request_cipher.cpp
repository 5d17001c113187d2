#include "request_cipher.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <cstdint>
#include <stdexcept>

namespace contract {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::string base64_decode(const std::string& text) {
  if (text.size() % 4 != 0) throw std::runtime_error("base64 text not padded");
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int symbols = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      group <<= 6;
      if (text[i + k] == '=') continue;
      const char* at = std::char_traits<char>::find(kAlphabet, 64, text[i + k]);
      if (at == nullptr) throw std::runtime_error("not a base64 symbol");
      group |= static_cast<std::uint32_t>(at - kAlphabet);
      ++symbols;
    }
    bytes += static_cast<char>(group >> 16);
    if (symbols > 2) bytes += static_cast<char>(group >> 8 & 255);
    if (symbols > 3) bytes += static_cast<char>(group & 255);
  }
  return bytes;
}

BF_LONG read_half(const std::string& bytes, std::size_t at) {
  BF_LONG half = 0;
  for (int k = 3; k >= 0; --k) half = half << 8 | static_cast<unsigned char>(bytes[at + k]);
  return half;
}

void write_half(std::string& bytes, std::size_t at, BF_LONG half) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(half >> (8 * k) & 255);
}

// Runs every 8-byte block through the cipher in place.
void run_blocks(const std::string& key, std::string& bytes, bool encrypt) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(key.data()));
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    BF_LONG block[2] = {read_half(bytes, at), read_half(bytes, at + 4)};
    encrypt ? BF_encrypt(block, &schedule) : BF_decrypt(block, &schedule);
    write_half(bytes, at, block[0]);
    write_half(bytes, at + 4, block[1]);
  }
}

}  // namespace

std::string encipher(const std::string& key, const std::string& plain) {
  std::string bytes = plain;
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  run_blocks(key, bytes, true);
  return base64_encode(bytes);
}

std::string decipher(const std::string& key, const std::string& text) {
  std::string bytes = base64_decode(text);
  if (bytes.size() % 8 != 0) throw std::runtime_error("cipher text is not whole blocks");
  run_blocks(key, bytes, false);
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace contract
