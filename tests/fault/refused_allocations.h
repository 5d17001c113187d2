#pragma once

namespace metrics::testing {

// While an object lives, every allocation through operator new on the calling thread throws
// std::bad_alloc (or yields null where it may not throw). The fault test program replaces the
// global allocation functions for this.
class refused_allocations {
 public:
  refused_allocations();
  ~refused_allocations();
  refused_allocations(const refused_allocations&) = delete;
  refused_allocations& operator=(const refused_allocations&) = delete;
};

}  // namespace metrics::testing
