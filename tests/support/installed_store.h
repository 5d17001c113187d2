#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace metrics::testing {

// The metrics file of the stores that plugins make inside a test program: below the build tree,
// the installation root of every program in <build>/tests/. CTest runs the tests of several
// programs at once, so an object holds a lock shared by all of them for as long as it lives, and
// leaves no metrics file behind, neither on entry nor on exit.
class installed_store {
 public:
  installed_store();
  ~installed_store();
  installed_store(const installed_store&) = delete;
  installed_store& operator=(const installed_store&) = delete;

  const std::filesystem::path& file() const { return file_; }
  bool file_exists() const;
  // The parsed file; null when there is none.
  nlohmann::json read() const;
  void remove_file() const;

 private:
  std::filesystem::path file_;
  int lock_fd_ = -1;
};

}  // namespace metrics::testing
