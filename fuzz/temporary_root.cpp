/*
 * Resolves symlinks in both the executable's path and the temporary directory, then exits unless
 * the first lies suitably below the second.
 */
#include "fuzz/temporary_root.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace metrics::fuzzing {

void require_temporary_root() {
  const auto executable = std::filesystem::canonical("/proc/self/exe");
  const auto bin = executable.parent_path();
  const auto root = bin.parent_path();
  const auto temporary = std::filesystem::canonical(std::filesystem::temp_directory_path());
  // Whole components are compared: with /tmp, root /tmp/x matches to the end, /tmpx does not.
  const auto end_of_temporary =
      std::mismatch(temporary.begin(), temporary.end(), root.begin(), root.end()).first;
  // /tmp/bin/f is refused, as its root is /tmp itself.
  if (bin.filename() == "bin" && end_of_temporary == temporary.end() && root != temporary) return;
  std::fprintf(stderr, "%s must run from <temporary root>/bin (./build.sh fuzz does that)\n",
               executable.c_str());
  std::exit(2);
}

}  // namespace metrics::fuzzing
