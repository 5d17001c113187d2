#pragma once

#include <atomic>
#include <thread>

#include "stand_in_host/stop_event.h"

namespace host {

// Turns SIGINT and SIGTERM into a stop request. The signals are blocked in the constructing
// thread and so in every thread started after it, and a thread of this object takes them with
// sigwait: no signal handler ever runs. Make it before any other thread starts.
class signal_watch {
 public:
  explicit signal_watch(stop_event& stop);
  ~signal_watch();
  signal_watch(const signal_watch&) = delete;
  signal_watch& operator=(const signal_watch&) = delete;

 private:
  void watch();

  stop_event& stop_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace host
