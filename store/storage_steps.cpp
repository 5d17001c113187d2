#include "store/storage_steps.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>

#include "frame/log.h"
#include "store/metrics_file.h"
#include "store/metrics_stream.h"

void restore_record(const std::filesystem::path& dir, const std::filesystem::path& file,
                    metrics::safe_data& record) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  // Anything already there, even a regular file, is left alone: opening the file then fails.
  if (ec || !std::filesystem::status_known(status) ||
      status.type() == std::filesystem::file_type::not_found) {
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      metrics::logging::error("{}(): couldn't create {}: {}", "storage", dir.string(),
                              ec.message());
      return;
    }
  }
  std::ifstream is(file, std::ios::in | std::ios::binary);
  if (is.fail()) {
    const int err = errno;
    metrics::logging::warn("{}(): couldn't open {}: ({}) {}", "storage", file.string(), err,
                           std::strerror(err));
    return;
  }
  load(is, record);
}

void save_record(const std::filesystem::path& file, metrics::safe_data& record) noexcept {
  try {
    save_file(file, record);
  } catch (const std::exception& e) {
    try {
      metrics::logging::error("{}(): {}", "~storage", e.what());
    } catch (...) {
      // No memory for the line: dropped, so that the store's destruction still completes.
    }
  }
}
