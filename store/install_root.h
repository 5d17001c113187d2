#pragma once

#include <filesystem>

// The directory above the one that holds the host executable; empty when unknown.
std::filesystem::path install_root();
