#include "tests/support/log_capture.h"

namespace metrics::testing {

log_capture::log_capture(spdlog::level::level_enum level)
    : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)),
      previous_(spdlog::default_logger()) {
  sink_->set_pattern("%l|%v");
  auto logger = std::make_shared<spdlog::logger>("capture", sink_);
  logger->set_level(level);
  spdlog::set_default_logger(logger);
}

log_capture::~log_capture() {
  if (previous_) {
    spdlog::set_default_logger(previous_);
  } else {
    spdlog::drop_all();
  }
}

std::vector<std::string> log_capture::lines() const {
  auto lines = sink_->last_formatted();
  for (auto& line : lines) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  }
  return lines;
}

std::vector<std::string> log_capture::matching(const std::string& text) const {
  std::vector<std::string> found;
  for (auto& line : lines()) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

void log_capture::clear() {
  // The ring buffer has no clear: replace the sink's content by draining into a fresh logger.
  auto fresh = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
  fresh->set_pattern("%l|%v");
  sink_ = fresh;
  auto logger = std::make_shared<spdlog::logger>("capture", sink_);
  logger->set_level(spdlog::default_logger()->level());
  spdlog::set_default_logger(logger);
}

}  // namespace metrics::testing
