#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "store/directory_size.h"
#include "tests/support/cache_tree.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using metrics::testing::make_sized_file;

// Makes the shim give the directories that the glob looping matches the identity of target, for
// the life of the object: each of them looks like target, while its real content is finite.
class looping_directory {
 public:
  looping_directory(const fs::path& looping, const fs::path& target) {
    ::setenv("METRICS_LOOP_TARGET", target.c_str(), 1);
    ::setenv("METRICS_LOOP_PATH", looping.c_str(), 1);
  }
  ~looping_directory() {
    ::unsetenv("METRICS_LOOP_PATH");
    ::unsetenv("METRICS_LOOP_TARGET");
  }
  looping_directory(const looping_directory&) = delete;
  looping_directory& operator=(const looping_directory&) = delete;
};

constexpr int kChainDepth = 40;  // more levels than the walk holds open at once

fs::path chain_bottom(const fs::path& cache) {
  fs::path bottom = cache / "chain";
  for (int i = 0; i < kChainDepth; ++i) {
    bottom /= "d";
  }
  return bottom;
}

struct cycle_tree {
  std::uintmax_t total = 0;         // every regular file below the cache
  std::uintmax_t in_loop = 0;       // below a/loop
  std::uintmax_t in_deep_loop = 0;  // below the loop at the bottom of the chain
};

// cache/a holds files on both sides of a/loop in any listing order; cache/chain is a chain of
// directories with a loop at its bottom. Sizes are distinct powers of two.
cycle_tree build_cycle_tree(const fs::path& cache) {
  cycle_tree tree;
  const auto add = [&](const fs::path& file, int bit, std::uintmax_t* part) {
    const std::uintmax_t size = std::uintmax_t{1} << bit;
    make_sized_file(file, size);
    tree.total += size;
    if (part != nullptr) {
      *part += size;
    }
  };
  for (int i = 0; i < 8; ++i) {
    add(cache / "a" / ("file" + std::to_string(i)), i, nullptr);
  }
  add(cache / "a" / "loop" / "inside", 8, &tree.in_loop);
  add(cache / "a" / "loop" / "deeper" / "more", 9, &tree.in_loop);
  add(cache / "b" / "file", 10, nullptr);
  add(cache / "top", 11, nullptr);
  fs::path level = cache / "chain";
  for (int i = 0; i < kChainDepth; ++i) {
    level /= "d";
    add(level / "f", 12, nullptr);
  }
  add(chain_bottom(cache) / "loop" / "inside", 13, &tree.in_deep_loop);
  return tree;
}

// A directory that presents the identity of one on its own path is not entered, whether that one
// is its parent, the cache itself or a level far up that the walk holds closed; the walk goes on
// with the next entry. Presenting the identity of a directory off the path changes nothing.
TEST(DirectoryCycle, DirectoryOnItsOwnPathAddsNothingAndTheWalkGoesOn) {
  const metrics::testing::temp_dir root;
  const fs::path cache = root.path() / "cache";
  const cycle_tree tree = build_cycle_tree(cache);
  const fs::path deep_loop = chain_bottom(cache) / "loop";

  const struct {
    const char* name;
    fs::path looping;
    fs::path target;
    std::uintmax_t expected;
  } cases[] = {
      {"parent", cache / "a" / "loop", cache / "a", tree.total - tree.in_loop},
      {"cache", cache / "a" / "loop", cache, tree.total - tree.in_loop},
      {"closed level", deep_loop, cache / "chain" / "d", tree.total - tree.in_deep_loop},
      {"off the path", cache / "a" / "loop", cache / "b", tree.total},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const looping_directory loop(c.looping, c.target);
    EXPECT_EQ(c.expected, metrics::detail::regular_file_bytes(cache.string()));
  }
}

}  // namespace
