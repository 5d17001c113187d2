#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace metrics::testing {

// A fresh directory below the system's temporary directory, removed with its contents when the
// object goes. Its path is canonical, as an installation root found by the plugin would be.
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

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);
// Replaces the content of a file (created when missing); throws when it cannot be written.
void write_file(const std::filesystem::path& file, std::string_view content);
// The lines of a text file without their line ends; none when it cannot be read.
std::vector<std::string> read_lines(const std::filesystem::path& file);

}  // namespace metrics::testing
