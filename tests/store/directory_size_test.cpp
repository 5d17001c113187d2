/*
 * Checks how the bytes below a cache path are summed and how the space of its volume is reported,
 * on real trees in the temporary directory. Small tests go through used_mb and see rounded
 * mebibytes; others call walk_bytes for the exact count and compare it with a reference walk or
 * with the sum the tree builder returned. Trees that are very deep are built and removed relative
 * to open directory descriptors, since their full paths may be too long for ordinary calls. The
 * last tests compare the volume figures in the JSON document with statvfs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "store/directory_size.h"
#include "store/document.h"
#include "tests/support/cache_tree.h"
#include "tests/support/reference_walk.h"
#include "tests/support/unprivileged_user.h"

namespace {

namespace fs = std::filesystem;
using metrics::testing::make_sized_file;
using nlohmann::json;

constexpr std::uintmax_t kMiB = 1u << 20;

// A fresh directory per test: cache/ is the cache path, outside/ holds link targets.
class DirectorySize : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "directory_size_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string and is
    // taken as the root only afterwards.
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    root_ = pattern;
    fs::create_directories(cache());
    fs::create_directories(outside());
  }
  void TearDown() override {
    // Tests leave directories without permissions behind. An entry gets its owner rights back
    // before increment descends into it, so the iterator can enter and remove_all can empty it. An
    // error from permissions, as for a dangling link, does not end the loop, because increment
    // sets ec anew.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }

  fs::path cache() const { return root_ / "cache"; }
  fs::path outside() const { return root_ / "outside"; }

  // The result is in whole mebibytes; tests that need exact bytes use walk_bytes.
  std::int64_t used_mb() const {
    metrics::data d;
    d.cache_path = cache().string();
    return metrics::directory_size_mb(d);
  }

  fs::path root_;
};

TEST_F(DirectorySize, HalfAMebibyteRoundsUp) {
  // Two files of 262144 bytes make 524288, exactly half a mebibyte, which must round to 1. The
  // second one lies two levels down, so it also shows that the walk descends.
  make_sized_file(cache() / "a", 1u << 18);
  make_sized_file(cache() / "sub" / "deeper" / "b", 1u << 18);
  EXPECT_EQ(1, used_mb());
}

TEST_F(DirectorySize, JustUnderHalfAMebibyteRoundsDown) {
  make_sized_file(cache() / "a", 1u << 18);
  // One byte less than in the test above: 524287 bytes round to 0.
  make_sized_file(cache() / "sub" / "b", (1u << 18) - 1);
  EXPECT_EQ(0, used_mb());
}

// Trailing slashes, "." and ".." in the cache path name the same directory.
TEST_F(DirectorySize, SpellingOfTheCachePathDoesNotMatter) {
  make_sized_file(cache() / "a", kMiB);
  make_sized_file(cache() / "sub" / "b", 2 * kMiB);
  for (const std::string& path :
       {cache().string(), cache().string() + "/", cache().string() + "//",
        (cache() / "sub" / "..").string(), (root_ / "." / "cache").string()}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path;
    // One and two mebibytes; the file in sub must be counted once for each spelling, also when the
    // path leads through sub itself.
    EXPECT_EQ(3, metrics::directory_size_mb(d));
  }
}

TEST_F(DirectorySize, LinkToAFileAddsItsTarget) {
  make_sized_file(outside() / "big", 2 * kMiB);
  // The target lies outside the cache, so the 2 can only come from following the link.
  fs::create_symlink(outside() / "big", cache() / "link");
  EXPECT_EQ(2, used_mb());
}

TEST_F(DirectorySize, LinkToADirectoryIsNotFollowed) {
  make_sized_file(outside() / "dir" / "big", 2 * kMiB);
  // In contrast to a link to a file, nothing behind this link may count, though 2 MiB lie there.
  fs::create_directory_symlink(outside() / "dir", cache() / "link");
  EXPECT_EQ(0, used_mb());
}

TEST_F(DirectorySize, DanglingLinkAndFifoAddNothing) {
  fs::create_symlink(outside() / "missing", cache() / "dangling");
  ASSERT_EQ(0, ::mkfifo((cache() / "fifo").c_str(), 0600));
  // The regular file shows that the walk carries on past the other two entries and does not merely
  // return 0.
  make_sized_file(cache() / "file", kMiB);
  EXPECT_EQ(1, used_mb());
}

TEST_F(DirectorySize, PathsThatCannotBeWalkedGiveZero) {
  make_sized_file(outside() / "file", 4 * kMiB);
  // An empty path, a missing one, and a path to a regular file. The file has 4 MiB, so counting
  // the path itself would give 4 and not 0.
  for (const std::string& path :
       {std::string(), (root_ / "missing").string(), (outside() / "file").string()}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path;
    EXPECT_EQ(0, metrics::directory_size_mb(d));
  }
}

std::uint64_t walk_bytes(const fs::path& directory) {
  // The sum before rounding, which lets the tests below notice a single missing byte.
  return metrics::detail::regular_file_bytes(directory.string());
}

TEST_F(DirectorySize, MixedTreeGivesTheFiguresOfTheFilesystemWalk) {
  // The builder's own sum is checked against the reference walk first, so a failure tells a wrong
  // expectation from a wrong walk.
  const std::uintmax_t expected = metrics::testing::build_mixed_cache(cache(), outside());
  EXPECT_EQ(expected, metrics::testing::reference_regular_file_bytes(cache()));
  EXPECT_EQ(expected, walk_bytes(cache()));
}

// The walk ends at the unreadable directory; what it counted before stands.
TEST_F(DirectorySize, UnreadableSubdirectoryKeepsThePartialTotal) {
  // mkdtemp creates the directory for its owner alone; the unprivileged user must be able to pass
  // through it to reach the cache.
  fs::permissions(root_, fs::perms::all, fs::perm_options::add);
  // Entries on both sides of the locked directory in any listing order.
  for (int i = 0; i < 8; ++i) {
    // The sizes are 1, 2, 4 up to 128 bytes, so a partial sum tells exactly which files were
    // counted: 5 means file0 and file2.
    make_sized_file(cache() / ("file" + std::to_string(i)), std::uintmax_t{1} << i);
  }
  make_sized_file(cache() / "locked" / "inside", 1u << 10);
  fs::permissions(cache() / "locked", fs::perms::none);

  // The listing order is up to the filesystem, so the expected sum is taken from a listing of the
  // unchanged directory, up to the locked entry.
  std::uint64_t listed_before = 0;
  for (const auto& entry : fs::directory_iterator(cache())) {
    if (entry.path().filename() == "locked") {
      break;
    }
    listed_before += entry.file_size();
  }
  // Both walks without the superuser's right to read every directory.
  metrics::testing::as_unprivileged_user(root_, [&] {
    EXPECT_EQ(listed_before, metrics::testing::reference_regular_file_bytes(cache()));
    EXPECT_EQ(listed_before, walk_bytes(cache()));
  });
}

TEST_F(DirectorySize, UnreadablePartsEndTheWalkWhereTheFilesystemWalkEnds) {
  fs::permissions(root_, fs::perms::all, fs::perm_options::add);
  const fs::path nested = cache() / "nested";
  const fs::path locked_root = cache() / "locked_root";
  // The twelve files have sizes from 1 to 2048 bytes, each a different power of two, so equal sums
  // mean that the same files were counted. The files in the locked directories have 1 MiB and
  // would stand out at once.
  for (int i = 0; i < 4; ++i) {
    make_sized_file(nested / ("before" + std::to_string(i)), std::uintmax_t{1} << i);
    make_sized_file(nested / "sub" / ("file" + std::to_string(i)), std::uintmax_t{1} << (i + 4));
    make_sized_file(nested / "sub" / "deeper" / ("file" + std::to_string(i)),
                    std::uintmax_t{1} << (i + 8));
  }
  make_sized_file(nested / "sub" / "locked" / "inside", 1u << 20);
  fs::permissions(nested / "sub" / "locked", fs::perms::none);
  make_sized_file(locked_root / "inside", 1u << 20);
  fs::permissions(locked_root, fs::perms::none);

  metrics::testing::as_unprivileged_user(root_, [&] {
    for (const fs::path& directory : {nested, locked_root}) {
      SCOPED_TRACE(directory);
      EXPECT_EQ(metrics::testing::reference_regular_file_bytes(directory), walk_bytes(directory));
    }
    // When the starting directory itself cannot be read the result is zero, not an exception.
    EXPECT_EQ(0u, walk_bytes(locked_root));
  });
}

// Descriptor-relative tree building and removal, for trees whose paths outgrow PATH_MAX.
class open_directory {
 public:
  // The name is resolved relative to the descriptor at, so the length of the full path plays no
  // part.
  open_directory(int at, const std::string& name)
      : fd_(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      // Throwing from the constructor means the destructor does not run, so an invalid descriptor
      // is not closed.
      throw std::system_error(errno, std::generic_category(), "openat " + name);
    }
  }
  ~open_directory() { ::close(fd_); }
  open_directory(const open_directory&) = delete;
  open_directory& operator=(const open_directory&) = delete;
  int fd() const { return fd_; }

 private:
  // Owned by this object and closed by its destructor, which is why copying is deleted above.
  int fd_;
};

// depth nested directories named name below at, each with a file of `size` bytes; every
// branch_every levels a side chain of branch_depth. Returns the bytes of the files.
std::uintmax_t make_chain(int at, const std::string& name, int depth, std::uintmax_t size,
                          int branch_every = 0, int branch_depth = 0) {
  // Ends the recursion of the main chain and of the side chains alike.
  if (depth == 0) {
    return 0;
  }
  if (::mkdirat(at, name.c_str(), 0755) != 0) {
    throw std::system_error(errno, std::generic_category(), "mkdirat " + name);
  }
  // Stays open while the deeper levels are built, so building takes one descriptor per level.
  const open_directory here(at, name);
  const int file = ::openat(here.fd(), "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  // ftruncate sets the length without writing data; the walk counts this length, not the blocks in
  // use.
  if (file < 0 || ::ftruncate(file, static_cast<off_t>(size)) != 0) {
    throw std::system_error(errno, std::generic_category(), "file in " + name);
  }
  ::close(file);
  std::uintmax_t total = size;
  // depth counts down to 1, so with depth 300 and branch_every 50 side chains start at 300, 250,
  // 200, 150, 100 and 50. They are built without branch arguments and so do not branch again.
  if (branch_every > 0 && depth % branch_every == 0) {
    total += make_chain(here.fd(), "side", branch_depth, size);
  }
  return total + make_chain(here.fd(), name, depth - 1, size, branch_every, branch_depth);
}

// Deletes the files first, then the subdirectories recursively, and the directory itself once its
// descriptor is closed. Failures of unlinkat are ignored.
void remove_tree(int at, const std::string& name) {
  {
    const open_directory here(at, name);
    std::vector<std::string> directories;
    // The link in /proc stands for the open directory, so it can be listed by a short path however
    // deep it lies.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(here.fd()))) {
      const std::string child = entry.path().filename();
      // is_directory follows links, so the second test is needed to unlink a link to a directory
      // instead of emptying its target.
      if (entry.is_directory() && !entry.is_symlink()) {
        directories.push_back(child);
      } else {
        ::unlinkat(here.fd(), child.c_str(), 0);
      }
    }
    // Done after the listing has ended, so no iterator stays open during the recursion.
    for (const auto& child : directories) {
      remove_tree(here.fd(), child);
    }
  }
  ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

// Removes the chain below root when the test ends, however it ends.
struct chain_guard {
  fs::path root;
  std::string name;
  ~chain_guard() {
    // Opened anew, so the guard does not depend on a descriptor of the test still being open.
    const int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at >= 0) {
      remove_tree(at, name);
      ::close(at);
    }
  }
};

// Lowers the soft limit of open descriptors to the ones in use and `spare` more, for the life of
// the object.
class descriptor_budget {
 public:
  explicit descriptor_budget(rlim_t spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The limit applies to descriptor numbers, not to how many are open, so the highest number in
    // use is what counts.
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit lowered = saved_;
    // The limit is one above the largest number allowed. With 10 as the highest and 64 to spare it
    // becomes 75, so the numbers 11 to 74 are available, and unused ones below as well. The hard
    // limit is left alone, so the destructor can raise the soft limit again.
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 1 + spare;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~descriptor_budget() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  descriptor_budget(const descriptor_budget&) = delete;
  descriptor_budget& operator=(const descriptor_budget&) = delete;

 private:
  rlimit saved_{};
};

// The walk must not take one descriptor per level from the host process, nor stop where the
// descriptors run out.
TEST_F(DirectorySize, DeepTreeIsWalkedWithFewDescriptors) {
  const open_directory cache_dir(AT_FDCWD, cache().string());
  // Set up before the chain is built, so a partly built one is removed too if make_chain throws.
  const chain_guard guard{cache(), "d"};
  // 300 levels and six side chains of 100 levels give 900 files of 3 bytes, so 2700 bytes are
  // expected. The deepest side chain starts at level 251 and ends at level 351.
  const std::uintmax_t expected = make_chain(cache_dir.fd(), "d", 300, 3, 50, 100);
  EXPECT_EQ(expected, metrics::testing::reference_regular_file_bytes(cache()));

  std::uint64_t walked = 0;
  {
    // Lasts for the walk alone. Building the chain and removing it keep a descriptor open per
    // level and would fail under this limit.
    const descriptor_budget budget(64);
    walked = walk_bytes(cache());
  }
  EXPECT_EQ(expected, walked);
}

TEST_F(DirectorySize, FilesBelowPathsLongerThanPathMaxAreCounted) {
  const open_directory cache_dir(AT_FDCWD, cache().string());
  const std::string name(200, 'n');
  const chain_guard guard{cache(), name};
  // A level adds 201 characters to the path. With a PATH_MAX of 4096 this gives 8192 / 201 = 40
  // levels and paths of about 8040 characters, well past the limit.
  const int depth = 2 * PATH_MAX / (static_cast<int>(name.size()) + 1);
  // 40 files of 5 bytes make 200. The builder's sum is the sole reference here.
  const std::uintmax_t expected = make_chain(cache_dir.fd(), name, depth, 5);
  EXPECT_EQ(expected, walk_bytes(cache()));
}

// Both figures are rounded to whole gibibytes, as in the document.
struct volume {
  std::int64_t available_gb;
  std::int64_t capacity_gb;
};

volume statvfs_of(const fs::path& path) {
  struct statvfs st {};
  EXPECT_EQ(0, ::statvfs(path.c_str(), &st));
  const auto gb = [](std::uint64_t bytes) {
    // Rounds to the nearest gibibyte: 1.5 GiB becomes 2, and anything below half a GiB becomes 0.
    return static_cast<std::int64_t>(std::round(static_cast<double>(bytes) / (1ull << 30)));
  };
  // f_bavail leaves out the blocks reserved for the superuser, which f_bfree would include. Both
  // block counts are in units of f_frsize, not f_bsize.
  return {gb(std::uint64_t{st.f_bavail} * st.f_frsize),
          gb(std::uint64_t{st.f_blocks} * st.f_frsize)};
}

// Available (not free) space and capacity of the volume; a regular file names its volume too.
TEST_F(DirectorySize, VolumeFiguresMatchStatvfs) {
  make_sized_file(outside() / "file", kMiB);
  for (const fs::path& path : {cache(), outside() / "file"}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path.string();
    // One reading on either side of to_json, so a change of the free space during the test can
    // match the later one.
    const volume before = statvfs_of(path);
    json doc;
    metrics::to_json(doc, d);
    const volume after = statvfs_of(path);

    const auto free_gb = doc["/reverse_proxy/cache/disk_free_gb"_json_pointer].get<std::int64_t>();
    // Other processes may write meanwhile.
    EXPECT_TRUE(free_gb == before.available_gb || free_gb == after.available_gb) << free_gb;
    // The capacity does not depend on what is written to the volume, so one reading is enough.
    EXPECT_EQ(before.capacity_gb, doc["/reverse_proxy/cache/disk_size_gb"_json_pointer]);
  }
}

TEST_F(DirectorySize, MissingCachePathGivesZeroVolumeFigures) {
  metrics::data d;
  // The parent directory exists, so zeros show that the path is not replaced by the nearest
  // existing one.
  d.cache_path = (root_ / "missing").string();
  json doc;
  metrics::to_json(doc, d);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_free_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_size_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/used_mb"_json_pointer]);
}

}  // namespace
