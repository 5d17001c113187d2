#pragma once

#include <cstddef>
#include <filesystem>

// What the process holds, for checks that nothing is left behind.
namespace metrics::testing {

std::size_t open_descriptors();  // entries of /proc/self/fd
// Bytes the C library's allocator has handed out and not taken back; 0 where a sanitizer or
// another tool replaces the allocator and does not tell.
std::size_t heap_in_use();

// Where the plugin puts var/metrics and var/log: the parent of this executable's directory. Throws
// std::runtime_error unless the program runs from <temporary root>/bin, as run_in_temp_root.sh
// starts it, so that a test never writes into the build or source tree.
std::filesystem::path temporary_installation_root();

}  // namespace metrics::testing
