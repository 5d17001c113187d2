#pragma once

#include <string>

#include "frame/host/ilogger_settings.h"

// The logger values that the log-settings plugin fills in before the logger is built. A plain
// value object for one thread.
class logger_settings : public ilogger_settings {
 public:
  int get_level() override;
  void set_level(int level) override;
  const char* get_path() override;
  void set_path(const char* path) override;
  const char* get_pattern() override;
  void set_pattern(const char* pattern) override;
  int get_max_size_mb() override;
  void set_max_size_mb(int size_mb) override;
  int get_max_files() override;
  void set_max_files(int files) override;

  int level = 2;  // spdlog's level number: info
  std::string path = "var/log/tolvane";
  std::string pattern = "%Y-%m-%d %T.%e %n [P:%P][T:%t] [%l] %v";
  int max_size_mb = 10;
  int max_files = 3;
};
