#include "stand_in_host/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

// Up to limit bytes of fd into bytes, fewer only at its end: nothing of an endless source beyond
// them. False when a read fails.
bool read_at_most(int fd, std::size_t limit, std::string& bytes) {
  bytes.resize(limit);
  std::size_t size = 0;
  while (size < limit) {
    const ssize_t n = read(fd, bytes.data() + size, limit - size);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return true;
}

}  // namespace

std::string read_key_file(const std::string& path) {
  std::error_code ignored;
  // Opening a directory succeeds; only the read fails, with a text that names no directory.
  if (std::filesystem::is_directory(path, ignored)) {
    throw std::runtime_error("the key file " + path + " is a directory");
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("couldn't open the key file " + path + ": " + std::strerror(errno));
  }
  std::string key;
  const bool read_out = read_at_most(fd, kMaxKeyFileBytes + 1, key);
  const int read_error = errno;
  close(fd);
  if (!read_out) {
    throw std::runtime_error("couldn't read the key file " + path + ": " +
                             std::strerror(read_error));
  }
  if (key.size() > kMaxKeyFileBytes) {
    throw std::runtime_error("the key file " + path + " is longer than " +
                             std::to_string(kMaxKeyFileBytes) + " bytes");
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
