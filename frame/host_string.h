#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "frame/host/mem_mgr.h"

namespace vq {

// The allocator of every header that a host string creates: the C library's heap. Stateless, so
// one constant-initialised instance serves all threads.
class StringMemMgr final : public IMemMgr {
 public:
  constexpr StringMemMgr() = default;
  void* Alloc(std::size_t size) override;
  void* Realloc(void* block, std::size_t size) override;
  void Free(void* block) override;
  void Release() override {}
};

extern constinit StringMemMgr string_mem_mgr;

// Bookkeeping of a host string's buffer, kept apart from the buffer and pointed to from inside it.
struct HostStringHeader {
  IMemMgr* mgr;
  std::uint64_t length;
  std::uint64_t capacity;
  std::uint64_t growth;
  std::uint8_t owns_buffer;
  std::uint8_t owns_header;
};
static_assert(offsetof(HostStringHeader, length) == 8);
static_assert(offsetof(HostStringHeader, capacity) == 16);
static_assert(offsetof(HostStringHeader, growth) == 24);
static_assert(offsetof(HostStringHeader, owns_buffer) == 32);
static_assert(offsetof(HostStringHeader, owns_header) == 33);

// The host's string: one pointer to NUL-terminated characters at byte 16 of a buffer that carries
// guard words and the header pointer, laid out as the host lays it out:
//   [0] guard  [4] header pointer (unaligned)  [12] guard  [16] characters  [16+C] NUL
//   [17+C] guard (unaligned); C + 21 bytes in all, C being the capacity.
// A string has one owner and is not shared between threads. Nothing throws: out of memory either
// yields false or, where no result can say so, ends the process, as does a broken guard.
class HostString {
 public:
  HostString() noexcept;
  HostString(const char* text) noexcept;
  HostString(const HostString& other) noexcept;
  HostString& operator=(const char* text) noexcept;
  HostString& operator=(const HostString& other) noexcept;
  ~HostString();

  // The characters, or "" without a buffer.
  const char* c_str() const noexcept;

  // Room for at least n characters; false (string unchanged) when out of memory.
  bool Reserve(std::uint64_t n) noexcept;
  // length all-ones: up to the first NUL. False (string unchanged) when out of memory.
  bool Assign(const char* text, std::uint64_t length) noexcept;
  void Assign(const HostString& other) noexcept;

  // The string becomes the printf-formatted text; a null format gives the empty text.
  void VFormat(const char* format, va_list args) noexcept;
  void Format(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

  // Gives the buffer back to its manager; the string then has none.
  void Release() noexcept;
  void CheckGuards() const noexcept;

 private:
  // The header of the buffer, or null when there is none.
  HostStringHeader* header() const noexcept;
  bool ReallocBuffer(std::uint64_t capacity) noexcept;
  void AssignOrDie(const char* text) noexcept;

  char* chars_ = nullptr;
};
static_assert(sizeof(HostString) == sizeof(char*));

}  // namespace vq
