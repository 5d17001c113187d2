#pragma once

#include <cstddef>

// Controls over the global allocation functions that tests/allocation/replaced_allocator.cpp
// replaces in the program that links it. Each acts on the calling thread only.
namespace metrics::testing {

// Counts the allocations through operator new while it lives. Not nestable.
class allocation_count {
 public:
  allocation_count();
  ~allocation_count();
  allocation_count(const allocation_count&) = delete;
  allocation_count& operator=(const allocation_count&) = delete;

  std::size_t value() const;
};

// While it lives, every allocation through operator new throws std::bad_alloc (or yields null
// where it may not throw).
class refused_allocations {
 public:
  refused_allocations();
  ~refused_allocations();
  refused_allocations(const refused_allocations&) = delete;
  refused_allocations& operator=(const refused_allocations&) = delete;
};

// While it lives, the allocation numbered k (from 0, counted from its construction) through
// operator new is refused as above and every other one admitted. Not nestable.
class refused_allocation {
 public:
  explicit refused_allocation(std::size_t k);
  ~refused_allocation();
  refused_allocation(const refused_allocation&) = delete;
  refused_allocation& operator=(const refused_allocation&) = delete;

  // Whether the k-th allocation was asked for, and so refused.
  bool happened() const;
};

}  // namespace metrics::testing
