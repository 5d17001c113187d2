#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

// The one form of every failed file step of the store: "<op> <path>: <system text> (<errno>)",
// or "<op> <path> failed" when the system gave no error number. Paths are plain text.
std::runtime_error file_error(std::string_view op, const std::filesystem::path& path, int err);
