#include "tests/support/thread_count.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace metrics::testing {

std::size_t running_threads() {
  const std::filesystem::directory_iterator listing("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(listing), end(listing)));
}

std::size_t running_threads_settled_at(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t count = running_threads();
  while (count != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    count = running_threads();
  }
  return count;
}

}  // namespace metrics::testing
