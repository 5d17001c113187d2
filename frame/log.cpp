#include "frame/log.h"

#include <spdlog/spdlog.h>

namespace metrics::logging {

std::shared_ptr<spdlog::logger> logger_for(level lvl) {
  auto logger = spdlog::default_logger();
  if (logger && logger->should_log(static_cast<spdlog::level::level_enum>(lvl))) {
    return logger;
  }
  return nullptr;
}

void write(spdlog::logger& logger, level lvl, std::string_view message) {
  logger.log(static_cast<spdlog::level::level_enum>(lvl), message);
}

}  // namespace metrics::logging
