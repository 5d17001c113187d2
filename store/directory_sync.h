#pragma once

#include <filesystem>

// Makes a rename in dir durable, so that a power loss cannot bring the replaced file back. Throws
// file_error texts naming the step ("fsync|open", "fsync", "fsync|close"); a file system that
// cannot sync a directory at all is no failure.
void sync_directory(const std::filesystem::path& dir);
