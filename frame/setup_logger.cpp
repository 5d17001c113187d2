#include "frame/setup_logger.h"

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <memory>

#include "frame/log.h"

std::string log_file_name(const char* directory, const std::string& name) {
  return std::string(directory) + "/" + name + ".log";
}

std::int64_t rotation_size_bytes(int size_mb) { return std::int64_t{size_mb} * 1048576; }

bool setup_logger(const std::string& name, ilogger_settings* settings) {
  try {
    const auto size = rotation_size_bytes(settings->get_max_size_mb());
    const auto file = log_file_name(settings->get_path(), name);
    const auto files = settings->get_max_files();
    // The factory blocks a caller while the queue is full (nothing is dropped) and creates the
    // global pool of 8192 messages and one worker when there is none yet. A taken name throws.
    auto logger = spdlog::create_async<spdlog::sinks::rotating_file_sink_mt>(
        name, file, static_cast<std::size_t>(size), static_cast<std::size_t>(files), false);
    if (!logger) return false;
    // The flush level equals the level: every line that is written is flushed at once.
    logger->set_level(static_cast<spdlog::level::level_enum>(settings->get_level()));
    logger->flush_on(static_cast<spdlog::level::level_enum>(settings->get_level()));
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        settings->get_pattern(), spdlog::pattern_time_type::local, "\n"));
    spdlog::set_default_logger(logger);
    return true;
  } catch (const std::exception& e) {
    metrics::logging::error("{}(): {}", "setup_logger", e.what());
    return false;
  } catch (...) {
    return false;
  }
}
