#pragma once

#include <cstddef>

namespace metrics::testing {

// Counts the global operator new calls that the current thread makes while it lives. Not
// nestable; other threads are not counted.
class allocation_count {
 public:
  allocation_count();
  ~allocation_count();
  allocation_count(const allocation_count&) = delete;
  allocation_count& operator=(const allocation_count&) = delete;

  std::size_t value() const;
};

}  // namespace metrics::testing
