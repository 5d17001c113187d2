#pragma once

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <utility>

namespace spdlog {
class logger;
}

// The one way every subsystem logs: through the process's default logger, skipped without a
// word when there is none (before set-up spdlog's own logger stands; after shut-down nothing).
namespace metrics::logging {

// spdlog's level numbers.
enum class level : int { trace = 0, debug = 1, info = 2, warn = 3, err = 4, critical = 5, off = 6 };

// The default logger when it exists and would write a line of this level, else null.
std::shared_ptr<spdlog::logger> logger_for(level lvl);
void write(spdlog::logger& logger, level lvl, std::string_view message);

template <typename... Args>
void log(level lvl, fmt::format_string<Args...> format, Args&&... args) {
  if (auto logger = logger_for(lvl)) {
    write(*logger, lvl, fmt::format(format, std::forward<Args>(args)...));
  }
}

template <typename... Args>
void trace(fmt::format_string<Args...> format, Args&&... args) {
  log(level::trace, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(fmt::format_string<Args...> format, Args&&... args) {
  log(level::debug, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(fmt::format_string<Args...> format, Args&&... args) {
  log(level::warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
  log(level::err, format, std::forward<Args>(args)...);
}

}  // namespace metrics::logging
