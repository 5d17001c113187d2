#pragma once

#include <filesystem>

namespace host {

// The installation root as the plugin finds it: the parent of the real directory that holds
// this process's executable. Throws std::filesystem::filesystem_error when it cannot be read.
std::filesystem::path installation_root();

}  // namespace host
