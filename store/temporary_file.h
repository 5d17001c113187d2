#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A file of one save's own beside the file it is to replace, named "<target>.<12 hex digits>.tmp"
// and created exclusively. It stays locked (flock) until it has been renamed over the target or
// removed, so that a clean-up can tell it from one that a killed save left. Removed by the
// destructor unless renamed. Not shared between threads.
class temporary_file {
 public:
  // Throws a file_error "create|open" when the file cannot be made.
  explicit temporary_file(const std::filesystem::path& target);
  ~temporary_file();
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Each throws a file_error naming its step ("write", "fsync", "close").
  void write(std::string_view bytes);
  void sync();
  void close();
  // Replaces the target in one step; throws the filesystem error of a failed rename.
  void rename_over_target();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;       // the descriptor that writes
  int lock_fd_ = -1;  // holds the lock after the writing descriptor is closed, until the rename
  bool renamed_ = false;
};

// Whether a directory entry has the name of a temporary file of the target named target_name.
bool is_temporary_of(std::string_view entry, std::string_view target_name);
