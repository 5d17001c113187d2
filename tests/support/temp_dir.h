#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace metrics::testing {

// A fresh directory below the system's temporary directory, removed with all its content when
// the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The lines of a text file without their line ends; none when it cannot be read.
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace metrics::testing
