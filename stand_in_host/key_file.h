#pragma once

#include <string>

namespace host {

// The request key held in a file: its bytes less one trailing line feed. Throws
// std::runtime_error when the file cannot be read or the key is empty or holds a zero byte
// (the plugin would cut the key there). The key itself never appears in an error text.
std::string read_key_file(const std::string& path);

}  // namespace host
