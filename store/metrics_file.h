#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "store/data.h"

// Writes data to file through a temporary file and a rename; throws what failed.
void save_file(const std::filesystem::path& file, metrics::safe_data& data);
void check_stream(std::ostream& os, const std::filesystem::path& path, std::string_view op);
