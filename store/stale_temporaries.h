#pragma once

#include <filesystem>

// Removes the temporary files of target (see temporary_file) that no save holds any more: those
// that saves killed in the middle left. A file another save is still writing is locked and stays,
// as does anything that cannot be opened or judged. Throws only when out of memory.
void remove_stale_temporaries(const std::filesystem::path& target);
