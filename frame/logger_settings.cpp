#include "frame/logger_settings.h"

namespace {

// The text may point into the current value, so it is copied out before the value changes. A
// null text leaves the value as it is rather than throwing back into the host.
void assign_text(std::string& value, const char* text) {
  if (text == nullptr) return;
  std::string copy(text);
  value = std::move(copy);
}

}  // namespace

int logger_settings::get_level() { return level; }
void logger_settings::set_level(int value) { level = value; }
const char* logger_settings::get_path() { return path.c_str(); }
void logger_settings::set_path(const char* value) { assign_text(path, value); }
const char* logger_settings::get_pattern() { return pattern.c_str(); }
void logger_settings::set_pattern(const char* value) { assign_text(pattern, value); }
int logger_settings::get_max_size_mb() { return max_size_mb; }
void logger_settings::set_max_size_mb(int value) { max_size_mb = value; }
int logger_settings::get_max_files() { return max_files; }
void logger_settings::set_max_files(int value) { max_files = value; }
