#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace contract {

// Names of the symbols that a 64-bit ELF file defines in its dynamic symbol table with global or
// weak binding: what a loader can find in it. Throws when the file is no such ELF file.
std::set<std::string> defined_dynamic_symbols(const std::filesystem::path& file);

}  // namespace contract
