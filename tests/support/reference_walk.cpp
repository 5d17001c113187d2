#include "tests/support/reference_walk.h"

#include <system_error>

namespace metrics::testing {

std::uint64_t reference_regular_file_bytes(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::uint64_t total = 0;
  try {
    for (fs::recursive_directory_iterator it(directory), end; it != end; ++it) {
      std::error_code ec;
      if (it->is_regular_file(ec)) {
        const auto size = fs::file_size(it->path(), ec);
        if (!ec) {
          total += size;
        }
      }
    }
  } catch (...) {
  }
  return total;
}

}  // namespace metrics::testing
