#pragma once

#include <filesystem>

#include "store/data.h"

// Writes data to file through a temporary file of this save's own and a rename, so that saves
// running at once never mix their bytes and the one completed last decides. Throws what failed,
// leaving the previous file as it was and no temporary file behind. A directory that cannot be
// synced after the rename is logged as a warning: the new file is in place by then.
void save_file(const std::filesystem::path& file, metrics::safe_data& data);
