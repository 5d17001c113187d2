#pragma once

#include <cstddef>
#include <string>

namespace host {

// The most a key file may hold. The cipher uses no more than a key's first 72 bytes; the bound
// only stops an endless source such as /dev/zero from being read into memory.
inline constexpr std::size_t kMaxKeyFileBytes = 4096;

// The request key held in a file: its bytes less one trailing line feed. Reads no more than one
// byte beyond kMaxKeyFileBytes, so a pipe that never ends is refused too. Throws
// std::runtime_error when the file cannot be read, holds more than kMaxKeyFileBytes, or the
// key is empty or holds a zero byte (the plugin would cut the key there). The key itself never
// appears in an error text.
std::string read_key_file(const std::string& path);

}  // namespace host
