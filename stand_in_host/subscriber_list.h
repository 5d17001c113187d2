#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace host {

// The event interfaces subscribed to one settings plugin. Events are raised under the list's
// lock, so once remove() has returned no event begins on what it removed. Thread-safe.
template <typename Events>
class subscriber_list {
 public:
  void add(Events* events) {
    std::lock_guard lock(mutex_);
    if (events != nullptr && std::find(list_.begin(), list_.end(), events) == list_.end()) {
      list_.push_back(events);
    }
  }

  void remove(Events* events) {
    std::lock_guard lock(mutex_);
    list_.erase(std::remove(list_.begin(), list_.end(), events), list_.end());
  }

  template <typename Fn>
  void raise(Fn&& fn) {
    std::lock_guard lock(mutex_);
    for (Events* events : list_) {
      fn(*events);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Events*> list_;
};

}  // namespace host
