#include "stand_in_host/stop_event.h"

namespace host {

void stop_event::request(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    if (reason_) {
      return;
    }
    reason_ = reason;
  }
  changed_.notify_all();
}

std::string stop_event::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return reason_.has_value(); });
  return *reason_;
}

}  // namespace host
