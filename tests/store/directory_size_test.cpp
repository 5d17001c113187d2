#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/document.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uintmax_t kMiB = 1u << 20;

// A fresh directory per test: cache/ is the cache path, outside/ holds link targets.
class DirectorySize : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "directory_size_XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    root_ = pattern;
    fs::create_directories(cache());
    fs::create_directories(outside());
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }

  fs::path cache() const { return root_ / "cache"; }
  fs::path outside() const { return root_ / "outside"; }

  // Sparse: the size counts, not the blocks.
  static void make_file(const fs::path& path, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, size);
  }

  std::int64_t used_mb() const {
    metrics::data d;
    d.cache_path = cache().string();
    return metrics::directory_size_mb(d);
  }

  fs::path root_;
};

TEST_F(DirectorySize, HalfAMebibyteRoundsUp) {
  make_file(cache() / "a", 1u << 18);
  make_file(cache() / "sub" / "deeper" / "b", 1u << 18);
  EXPECT_EQ(1, used_mb());
}

TEST_F(DirectorySize, JustUnderHalfAMebibyteRoundsDown) {
  make_file(cache() / "a", 1u << 18);
  make_file(cache() / "sub" / "b", (1u << 18) - 1);
  EXPECT_EQ(0, used_mb());
}

// Sizes are looked up relative to each entry's directory, found from the entry's path.
TEST_F(DirectorySize, SpellingOfTheCachePathDoesNotMatter) {
  make_file(cache() / "a", kMiB);
  make_file(cache() / "sub" / "b", 2 * kMiB);
  for (const std::string& path :
       {cache().string(), cache().string() + "/", cache().string() + "//",
        (cache() / "sub" / "..").string(), (root_ / "." / "cache").string()}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path;
    EXPECT_EQ(3, metrics::directory_size_mb(d));
  }
}

TEST_F(DirectorySize, LinkToAFileAddsItsTarget) {
  make_file(outside() / "big", 2 * kMiB);
  fs::create_symlink(outside() / "big", cache() / "link");
  EXPECT_EQ(2, used_mb());
}

TEST_F(DirectorySize, LinkToADirectoryIsNotFollowed) {
  make_file(outside() / "dir" / "big", 2 * kMiB);
  fs::create_directory_symlink(outside() / "dir", cache() / "link");
  EXPECT_EQ(0, used_mb());
}

TEST_F(DirectorySize, DanglingLinkAndFifoAddNothing) {
  fs::create_symlink(outside() / "missing", cache() / "dangling");
  ASSERT_EQ(0, ::mkfifo((cache() / "fifo").c_str(), 0600));
  make_file(cache() / "file", kMiB);
  EXPECT_EQ(1, used_mb());
}

TEST_F(DirectorySize, PathsThatCannotBeWalkedGiveZero) {
  make_file(outside() / "file", 4 * kMiB);
  for (const std::string& path :
       {std::string(), (root_ / "missing").string(), (outside() / "file").string()}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path;
    EXPECT_EQ(0, metrics::directory_size_mb(d));
  }
}

// The walk ends at the unreadable directory; what it counted before stands.
TEST_F(DirectorySize, UnreadableSubdirectoryKeepsThePartialTotal) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads every directory";
  }
  // Files on both sides of the locked directory in any listing order that follows creation.
  for (const char* name : {"a", "b", "c", "d"}) {
    make_file(cache() / name, kMiB);
  }
  make_file(cache() / "locked" / "inside", 8 * kMiB);
  fs::permissions(cache() / "locked", fs::perms::none);
  for (const char* name : {"e", "f", "g", "h"}) {
    make_file(cache() / name, kMiB);
  }

  std::int64_t before_locked = 0;
  for (const auto& entry : fs::directory_iterator(cache())) {
    if (entry.path().filename() == "locked") {
      break;
    }
    ++before_locked;
  }
  EXPECT_EQ(before_locked, used_mb());
}

struct volume {
  std::int64_t available_gb;
  std::int64_t capacity_gb;
};

volume statvfs_of(const fs::path& path) {
  struct statvfs st {};
  EXPECT_EQ(0, ::statvfs(path.c_str(), &st));
  const auto gb = [](std::uint64_t bytes) {
    return static_cast<std::int64_t>(std::round(static_cast<double>(bytes) / (1ull << 30)));
  };
  return {gb(std::uint64_t{st.f_bavail} * st.f_frsize),
          gb(std::uint64_t{st.f_blocks} * st.f_frsize)};
}

// Available (not free) space and capacity of the volume; a regular file names its volume too.
TEST_F(DirectorySize, VolumeFiguresMatchStatvfs) {
  make_file(outside() / "file", kMiB);
  for (const fs::path& path : {cache(), outside() / "file"}) {
    SCOPED_TRACE(path);
    metrics::data d;
    d.cache_path = path.string();
    const volume before = statvfs_of(path);
    json doc;
    metrics::to_json(doc, d);
    const volume after = statvfs_of(path);

    const auto free_gb = doc["/reverse_proxy/cache/disk_free_gb"_json_pointer].get<std::int64_t>();
    // Other processes may write meanwhile.
    EXPECT_TRUE(free_gb == before.available_gb || free_gb == after.available_gb) << free_gb;
    EXPECT_EQ(before.capacity_gb, doc["/reverse_proxy/cache/disk_size_gb"_json_pointer]);
  }
}

TEST_F(DirectorySize, MissingCachePathGivesZeroVolumeFigures) {
  metrics::data d;
  d.cache_path = (root_ / "missing").string();
  json doc;
  metrics::to_json(doc, d);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_free_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/disk_size_gb"_json_pointer]);
  EXPECT_EQ(0, doc["/reverse_proxy/cache/used_mb"_json_pointer]);
}

}  // namespace
