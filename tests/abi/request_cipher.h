#pragma once

#include <string>

// The host side of the request cipher: Blowfish/ECB over zero-padded 8-byte blocks whose 4-byte
// halves are little-endian numbers, then padded base64.
namespace contract {

std::string encipher(const std::string& key, const std::string& plain);
// The plaintext up to its first zero byte.
std::string decipher(const std::string& key, const std::string& text);

}  // namespace contract
