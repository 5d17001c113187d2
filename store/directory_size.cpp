#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "store/document.h"
#include "store/units.h"

namespace metrics {
namespace {

// Looks up file sizes relative to a descriptor of the directory that holds them, so that each
// stat resolves one name instead of the whole path; the cache holds 10^5 files and more. The
// descriptor follows the walk from directory to directory.
class file_sizes {
 public:
  file_sizes() = default;
  ~file_sizes() { close_directory(); }
  file_sizes(const file_sizes&) = delete;
  file_sizes& operator=(const file_sizes&) = delete;

  // The size of the regular file that path names, following links; 0 when there is none.
  std::uint64_t regular_file_size(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      return 0;  // the walk only yields paths below the cache directory
    }
    const std::string_view parent(path.data(), slash == 0 ? 1 : slash);
    if (fd_ < 0 || parent != directory_) {
      close_directory();
      directory_.assign(parent);
      fd_ = ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat st {};
    if (fd_ < 0 || ::fstatat(fd_, path.c_str() + slash + 1, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  void close_directory() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  int fd_ = -1;
  std::string directory_;
};

}  // namespace

std::int64_t directory_size_mb(const data& d) {
  std::uint64_t total = 0;
  try {
    namespace fs = std::filesystem;
    file_sizes sizes;
    for (fs::recursive_directory_iterator it(fs::path(d.cache_path)), end; it != end; ++it) {
      std::error_code ec;
      // Takes the type the listing reported; only a symbolic link or an entry of unreported type
      // costs a stat (following links), so a link adds its target's size when that is a file.
      if (it->is_regular_file(ec)) {
        total += sizes.regular_file_size(it->path().native());
      }
    }
  } catch (...) {
    // The cache belongs to another component and changes under the walk: what was summed stands.
  }
  return detail::round_units(total, detail::kMibPerByte);
}

}  // namespace metrics
