// The global allocation functions of a test program, over malloc and free, able to count or refuse
// on one thread. Every form is replaced, so that no block is freed by a function of another
// allocator (the sanitizers keep their own).
#include "tests/allocation/replaced_allocator.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

constinit thread_local bool refusing = false;
constinit thread_local bool counting = false;
constinit thread_local std::size_t allocations = 0;
// The number of the one allocation to refuse, counted down to it; kNone when none is.
constinit thread_local std::size_t refuse_after = kNone;
constinit thread_local bool refused_one = false;

// False when the allocation is refused.
bool admitted() noexcept {
  if (counting) ++allocations;
  if (refuse_after != kNone) {
    if (refuse_after == 0) {
      refuse_after = kNone;
      refused_one = true;
      return false;
    }
    --refuse_after;
  }
  return !refusing;
}

void* allocate(std::size_t size) noexcept {
  if (!admitted()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (!admitted()) return nullptr;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* or_throw(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace metrics::testing {

allocation_count::allocation_count() {
  allocations = 0;
  counting = true;
}
allocation_count::~allocation_count() { counting = false; }
std::size_t allocation_count::value() const { return allocations; }

refused_allocations::refused_allocations() { refusing = true; }
refused_allocations::~refused_allocations() { refusing = false; }

refused_allocation::refused_allocation(std::size_t k) {
  refused_one = false;
  refuse_after = k;
}
refused_allocation::~refused_allocation() { refuse_after = kNone; }
bool refused_allocation::happened() const { return refused_one; }

}  // namespace metrics::testing

void* operator new(std::size_t size) { return or_throw(allocate(size)); }
void* operator new[](std::size_t size) { return or_throw(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return or_throw(allocate_aligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return or_throw(allocate_aligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
