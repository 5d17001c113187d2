#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>

#include "store/directory_size.h"
#include "tests/support/cache_tree.h"
#include "tests/support/reference_walk.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Makes the shim list entries without their type for the life of the object.
class untyped_listing {
 public:
  untyped_listing() { ::setenv("METRICS_UNTYPED_LISTING", "1", 1); }
  ~untyped_listing() { ::unsetenv("METRICS_UNTYPED_LISTING"); }
  untyped_listing(const untyped_listing&) = delete;
  untyped_listing& operator=(const untyped_listing&) = delete;
};

unsigned char first_listed_type(const fs::path& directory) {
  DIR* listing = ::opendir(directory.c_str());
  unsigned char type = DT_UNKNOWN;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') {
      type = entry->d_type;
      break;
    }
  }
  ::closedir(listing);
  return type;
}

// Without the listing's type every entry is asked itself: files and links to files still count,
// directories are still entered, links to directories still not followed.
TEST(UntypedListing, MixedTreeGivesTheFiguresOfTheFilesystemWalk) {
  const metrics::testing::temp_dir root;
  const fs::path cache = root.path() / "cache";
  const std::uintmax_t expected = metrics::testing::build_mixed_cache(cache, root.path() / "out");
  ASSERT_NE(DT_UNKNOWN, first_listed_type(cache));

  const untyped_listing untyped;
  ASSERT_EQ(DT_UNKNOWN, first_listed_type(cache));
  EXPECT_EQ(expected, metrics::testing::reference_regular_file_bytes(cache));
  EXPECT_EQ(expected, metrics::detail::regular_file_bytes(cache.string()));
}

}  // namespace
