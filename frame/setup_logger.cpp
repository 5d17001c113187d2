#include "frame/setup_logger.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "frame/log.h"

namespace {

constexpr std::size_t queued_messages = 8192;

std::int64_t rotation_size_bytes(int size_mb) { return std::int64_t{size_mb} * 1048576; }

}  // namespace

std::string log_file_name(const char* directory, const std::string& name) {
  return std::string(directory) + "/" + name + ".log";
}

bool setup_logger(const std::string& name, ilogger_settings* settings) {
  try {
    const auto size = rotation_size_bytes(settings->get_max_size_mb());
    const auto file = log_file_name(settings->get_path(), name);
    const auto files = settings->get_max_files();
    // The sink comes before the worker thread: it is what fails most (a directory that cannot be
    // made, a refused size or count), and a failed set-up must leave no thread behind.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        file, static_cast<std::size_t>(size), static_cast<std::size_t>(files), false);
    auto& registry = spdlog::details::registry::instance();
    const std::lock_guard<std::recursive_mutex> pool_lock(registry.tp_mutex());
    auto pool = registry.get_tp();
    const bool new_pool = pool == nullptr;
    if (new_pool) pool = std::make_shared<spdlog::details::thread_pool>(queued_messages, 1);
    // A full queue makes the caller wait: nothing is dropped.
    auto logger = std::make_shared<spdlog::async_logger>(name, std::move(sink), pool,
                                                         spdlog::async_overflow_policy::block);
    // Registers the logger; a taken name throws, and a pool made here goes with this call.
    registry.initialize_logger(logger);
    if (new_pool) registry.set_tp(pool);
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
