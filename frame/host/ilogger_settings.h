#pragma once

// The five logger values, read and set by the log-settings plugin through these operations in
// this order.
class ilogger_settings {
 public:
  virtual ~ilogger_settings() = default;
  virtual int get_level() = 0;
  virtual void set_level(int level) = 0;
  virtual const char* get_path() = 0;
  virtual void set_path(const char* path) = 0;
  virtual const char* get_pattern() = 0;
  virtual void set_pattern(const char* pattern) = 0;
  virtual int get_max_size_mb() = 0;
  virtual void set_max_size_mb(int size_mb) = 0;
  virtual int get_max_files() = 0;
  virtual void set_max_files(int files) = 0;
};
