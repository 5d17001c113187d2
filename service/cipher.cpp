#include "service/cipher.h"

#include <stdexcept>

#include "service/base64.h"

namespace {

void require_key_and_input(const std::string& key, const std::string& input) {
  if (key.empty() || input.empty()) {
    throw std::runtime_error("encryption key and input must be non-empty");
  }
}

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

std::string encrypt(const std::string& key, const std::string& plain) {
  require_key_and_input(key, plain);
  class_blowfish cipher;
  // The cipher reads the plaintext where it lies; it is never changed.
  std::string cipher_bytes(class_blowfish::padded_length(plain.size()), '\0');
  cipher.initialize(bytes_of(key), key.size());
  cipher.encode(bytes_of(plain), reinterpret_cast<std::uint8_t*>(cipher_bytes.data()),
                plain.size());
  return metrics::base64::encode(cipher_bytes);
}

std::string decrypt(const std::string& key, const std::string& text) {
  require_key_and_input(key, text);
  class_blowfish cipher;
  const std::string cipher_bytes = metrics::base64::decode(text);
  std::string plain(class_blowfish::padded_length(cipher_bytes.size()), '\0');
  cipher.initialize(bytes_of(key), key.size());
  cipher.decode(bytes_of(cipher_bytes), reinterpret_cast<std::uint8_t*>(plain.data()),
                cipher_bytes.size());
  // Drops the zero padding, and with it anything after a zero byte of the plaintext.
  if (const auto end = plain.find('\0'); end != std::string::npos) plain.resize(end);
  return plain;
}
