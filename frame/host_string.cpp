#include "frame/host_string.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace vq {

void* StringMemMgr::Alloc(std::size_t size) { return std::malloc(size); }
void* StringMemMgr::Realloc(void* block, std::size_t size) { return std::realloc(block, size); }
void StringMemMgr::Free(void* block) { std::free(block); }

constinit StringMemMgr string_mem_mgr;

namespace {

// 0x0000ABCD as a little-endian 32-bit word.
constexpr unsigned char kGuard[4] = {0xcd, 0xab, 0x00, 0x00};
constexpr std::size_t kHeaderOffset = 4;
constexpr std::size_t kHeaderPointerSize = 8;
static_assert(sizeof(HostStringHeader*) == kHeaderPointerSize);
constexpr std::size_t kInnerGuardOffset = 12;
constexpr std::size_t kCharsOffset = 16;
// Two guards, the header pointer and the terminating NUL around the characters.
constexpr std::uint64_t kOverhead = 21;
constexpr std::uint64_t kMinCapacity = 64;
constexpr std::uint64_t kDoublingLimit = 1024;
constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

unsigned char* buffer_start(char* chars) {
  return reinterpret_cast<unsigned char*>(chars) - kCharsOffset;
}

bool guard_intact(const unsigned char* at) { return std::memcmp(at, kGuard, sizeof kGuard) == 0; }

// The capacity that room for n characters grows a buffer of this capacity to, at least doubling
// below 1024 and growing by at least 1024 from there; 0 when it cannot be counted.
std::uint64_t grown_capacity(const HostStringHeader& h, std::uint64_t n) {
  const std::uint64_t capacity = h.capacity;
  const std::uint64_t extra = std::max(n - capacity, h.growth);
  const std::uint64_t step = std::max(extra, capacity < kDoublingLimit ? capacity : kDoublingLimit);
  return step > kAllOnes - capacity ? 0 : capacity + step;
}

std::size_t buffer_size(std::uint64_t capacity) {
  return capacity > std::numeric_limits<std::size_t>::max() - kOverhead ? 0 : capacity + kOverhead;
}

// A block of size bytes from mgr, asked of Realloc first as every buffer is; null when neither
// gives one.
unsigned char* new_block(IMemMgr& mgr, std::size_t size) {
  auto* block = static_cast<unsigned char*>(mgr.Realloc(nullptr, size));
  return block != nullptr ? block : static_cast<unsigned char*>(mgr.Alloc(size));
}

// Writes the guards, the header pointer and the final NUL around capacity characters.
void frame(unsigned char* block, HostStringHeader* h, std::uint64_t capacity) {
  std::memcpy(block, kGuard, sizeof kGuard);
  std::memcpy(block + kHeaderOffset, &h, kHeaderPointerSize);
  std::memcpy(block + kInnerGuardOffset, kGuard, sizeof kGuard);
  block[kCharsOffset + capacity] = 0;
  std::memcpy(block + kCharsOffset + capacity + 1, kGuard, sizeof kGuard);
}

// Texts that Format prints on the stack before copying them into a buffer, so that the usual
// short texts take no memory.
constexpr std::size_t kStackText = 512;

// Prints the n characters of the text and a NUL over chars, which has room for them. The text is
// printed elsewhere first and copied, because an argument may point into chars: on the stack when
// it is short, else in a block of mgr's, given back at once. False when that block is refused.
bool print_through_copy(char* chars, IMemMgr& mgr, std::size_t n, const char* format,
                        va_list args) {
  char stack[kStackText];
  unsigned char* block = n < sizeof stack ? nullptr : new_block(mgr, n + 1);
  if (n >= sizeof stack && block == nullptr) return false;
  char* text = block == nullptr ? stack : reinterpret_cast<char*>(block);
  std::vsnprintf(text, n + 1, format, args);
  std::memcpy(chars, text, n + 1);
  if (block != nullptr) mgr.Free(block);
  return true;
}

}  // namespace

HostString::HostString() noexcept { Reserve(0); }

HostString::HostString(const char* text) noexcept { AssignOrDie(text); }

HostString::HostString(const HostString& other) noexcept { Assign(other); }

HostString& HostString::operator=(const char* text) noexcept {
  if (text != chars_) AssignOrDie(text);
  return *this;
}

HostString& HostString::operator=(const HostString& other) noexcept {
  if (this != &other) Assign(other);
  return *this;
}

HostString::~HostString() {
  CheckGuards();
  Release();
}

HostStringHeader* HostString::header() const noexcept {
  if (chars_ == nullptr) return nullptr;
  HostStringHeader* header;
  std::memcpy(&header, buffer_start(chars_) + kHeaderOffset, kHeaderPointerSize);
  return header;
}

const char* HostString::c_str() const noexcept { return header() ? chars_ : ""; }

bool HostString::Reserve(std::uint64_t n) noexcept {
  const HostStringHeader* h = header();
  if (h == nullptr) return ReallocBuffer(std::max(n, kMinCapacity));
  if (h->capacity != 0 && n <= h->capacity) return true;
  const std::uint64_t capacity = grown_capacity(*h, n);
  return capacity != 0 && ReallocBuffer(capacity);
}

bool HostString::ReallocBuffer(std::uint64_t capacity) noexcept {
  const std::size_t size = buffer_size(capacity);
  if (size == 0) return false;

  HostStringHeader* h = header();
  const bool new_header = h == nullptr;
  if (new_header) {
    h = new (std::nothrow) HostStringHeader{&string_mem_mgr, 0, 0, kMinCapacity, 0, 1};
    if (h == nullptr) return false;
  }
  unsigned char* old = new_header ? nullptr : buffer_start(chars_);
  const std::size_t old_bytes =
      new_header ? 0 : std::min<std::uint64_t>(h->capacity + kOverhead, size);

  auto* block = static_cast<unsigned char*>(h->mgr->Realloc(h->owns_buffer ? old : nullptr, size));
  if (block == nullptr) {
    block = static_cast<unsigned char*>(h->mgr->Alloc(size));
    if (block == nullptr) {
      if (new_header) delete h;
      return false;
    }
    if (h->owns_buffer) {
      std::memcpy(block, old, old_bytes);
      h->mgr->Free(old);
    }
  }
  if (!h->owns_buffer) {
    std::memset(block, 0, size);
    if (old != nullptr) std::memcpy(block, old, old_bytes);
  }

  frame(block, h, capacity);
  chars_ = reinterpret_cast<char*>(block + kCharsOffset);
  h->capacity = capacity;
  h->owns_buffer = 1;
  h->length = std::min(h->length, capacity);
  return true;
}

bool HostString::Assign(const char* text, std::uint64_t length) noexcept {
  if (text == nullptr) {
    text = "";
    length = 0;
  } else if (length == kAllOnes) {
    length = std::strlen(text);
  }
  if (!Reserve(length)) return false;
  // memmove: the text may be this string's own characters.
  if (length != 0) std::memmove(chars_, text, length);
  chars_[length] = 0;
  header()->length = length;
  return true;
}

void HostString::Assign(const HostString& other) noexcept {
  bool assigned;
  if (const HostStringHeader* h = other.header()) {
    other.CheckGuards();
    assigned = Assign(other.chars_, h->length);
  } else {
    assigned = Assign("", 0);
  }
  if (!assigned) std::terminate();
  CheckGuards();
}

void HostString::AssignOrDie(const char* text) noexcept {
  if (!Assign(text, kAllOnes)) std::terminate();
  CheckGuards();
}

void HostString::VFormat(const char* format, va_list args) noexcept {
  if (format == nullptr) {
    if (!Reserve(0)) std::terminate();
    header()->length = 0;
    chars_[0] = 0;
    CheckGuards();
    return;
  }
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // Room for the text and two more bytes, counted as an int: a text that long cannot be held.
  if (n > INT_MAX - 2) std::terminate();
  HostStringHeader* h = header();
  if (n < 0 || h == nullptr) {
    // Without a buffer no argument can point into it.
    const int wanted = n < 0 ? 1 : n + 2;
    if (!Reserve(static_cast<std::uint64_t>(wanted))) std::terminate();
    std::vsnprintf(chars_, static_cast<std::size_t>(wanted - 1), format, args);
    // A format that the C library cannot print leaves the previous text in place.
    header()->length = n < 0 ? std::strlen(chars_) : static_cast<std::uint64_t>(n);
    CheckGuards();
    return;
  }
  const auto wanted = static_cast<std::uint64_t>(n) + 2;
  if (h->capacity != 0 && wanted <= h->capacity) {
    // The text stays in the present buffer, which need not be the string's own.
    if (!print_through_copy(chars_, *h->mgr, static_cast<std::size_t>(n), format, args)) {
      std::terminate();
    }
    h->length = static_cast<std::uint64_t>(n);
    CheckGuards();
    return;
  }
  // An argument may point into the present buffer, so the text goes into a new one, which is
  // taken only once the arguments have been read.
  const std::uint64_t capacity = grown_capacity(*h, wanted);
  const std::size_t size = buffer_size(capacity);
  unsigned char* block = size == 0 ? nullptr : new_block(*h->mgr, size);
  if (block == nullptr) std::terminate();
  std::memset(block, 0, size);
  std::vsnprintf(reinterpret_cast<char*>(block + kCharsOffset), wanted - 1, format, args);
  frame(block, h, capacity);
  if (h->owns_buffer) h->mgr->Free(buffer_start(chars_));
  chars_ = reinterpret_cast<char*>(block + kCharsOffset);
  h->capacity = capacity;
  h->owns_buffer = 1;
  h->length = static_cast<std::uint64_t>(n);
  CheckGuards();
}

void HostString::Format(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  VFormat(format, args);
  va_end(args);
}

void HostString::Release() noexcept {
  if (HostStringHeader* h = header()) {
    IMemMgr* mgr = h->mgr;
    if (h->owns_buffer) mgr->Free(buffer_start(chars_));
    mgr->Release();
    if (h->owns_header) delete h;
  }
  chars_ = nullptr;
}

void HostString::CheckGuards() const noexcept {
  const HostStringHeader* h = header();
  if (h == nullptr) return;
  const unsigned char* start = buffer_start(chars_);
  if (!guard_intact(start) || !guard_intact(start + kInnerGuardOffset) ||
      !guard_intact(start + kCharsOffset + h->capacity + 1)) {
    std::terminate();
  }
}

}  // namespace vq
