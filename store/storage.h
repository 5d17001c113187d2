#pragma once

#include <filesystem>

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
