#pragma once

#include <filesystem>

// Forcing written data to the disk, so that a power loss cannot leave a renamed file empty or
// partial. Both throw file_error texts naming the step ("fsync|open", "fsync", "fsync|close").
void sync_file(const std::filesystem::path& file);
void sync_directory(const std::filesystem::path& dir);
