#include "store/temporary_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "store/file_error.h"

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 12;
// Names are drawn again only when taken or when a clean-up removed the file just made.
constexpr int kAttempts = 100;

std::uint64_t random_bits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  // Only lowers the chance of a taken name; O_EXCL keeps the names unique.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
}

std::filesystem::path random_name(const std::filesystem::path& target) {
  const auto name = fmt::format("{}.{:012x}{}", target.filename().string(),
                                random_bits() & ((std::uint64_t{1} << 48) - 1), kSuffix);
  return target.parent_path() / name;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void close_quietly(int& fd) {
  if (fd != -1) ::close(fd);
  fd = -1;
}

}  // namespace

bool is_temporary_of(std::string_view entry, std::string_view target_name) {
  if (entry.size() != target_name.size() + 1 + kRandomDigits + kSuffix.size()) return false;
  if (!entry.starts_with(target_name) || !entry.ends_with(kSuffix)) return false;
  if (entry[target_name.size()] != '.') return false;
  const auto digits = entry.substr(target_name.size() + 1, kRandomDigits);
  for (const char c : digits) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

temporary_file::temporary_file(const std::filesystem::path& target) : target_(target) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path_ = random_name(target_);
    // The mode that the umask leaves of 0666, as any new file of the process gets.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ == -1) {
      if (errno == EEXIST) continue;
      throw file_error("create|open", path_, errno);
    }
    int locked;
    do {
      locked = ::flock(fd_, LOCK_EX);
    } while (locked == -1 && errno == EINTR);
    // Where the file system has no locks, no clean-up can judge the file and none removes it.
    struct stat st {};
    if (locked == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
      // A clean-up took it for a killed save's file before the lock was ours.
      close_quietly(fd_);
      continue;
    }
    lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ == -1) {
      const int err = errno;
      ::unlink(path_.c_str());
      close_quietly(fd_);
      throw file_error("create|open", path_, err);
    }
    return;
  }
  throw file_error("create|open", path_, EEXIST);
}

temporary_file::~temporary_file() {
  // Removed while still locked, so that no clean-up meets it half gone.
  if (!renamed_) ::unlink(path_.c_str());
  close_quietly(fd_);
  close_quietly(lock_fd_);
}

void temporary_file::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd_, bytes.data(), bytes.size());
    if (n == -1 && errno == EINTR) continue;
    if (n <= 0) throw file_error("write", path_, n == 0 ? 0 : errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void temporary_file::sync() {
  if (::fsync(fd_) == -1) throw file_error("fsync", path_, errno);
}

void temporary_file::close() {
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close fails.
  if (::close(fd) == -1) throw file_error("close", path_, errno);
}

void temporary_file::rename_over_target() {
  std::filesystem::rename(path_, target_);
  renamed_ = true;
  close_quietly(lock_fd_);
}
