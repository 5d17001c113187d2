#include "store/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_error.h"

namespace {

void sync_path(const std::filesystem::path& path, int flags, bool directory) {
  const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd == -1) throw file_error("fsync|open", path, errno);
  if (::fsync(fd) == -1) {
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; that says nothing about the data.
    if (!(directory && err == EINVAL)) throw file_error("fsync", path, err);
    return;
  }
  if (::close(fd) == -1) throw file_error("fsync|close", path, errno);
}

}  // namespace

void sync_file(const std::filesystem::path& file) { sync_path(file, 0, false); }

void sync_directory(const std::filesystem::path& dir) {
  sync_path(dir.empty() ? std::filesystem::path(".") : dir, O_DIRECTORY, true);
}
