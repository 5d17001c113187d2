#include "tests/support/cache_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace metrics::testing {

namespace fs = std::filesystem;

void make_sized_file(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path).close();
  fs::resize_file(path, size);
}

namespace {

void make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) {
    throw std::system_error(errno, std::generic_category(), "mkfifo " + path.string());
  }
}

bool listed_before(const fs::path& directory, const std::string& first, const std::string& then) {
  DIR* listing = ::opendir(directory.c_str());
  bool before = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name == then) {
      break;
    }
    if (entry->d_name == first) {
      before = true;
      break;
    }
  }
  ::closedir(listing);
  return before;
}

// Makes an entry in directory under the first name of stem0, stem1, ... that the listing gives
// before the entry `then`, so that a walk that wrongly stops at it misses `then`.
void make_listed_before(const fs::path& directory, const std::string& stem, const std::string& then,
                        const std::function<void(const fs::path&)>& make) {
  for (int i = 0; i < 64; ++i) {
    const std::string name = stem + std::to_string(i);
    make(directory / name);
    if (listed_before(directory, name, then)) {
      return;
    }
    // Where the listing follows the order of creation, a renamed entry comes last.
    fs::rename(directory / then, directory / (then + ".moved"));
    fs::rename(directory / (then + ".moved"), directory / then);
    if (listed_before(directory, name, then)) {
      return;
    }
    fs::remove(directory / name);
  }
  throw std::runtime_error("no name of " + stem + " is listed before " + then);
}

}  // namespace

std::uintmax_t build_mixed_cache(const fs::path& cache, const fs::path& outside) {
  // Distinct powers of two, so that a wrong figure tells which entry it got wrong.
  make_sized_file(cache / "top", 1u << 0);
  make_sized_file(cache / "a" / "middle", 1u << 1);
  make_sized_file(cache / "a" / "b" / "c" / "bottom", 1u << 2);
  fs::create_hard_link(cache / "top", cache / "a" / "b" / "hard");
  make_sized_file(outside / "target", 1u << 3);
  make_sized_file(outside / "dir" / "inside", 1u << 4);
  make_fifo(outside / "fifo");

  fs::create_symlink(outside / "target", cache / "absolute_link");
  fs::create_symlink("../top", cache / "a" / "relative_link");
  fs::create_symlink(cache / "absolute_link", cache / "a" / "b" / "link_to_link");
  fs::create_symlink(outside / "missing", cache / "dangling");
  fs::create_symlink("/dev/null", cache / "a" / "b" / "device_link");
  fs::create_directories(cache / "empty");
  // Entries that a walk might wrongly try to enter stand before a file of theirs.
  make_listed_before(cache / "a", "directory_link", "middle", [&](const fs::path& link) {
    fs::create_directory_symlink(outside / "dir", link);
  });
  make_listed_before(cache / "a", "fifo_link", "middle",
                     [&](const fs::path& link) { fs::create_symlink(outside / "fifo", link); });
  make_listed_before(cache, "fifo", "top", make_fifo);
  make_listed_before(cache / "a" / "b" / "c", "fifo", "bottom", make_fifo);

  return (1u << 0) + (1u << 1) + (1u << 2) + (1u << 0)  // files and the hard link
         + (1u << 3) + (1u << 0) + (1u << 3);           // the three links that reach a file
}

}  // namespace metrics::testing
