/*
 * Pins down the string's memory layout, its growth steps and its behaviour when memory runs out,
 * all of which the host relies on. The helpers reach past the class to the raw buffer and its
 * header, so a change of layout breaks them first. Many tests build a string normally and then
 * swap a counting manager into its header, which from then on sees each request for the buffer.
 * The death tests cover the cases that end the process: a damaged guard, or no memory in a call
 * that has no result to report it with.
 */
#include "frame/host_string.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using vq::HostString;

// Serves blocks from the C heap like the default manager, but can refuse and counts its calls.
// Swapped into a string's header so that the string's buffer is served by it from then on.
class counting_mem_mgr final : public vq::IMemMgr {
 public:
  void* Alloc(std::size_t size) override {
    ++allocs;
    return fail_alloc ? nullptr : std::malloc(size);
  }
  void* Realloc(void* block, std::size_t size) override {
    ++reallocs;
    // Noted before the outcome is known, so refused calls are recorded too. A null entry means
    // that a new block was asked for instead of one being resized.
    realloc_blocks.push_back(block);
    return fail_realloc ? nullptr : std::realloc(block, size);
  }
  void Free(void* block) override {
    freed.push_back(block);
    std::free(block);
  }
  // Only counted: the managers here are local variables of the tests and must not delete
  // themselves.
  void Release() override { ++releases; }

  bool fail_alloc = false;
  bool fail_realloc = false;
  int allocs = 0;
  int reallocs = 0;
  int releases = 0;
  std::vector<void*> realloc_blocks;
  std::vector<void*> freed;
};

// The header as the host finds it: through the string's one pointer and the pointer stored at
// byte 4 of its buffer.
vq::HostStringHeader* header_of(const HostString& s) {
  const char* chars;
  // Reads the string object's own bytes as its text pointer; this holds only while that pointer is
  // its first member. The pointer is null once the string has been released.
  std::memcpy(&chars, &s, sizeof chars);
  if (chars == nullptr) return nullptr;
  vq::HostStringHeader* header;
  // The text starts at byte 16, so this steps back to the start of the buffer and on to byte 4. A
  // pointer there is not aligned for 64-bit access, hence the copy instead of a cast.
  std::memcpy(&header, chars - 16 + 4, sizeof header);
  return header;
}

// Needs a string that has a buffer: after Release(), c_str() gives an empty text that does not lie
// in one.
unsigned char* buffer_of(const HostString& s) {
  return reinterpret_cast<unsigned char*>(const_cast<char*>(s.c_str())) - 16;
}

std::vector<unsigned char> bytes_of(const HostString& s) {
  const unsigned char* start = buffer_of(s);
  // The whole buffer is 16 bytes of prefix, the capacity, 1 byte for the terminator and 4 for the
  // last guard: capacity + 21, or 85 for a capacity of 64.
  return {start, start + header_of(s)->capacity + 21};
}

// A guard is the value 0xabcd stored in four bytes, lowest byte first.
void expect_guard_at(const std::vector<unsigned char>& bytes, std::size_t at) {
  SCOPED_TRACE("guard at byte " + std::to_string(at));
  ASSERT_LE(at + 4, bytes.size());
  EXPECT_EQ(0xcd, bytes[at]);
  EXPECT_EQ(0xab, bytes[at + 1]);
  EXPECT_EQ(0x00, bytes[at + 2]);
  EXPECT_EQ(0x00, bytes[at + 3]);
}

// VFormat takes a va_list, which only a variadic function can make; this wrapper also lets a test
// pass a null format.
void vformat(HostString& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s.VFormat(format, args);
  va_end(args);
}

TEST(HostString, DispatcherNameHasTheHostsBufferLayout) {
  HostString s("dispatcherPlugin");
  const vq::HostStringHeader* h = header_of(s);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(&vq::string_mem_mgr, h->mgr);
  EXPECT_EQ(16u, h->length);
  EXPECT_EQ(64u, h->capacity);
  EXPECT_EQ(64u, h->growth);
  EXPECT_EQ(1, h->owns_buffer);
  EXPECT_EQ(1, h->owns_header);

  // For a capacity of 64: guard at 0 to 3, header pointer at 4 to 11, guard at 12 to 15, text from
  // 16, last terminator place at 80, guard at 81 to 84. The 16-character name ends at byte 31, so
  // its own terminator is at 32.
  const std::vector<unsigned char> bytes = bytes_of(s);
  ASSERT_EQ(85u, bytes.size());
  expect_guard_at(bytes, 0);
  expect_guard_at(bytes, 12);
  expect_guard_at(bytes, 81);
  const vq::HostStringHeader* stored;
  std::memcpy(&stored, bytes.data() + 4, sizeof(void*));
  EXPECT_EQ(h, stored);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 16, "dispatcherPlugin", 16));
  EXPECT_EQ(0, bytes[32]);
  EXPECT_EQ(0, bytes[80]);
}

TEST(HostString, ReserveGrowsByTheHostsSteps) {
  struct growth_case {
    std::uint64_t from;
    std::uint64_t reserve;
    std::uint64_t to;
  };
  // The cases fit one rule: a request that fits changes nothing; otherwise the capacity grows by
  // itself, but by at most 1024, or straight to the request if that is larger. So 64 becomes 128
  // for 65 but 1000 for 1000, and 2048 becomes 3072 for 2049.
  const growth_case cases[] = {
      {64, 65, 128},      {128, 129, 256}, {1024, 1025, 2048}, {2048, 2049, 3072}, {64, 1000, 1000},
      {1000, 1001, 2000}, {64, 64, 64},    {64, 0, 64},        {128, 100, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " reserving " + std::to_string(c.reserve));
    HostString s;
    ASSERT_TRUE(s.Reserve(c.from));
    ASSERT_EQ(c.from, header_of(s)->capacity);
    ASSERT_TRUE(s.Assign("kept", 4));
    EXPECT_TRUE(s.Reserve(c.reserve));
    EXPECT_EQ(c.to, header_of(s)->capacity);
    EXPECT_STREQ("kept", s.c_str());
    EXPECT_EQ(4u, header_of(s)->length);
    s.CheckGuards();
  }
}

TEST(HostString, ReserveBeyondAddressableSizeFailsInsteadOfWrapping) {
  HostString s("abc");
  const std::vector<unsigned char> before = bytes_of(s);
  // Adding the 21 bytes around the text would wrap these sizes to 20 and 10, and a tiny block
  // would then pass for a huge one.
  EXPECT_FALSE(s.Reserve(UINT64_MAX));
  EXPECT_FALSE(s.Reserve(UINT64_MAX - 10));
  EXPECT_EQ(before, bytes_of(s));
}

TEST(HostString, FormatPrintsTheErrorText) {
  HostString s("a previous text that is longer");
  // The new text is shorter than the old one, so its terminator and length must both be set anew
  // or the old tail would show.
  s.Format("Error %d getting plugin \"%s\"", 5, "x");
  EXPECT_STREQ("Error 5 getting plugin \"x\"", s.c_str());
  EXPECT_EQ(26u, header_of(s)->length);
}

TEST(HostString, FormatGrowsForALongText) {
  const std::string long_text(300, 'q');
  HostString s;
  s.Format("<%s>", long_text.c_str());
  EXPECT_EQ("<" + long_text + ">", s.c_str());
  EXPECT_EQ(302u, header_of(s)->length);
  s.CheckGuards();
}

// An argument may be the string's own text, also when the text grows out of its buffer.
TEST(HostString, FormatMayReadTheStringsOwnText) {
  const std::string other(100, 'o');
  struct own_text_case {
    const char* format;  // given the own text "abc" first, then other
    std::string expected;
  };
  // With other at 100 characters, the first two cases outgrow the capacity of 64. The second reads
  // the own text last, after output has already been produced, so writing straight over the old
  // text would spoil it.
  const own_text_case cases[] = {
      {"%s%s", "abc" + other},
      {"%2$s%1$s", other + "abc"},
      {"x%s", "xabc"},
      {"%s", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    HostString s("abc");
    s.Format(c.format, s.c_str(), other.c_str());
    EXPECT_EQ(c.expected, s.c_str());
    EXPECT_EQ(c.expected.size(), header_of(s)->length);
    s.CheckGuards();
  }
}

TEST(HostString, FormatKeepsTheStringsManager) {
  counting_mem_mgr mgr;
  HostString s("abc");
  header_of(s)->mgr = &mgr;
  void* old_block = buffer_of(s);
  const std::string other(100, 'o');

  s.Format("%s-%s", s.c_str(), other.c_str());

  EXPECT_EQ("abc-" + other, s.c_str());
  EXPECT_EQ(&mgr, header_of(s)->mgr);
  // The 104-character result needs a new buffer; the old one goes back exactly once, to the
  // manager that was in the header. Release() below then returns the new one.
  EXPECT_EQ(std::vector<void*>{old_block}, mgr.freed);
  s.Release();
  EXPECT_EQ(2u, mgr.freed.size());
}

// Catches a text that fits being moved out of the present buffer: that takes memory a short error
// text must not need, and the buffer may be one that the string does not own. Own-text arguments
// must still read as they were.
TEST(HostString, FormatThatFitsStaysInThePresentBufferAndTakesNoMemory) {
  // Doubled, this gives 3000 characters, which still fit the capacity of 4096. Memory is not
  // refused in that case, so a temporary copy is allowed as long as it is given back.
  const std::string long_own(1500, 'l');
  struct fitting_case {
    const char* what;
    std::string text;  // the string's text before, and its capacity
    std::uint64_t capacity;
    bool owns_buffer;
    bool refuse_memory;
    std::function<void(HostString&)> format;
    std::string expected;
  };
  const fitting_case cases[] = {
      {"error text while memory is refused", "abc", 64, true, true,
       [](HostString& s) { s.Format("Error %d getting plugin \"%s\"", 5, "x"); },
       "Error 5 getting plugin \"x\""},
      {"own text while memory is refused", "abc", 64, true, true,
       [](HostString& s) { s.Format("%s-%s-%d", s.c_str(), s.c_str(), 5); }, "abc-abc-5"},
      {"a buffer the string does not own", "borrowed", 64, false, false,
       [](HostString& s) { s.Format("%s %d", s.c_str(), 5); }, "borrowed 5"},
      {"own text longer than the stack's share", long_own, 4096, true, false,
       [](HostString& s) { s.Format("%s%s", s.c_str(), s.c_str()); }, long_own + long_own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    counting_mem_mgr mgr;
    HostString s(c.text.c_str());
    ASSERT_TRUE(s.Reserve(c.capacity));
    ASSERT_EQ(c.capacity, header_of(s)->capacity);
    header_of(s)->mgr = &mgr;
    header_of(s)->owns_buffer = c.owns_buffer ? 1 : 0;
    // Switched on only after the string has been built and reserved, so that the refusal hits
    // nothing but the formatting.
    mgr.fail_alloc = mgr.fail_realloc = c.refuse_memory;
    void* buffer = buffer_of(s);

    c.format(s);

    EXPECT_EQ(c.expected, s.c_str());
    EXPECT_EQ(c.expected.size(), header_of(s)->length);
    // The same address proves that the text was written in place and not moved to another buffer.
    EXPECT_EQ(buffer, static_cast<void*>(buffer_of(s)));
    EXPECT_EQ(c.owns_buffer ? 1 : 0, header_of(s)->owns_buffer);
    if (c.refuse_memory) {
      EXPECT_EQ(0, mgr.allocs + mgr.reallocs);
    }
    // Whatever was taken while formatting must have been returned, since the string still sits in
    // its first buffer.
    EXPECT_EQ(mgr.allocs + mgr.reallocs, static_cast<int>(mgr.freed.size()));
    s.CheckGuards();
    // The string will not free a buffer it does not own, so the test does. Release() has to come
    // first, because the destructor would otherwise check guards in freed memory.
    if (!c.owns_buffer) {
      s.Release();
      std::free(buffer);
    }
  }
}

TEST(HostString, AssignOfNullReadsAsTheEmptyText) {
  HostString s("abc");
  EXPECT_TRUE(s.Assign(nullptr, 5));
  EXPECT_STREQ("", s.c_str());
  EXPECT_EQ(0u, header_of(s)->length);
  // UINT64_MAX asks for the length to be measured up to the terminator, which must not be tried on
  // a null pointer.
  EXPECT_TRUE(s.Assign(nullptr, UINT64_MAX));
  EXPECT_STREQ("", s.c_str());
}

TEST(HostString, AssignOfAPartOfItsOwnTextCopiesItWhole) {
  HostString s("abcdef");
  // Source and destination overlap by two characters here, so the copy has to cope with
  // overlapping memory.
  ASSERT_TRUE(s.Assign(s.c_str() + 2, 4));
  EXPECT_STREQ("cdef", s.c_str());
  ASSERT_TRUE(s.Assign(s.c_str(), UINT64_MAX));
  EXPECT_STREQ("cdef", s.c_str());
  EXPECT_EQ(4u, header_of(s)->length);
}

TEST(HostString, VFormatWithoutFormatGivesTheEmptyTextWithABuffer) {
  HostString s("abc");
  vformat(s, nullptr);
  EXPECT_STREQ("", s.c_str());
  EXPECT_EQ(0u, header_of(s)->length);

  // Without a buffer there is nowhere to put the terminator, so the call has to obtain one even
  // for an empty text.
  s.Release();
  vformat(s, nullptr);
  ASSERT_NE(nullptr, header_of(s));
  EXPECT_STREQ("", s.c_str());
}

TEST(HostString, TextTheCLibraryCannotPrintKeepsThePreviousText) {
  HostString s("keep");
  // Not representable in the C locale, so vsnprintf fails.
  s.Format("%ls", L"\u00e9");
  EXPECT_STREQ("keep", s.c_str());
  EXPECT_EQ(4u, header_of(s)->length);
}

TEST(HostString, GrowsThroughAllocWhenReallocRefuses) {
  counting_mem_mgr mgr;
  mgr.fail_realloc = true;
  HostString s("kept text");
  header_of(s)->mgr = &mgr;
  void* old_block = buffer_of(s);

  ASSERT_TRUE(s.Reserve(65));
  EXPECT_EQ(128u, header_of(s)->capacity);
  EXPECT_STREQ("kept text", s.c_str());
  EXPECT_EQ(1, mgr.allocs);
  // Unlike a successful Realloc, Alloc leaves the old block alone, so the string must copy its
  // contents over and free that block itself.
  EXPECT_EQ(std::vector<void*>{old_block}, mgr.freed);
  s.CheckGuards();
}

TEST(HostString, OutOfMemoryLeavesTheStringAsItWas) {
  counting_mem_mgr mgr;
  mgr.fail_realloc = true;
  mgr.fail_alloc = true;
  HostString s("abc");
  header_of(s)->mgr = &mgr;
  const std::vector<unsigned char> before = bytes_of(s);
  const std::string long_text(100, 'z');

  EXPECT_FALSE(s.Reserve(65));
  EXPECT_FALSE(s.Assign(long_text.c_str(), long_text.size()));
  EXPECT_FALSE(s.Assign(long_text.c_str(), UINT64_MAX));

  // Compares the entire buffer, guards and terminator included, so that even a partial write
  // before the failure would be noticed.
  EXPECT_EQ(before, bytes_of(s));
  EXPECT_STREQ("abc", s.c_str());
  EXPECT_TRUE(mgr.freed.empty());
}

TEST(HostString, ReleaseGivesTheBufferBackOnce) {
  counting_mem_mgr mgr;
  HostString s("abc");
  header_of(s)->mgr = &mgr;
  void* block = buffer_of(s);

  s.Release();
  EXPECT_EQ(1, mgr.releases);
  EXPECT_EQ(std::vector<void*>{block}, mgr.freed);
  EXPECT_EQ(nullptr, header_of(s));
  EXPECT_STREQ("", s.c_str());

  // A second release finds no header any more, so neither the manager nor the block is given up
  // twice.
  s.Release();
  EXPECT_EQ(1, mgr.releases);
  EXPECT_EQ(1u, mgr.freed.size());
}

TEST(HostString, ABufferItDoesNotOwnIsCopiedAndNeverFreed) {
  counting_mem_mgr mgr;
  HostString s("borrowed");
  header_of(s)->mgr = &mgr;
  header_of(s)->owns_buffer = 0;
  void* foreign = buffer_of(s);

  ASSERT_TRUE(s.Reserve(65));
  // The manager was handed null, not the foreign block: resizing that one would have freed or
  // moved memory that belongs to someone else.
  EXPECT_EQ(std::vector<void*>{nullptr}, mgr.realloc_blocks);
  EXPECT_TRUE(mgr.freed.empty());
  EXPECT_NE(foreign, static_cast<void*>(buffer_of(s)));
  EXPECT_STREQ("borrowed", s.c_str());
  EXPECT_EQ(1, header_of(s)->owns_buffer);
  s.CheckGuards();
  // The string has moved to a buffer of its own by now, so the test is left to free the first one.
  std::free(foreign);
}

TEST(HostString, AssigningItselfChangesNothing) {
  HostString s("same");
  const char* chars = s.c_str();
  const std::vector<unsigned char> before = bytes_of(s);
  HostString& alias = s;

  s = alias;
  // The source is the string's own buffer, so giving that up or clearing it before the copy would
  // lose the text.
  s = s.c_str();

  EXPECT_EQ(chars, s.c_str());
  EXPECT_EQ(before, bytes_of(s));
}

TEST(HostString, CopiesHaveBuffersOfTheirOwn) {
  HostString original("alpha");
  HostString constructed(original);
  HostString assigned;
  assigned = original;

  original = "changed";
  EXPECT_STREQ("alpha", constructed.c_str());
  EXPECT_STREQ("alpha", assigned.c_str());
  EXPECT_NE(constructed.c_str(), assigned.c_str());
}

TEST(HostString, CopyOfAStringWithoutBufferIsEmpty) {
  HostString empty;
  empty.Release();
  HostString target("abc");
  target = empty;
  // The target still has a buffer afterwards; only the text becomes empty, and the missing buffer
  // of the source is not taken over.
  ASSERT_NE(nullptr, header_of(target));
  EXPECT_STREQ("", target.c_str());
  EXPECT_EQ(0u, header_of(target)->length);
}

class HostStringDeathTest : public ::testing::Test {
 protected:
  // In this style each death test runs in a freshly started copy of the test program rather than
  // continuing from a bare fork, which is more dependable if other threads exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HostStringDeathTest, BrokenGuardEndsTheProcessAtTheNextCheck) {
  // Bytes of the three guards of a 64-character buffer.
  for (const std::size_t at : {0u, 3u, 12u, 15u, 81u, 84u}) {
    // The offsets are the first and last byte of each guard. Flipping one bit is certain to change
    // the byte, whatever it held.
    SCOPED_TRACE("byte " + std::to_string(at));
    EXPECT_DEATH(
        {
          HostString s("dispatcherPlugin");
          buffer_of(s)[at] ^= 0x01;
          s.CheckGuards();
        },
        "");
  }
}

// No check is called here: the string's destructor at the end of the block has to find the
// overwritten first byte of the last guard.
TEST_F(HostStringDeathTest, DestructorChecksTheGuards) {
  EXPECT_DEATH(
      {
        HostString s("dispatcherPlugin");
        buffer_of(s)[81] = 0;
      },
      "");
}

// Reserve and Assign can return false, but Format and the assignment operators give the caller no
// sign of failure, so they end the process rather than carry on with the wrong text.
TEST_F(HostStringDeathTest, OutOfMemoryWithoutAResultEndsTheProcess) {
  const std::string long_text(100, 'z');
  // Built outside the death statements with its own manager, so that only the assignment to s can
  // run out of memory.
  const HostString long_string(long_text.c_str());
  counting_mem_mgr mgr;
  mgr.fail_realloc = true;
  mgr.fail_alloc = true;

  EXPECT_DEATH(
      {
        HostString s("abc");
        header_of(s)->mgr = &mgr;
        s.Format("%s", long_text.c_str());
      },
      "");
  EXPECT_DEATH(
      {
        HostString s("abc");
        header_of(s)->mgr = &mgr;
        s = long_string;
      },
      "");
  EXPECT_DEATH(
      {
        HostString s("abc");
        header_of(s)->mgr = &mgr;
        s = long_text.c_str();
      },
      "");
}

}  // namespace
