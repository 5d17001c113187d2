#pragma once

#include <cstdint>
#include <string>

#include "store/data.h"

namespace metrics {

// Rounded size in MiB of the regular files below cache_path; never throws.
std::int64_t directory_size_mb(const data& d);

namespace detail {

// Bytes of the regular files below directory, links to files counted by their targets and links
// to directories not followed, a directory that is one of its own ancestors not entered. A part
// that cannot be read ends the walk: what was summed before it stands.
std::uint64_t regular_file_bytes(const std::string& directory) noexcept;

}  // namespace detail
}  // namespace metrics
