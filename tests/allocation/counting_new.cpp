#include "tests/allocation/counting_new.h"

#include <cstdlib>
#include <new>

// This program's replacement of the global allocation functions: they allocate as the library
// does and count what the current thread asks for while an allocation_count is alive.
namespace {

thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace metrics::testing {

allocation_count::allocation_count() {
  allocations = 0;
  counting = true;
}

allocation_count::~allocation_count() { counting = false; }

std::size_t allocation_count::value() const { return allocations; }

}  // namespace metrics::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
