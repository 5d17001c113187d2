#include "store/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store/temporary_file.h"

namespace {

// Opens the entry without following a link or blocking; the write-only try covers a file made
// under a umask that left its owner no read permission.
int open_entry(int dir_fd, const char* name) {
  for (const int mode : {O_RDONLY, O_WRONLY}) {
    const int fd = ::openat(dir_fd, name, mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd != -1 || errno != EACCES) return fd;
  }
  return -1;
}

void remove_if_abandoned(int dir_fd, const char* name) {
  const int fd = open_entry(dir_fd, name);
  if (fd == -1) return;
  struct stat held {};
  struct stat named {};
  // The lock of a live save refuses ours; a killed save's lock went with its process. The name
  // must still be the file locked, not one made meanwhile.
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlinkat(dir_fd, name, 0);
  }
  ::close(fd);
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& target) {
  const auto dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string target_name = target.filename().string();
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temporary_of(entry->d_name, target_name)) remove_if_abandoned(dir_fd, entry->d_name);
  }
  ::closedir(listing);
}
