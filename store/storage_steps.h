#pragma once

#include <filesystem>

#include "store/data.h"

// What making and destroying a store do once the installation root is known; kept apart from
// the root so that they run on any directory.

// Makes sure dir exists, then restores record from file. A directory that cannot be made or a
// file that cannot be opened or read is logged and leaves the defaults; only errors that are not
// the JSON library's escape.
void restore_record(const std::filesystem::path& dir, const std::filesystem::path& file,
                    metrics::safe_data& record);

// Writes record to file; a failed save is logged, never thrown.
void save_record(const std::filesystem::path& file, metrics::safe_data& record) noexcept;
