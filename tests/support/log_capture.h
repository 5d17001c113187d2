#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace metrics::testing {

// Makes a capturing logger the process's default for the life of the object and gives back the
// lines it received as "<level>|<message>". The previous default logger is restored afterwards.
class log_capture {
 public:
  explicit log_capture(spdlog::level::level_enum level = spdlog::level::trace);
  ~log_capture();
  log_capture(const log_capture&) = delete;
  log_capture& operator=(const log_capture&) = delete;

  std::vector<std::string> lines() const;
  // Lines whose message contains the text.
  std::vector<std::string> matching(const std::string& text) const;
  bool contains(const std::string& text) const { return !matching(text).empty(); }
  void clear();

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace metrics::testing
