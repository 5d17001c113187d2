#pragma once

#include <cstdint>
#include <filesystem>

namespace metrics::testing {

// Bytes of the regular files below directory as std::filesystem's recursive iterator finds them:
// the listing's type, then the status of a link or an untyped entry and the file's size by its
// whole path; the first part that cannot be read ends the walk. The figures the plugin's own walk
// must give while no directory repeats one on its own path: such a directory the plugin's walk
// leaves out, this one enters.
std::uint64_t reference_regular_file_bytes(const std::filesystem::path& directory);

}  // namespace metrics::testing
