#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace host {

// A one-way switch: set once from any thread, waited for by the main thread. The first reason
// given is kept. Thread-safe.
class stop_event {
 public:
  void request(const std::string& reason);
  // Blocks until a stop is requested; the reason.
  std::string wait();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> reason_;
};

}  // namespace host
