#include "store/directory_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "store/units.h"

namespace metrics {
namespace detail {
namespace {

// Directories held open at once. Deeper down, the shallowest open one is closed and later
// reopened through "..", so that a deep cache costs the host process few descriptors.
constexpr std::size_t kOpenDirectories = 32;

// A part of the tree that cannot be read; the walk stops there.
struct walk_ended {};

struct listed_entry {
  const char* name;
  unsigned char type;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One directory on the walk's path, read through its own descriptor. While closed to make room
// for deeper ones, it keeps the rest of its listing, so that the order of the entries holds.
class level {
 public:
  // identity: fd's status, kept to know the directory again.
  level(int fd, const struct stat& identity)
      : fd_(fd), listing_(::fdopendir(fd)), device_(identity.st_dev), inode_(identity.st_ino) {
    if (listing_ == nullptr) {
      ::close(fd);
      throw walk_ended{};
    }
  }
  ~level() {
    if (listing_ != nullptr) {
      ::closedir(listing_);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  level(level&& other) noexcept
      : fd_(other.fd_),
        listing_(other.listing_),
        rest_(std::move(other.rest_)),
        next_(other.next_),
        device_(other.device_),
        inode_(other.inode_) {
    other.fd_ = -1;
    other.listing_ = nullptr;
  }
  level(const level&) = delete;
  level& operator=(const level&) = delete;
  level& operator=(level&&) = delete;

  int fd() const { return fd_; }

  bool is(const struct stat& st) const { return st.st_dev == device_ && st.st_ino == inode_; }

  // The next entry but "." and ".."; false at the end. The name lasts until the next call.
  bool next(listed_entry& entry) {
    if (listing_ == nullptr) {
      if (next_ == rest_.size()) {
        return false;
      }
      entry = {rest_[next_].name.c_str(), rest_[next_].type};
      ++next_;
      return true;
    }
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(listing_);
      if (found == nullptr) {
        if (errno != 0) {
          throw walk_ended{};
        }
        return false;
      }
      if (!is_dot_or_dot_dot(found->d_name)) {
        entry = {found->d_name, found->d_type};
        return true;
      }
    }
  }

  // Reads the rest of the listing and gives up the descriptor.
  void close_for_now() {
    if (listing_ == nullptr) {  // reopened earlier: the rest is kept already
      ::close(fd_);
      fd_ = -1;
      return;
    }
    listed_entry entry{};
    while (next(entry)) {
      rest_.push_back({entry.name, entry.type});
    }
    ::closedir(listing_);
    listing_ = nullptr;
    fd_ = -1;
  }

  // Reopens the directory as the parent of child, which must still be where the walk left it.
  void reopen_from(int child) {
    fd_ = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !is(st)) {
      throw walk_ended{};
    }
  }

 private:
  struct kept_entry {
    std::string name;
    unsigned char type;
  };

  int fd_;
  DIR* listing_;
  std::vector<kept_entry> rest_;
  std::size_t next_ = 0;
  dev_t device_;
  ino_t inode_;
};

// Depth first in listing order, each directory entered as soon as it is listed. The listing's type
// decides: a regular file or a link costs one stat following links, an untyped entry a stat of
// itself and, when it is a link, one of its target. Links to directories are not followed, nor a
// directory that is one of its own ancestors, as a broken network or FUSE mount can present.
class regular_file_walk {
 public:
  explicit regular_file_walk(std::uint64_t& total) : total_(total) {}

  void run(const char* root) {
    // The cache path itself may be a link to the cache.
    const int fd = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return;
    }
    enter(fd);
    listed_entry entry{};
    while (!levels_.empty()) {
      level& here = levels_.back();
      if (here.next(entry)) {
        visit(here.fd(), entry);
      } else {
        leave();
      }
    }
  }

 private:
  void visit(int directory, const listed_entry& entry) {
    switch (entry.type) {
      case DT_DIR:
        descend(directory, entry.name);
        return;
      case DT_REG:
      case DT_LNK:
        add_if_regular(directory, entry.name, 0);
        return;
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(directory, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return;
        }
        if (S_ISDIR(st.st_mode)) {
          descend(directory, entry.name);
        } else if (S_ISREG(st.st_mode)) {
          total_ += static_cast<std::uint64_t>(st.st_size);
        } else if (S_ISLNK(st.st_mode)) {
          add_if_regular(directory, entry.name, 0);
        }
        return;
      }
      default:
        return;
    }
  }

  void add_if_regular(int directory, const char* name, int flags) {
    struct stat st {};
    if (::fstatat(directory, name, &st, flags) == 0 && S_ISREG(st.st_mode)) {
      total_ += static_cast<std::uint64_t>(st.st_size);
    }
  }

  void descend(int directory, const char* name) {
    // O_NOFOLLOW: a directory swapped for a link after the listing is not entered.
    const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      throw walk_ended{};
    }
    enter(fd);
  }

  void enter(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      throw walk_ended{};
    }
    // A directory on the path would be entered again and again, its listings buffered without
    // end: it adds nothing, and the walk goes on with the next entry.
    if (std::any_of(levels_.begin(), levels_.end(), [&](const level& l) { return l.is(st); })) {
      ::close(fd);
      return;
    }
    level entered(fd, st);
    levels_.push_back(std::move(entered));
    if (levels_.size() - first_open_ > kOpenDirectories) {
      levels_[first_open_].close_for_now();
      ++first_open_;
    }
  }

  void leave() {
    if (first_open_ > 0 && first_open_ == levels_.size() - 1) {
      --first_open_;
      levels_[first_open_].reopen_from(levels_.back().fd());
    }
    levels_.pop_back();
  }

  std::uint64_t& total_;
  std::vector<level> levels_;
  std::size_t first_open_ = 0;  // the levels from here to the deepest hold descriptors
};

}  // namespace

std::uint64_t regular_file_bytes(const std::string& directory) noexcept {
  std::uint64_t total = 0;
  try {
    regular_file_walk(total).run(directory.c_str());
  } catch (...) {
    // The cache belongs to another component and changes under the walk: what was summed stands.
  }
  return total;
}

}  // namespace detail

std::int64_t directory_size_mb(const data& d) {
  return detail::round_units(detail::regular_file_bytes(d.cache_path), detail::kMibPerByte);
}

}  // namespace metrics
