#pragma once

#include <cstddef>

namespace vq {

// The allocator behind a host string's buffer. Null results mean out of memory; a failed
// Realloc leaves the old block valid.
class IMemMgr {
 public:
  virtual void* Alloc(std::size_t size) = 0;
  virtual void* Realloc(void* block, std::size_t size) = 0;
  virtual void Free(void* block) = 0;
  // Called once each time a string with a header lets go of its buffer.
  virtual void Release() = 0;

 protected:
  ~IMemMgr() = default;
};

}  // namespace vq
