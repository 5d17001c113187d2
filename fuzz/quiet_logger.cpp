/*
 * Installs a null-sink logger as spdlog's default.
 */
#include "fuzz/quiet_logger.h"

#include <memory>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace metrics::fuzzing {

void install_quiet_logger() {
  auto logger =
      std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
  // At spdlog's default info level, debug and trace lines would skip formatting.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace metrics::fuzzing
