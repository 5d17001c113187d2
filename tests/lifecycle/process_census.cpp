#include "tests/lifecycle/process_census.h"

#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace metrics::testing {
namespace {

std::size_t entries(const char* directory) {
  const std::filesystem::directory_iterator listing(directory);
  return static_cast<std::size_t>(std::distance(begin(listing), end(listing)));
}

}  // namespace

// The listing holds a descriptor of its own while it counts; every count includes it alike.
std::size_t open_descriptors() { return entries("/proc/self/fd"); }

std::size_t heap_in_use() { return mallinfo2().uordblks; }

std::filesystem::path temporary_installation_root() {
  const auto executable = std::filesystem::canonical("/proc/self/exe");
  const auto bin = executable.parent_path();
  const auto root = bin.parent_path();
  const auto temporary = std::filesystem::canonical(std::filesystem::temp_directory_path());
  const auto [end_of_temporary, unused] =
      std::mismatch(temporary.begin(), temporary.end(), root.begin(), root.end());
  if (bin.filename() != "bin" || end_of_temporary != temporary.end() || root == temporary) {
    throw std::runtime_error(executable.string() +
                             " must run from <temporary root>/bin: start it with "
                             "run_in_temp_root.sh");
  }
  return root;
}

}  // namespace metrics::testing
