#include "store/directory_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_error.h"

void sync_directory(const std::filesystem::path& dir) {
  const auto path = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) throw file_error("fsync|open", path, errno);
  if (::fsync(fd) == -1) {
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; that says nothing about the data.
    if (err != EINVAL) throw file_error("fsync", path, err);
    return;
  }
  if (::close(fd) == -1) throw file_error("fsync|close", path, errno);
}
