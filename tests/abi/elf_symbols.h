#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace contract {

// Readers of a 64-bit ELF file; each throws when the file is no such ELF file.

// Names of the symbols that the file defines in its dynamic symbol table with global or weak
// binding: what a loader can find in it.
std::set<std::string> defined_dynamic_symbols(const std::filesystem::path& file);

// Names of the symbols that the file's dynamic symbol table leaves undefined: what it takes from
// other objects.
std::set<std::string> imported_dynamic_symbols(const std::filesystem::path& file);

// Whether the file has a program header of the type (PT_*).
bool has_segment(const std::filesystem::path& file, std::uint32_t type);

// The value of the first entry with the tag (DT_*) in the dynamic section, if there is one.
std::optional<std::uint64_t> dynamic_entry(const std::filesystem::path& file, std::int64_t tag);

}  // namespace contract
