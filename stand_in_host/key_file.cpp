#include "stand_in_host/key_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace host {

std::string read_key_file(const std::string& path) {
  std::error_code ignored;
  // Opening a directory succeeds; only the read fails, with a text that names no directory.
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::runtime_error("the key file " + path + " is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("couldn't open the key file " + path + ": " + std::strerror(errno));
  }
  std::string key{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw std::runtime_error("couldn't read the key file " + path);
  }
  if (!key.empty() && key.back() == '\n') {
    key.pop_back();
  }
  if (key.empty()) {
    throw std::runtime_error("the key file " + path + " holds no key");
  }
  if (key.find('\0') != std::string::npos) {
    throw std::runtime_error("the key in " + path + " holds a zero byte");
  }
  return key;
}

}  // namespace host
