#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>

#include "store/data.h"

// The plugin's metrics store: the live record and the file it survives restarts in. Reads the
// file once when made, writes it once when destroyed. Not copied or moved.
class storage {
 public:
  storage();
  ~storage();
  storage(const storage&) = delete;
  storage& operator=(const storage&) = delete;

  metrics::safe_data record;
  std::filesystem::path file;
};

// The directory above the one that holds the host executable; empty when unknown.
std::filesystem::path install_root();

template <typename T>
std::istream& load(std::istream& is, T& data);
template <>
std::istream& load<metrics::safe_data>(std::istream& is, metrics::safe_data& data);

template <typename T>
std::ostream& save(std::ostream& os, T& data);
template <>
std::ostream& save<metrics::safe_data>(std::ostream& os, metrics::safe_data& data);

void save_file(const std::filesystem::path& file, metrics::safe_data& data);
void check_stream(std::ostream& os, const std::filesystem::path& path, std::string_view op);
