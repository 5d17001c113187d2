#pragma once

#include <cstdint>
#include <filesystem>

namespace metrics::testing {

// Fills cache with every kind of entry the size walk tells apart: regular files at several
// depths, a hard link, links to a file (relative, absolute, through another link), to a
// directory, to a fifo, to a device and to nothing, fifos and an empty directory. Link targets lie
// in outside. Returns the bytes that the walk counts: each regular file and hard link once, each
// link to a file by its target's size.
std::uintmax_t build_mixed_cache(const std::filesystem::path& cache,
                                 const std::filesystem::path& outside);

// A sparse file of size bytes; its parent directories are made as needed.
void make_sized_file(const std::filesystem::path& path, std::uintmax_t size);

}  // namespace metrics::testing
