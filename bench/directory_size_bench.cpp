// The cache-directory walk on a tree of 50,000 files, each timed side by side in one run with a
// yardstick: a bare walk through directory descriptors that stats each regular file once with
// fstatat (the floor; ratio goal at most 1.1), nftw with lstat, and `du -sb` of the same tree. The
// document rendering that a "GetMetrics" reply pays for is timed against the bare walk too. Lower
// ratios are better.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "store/data.h"
#include "store/directory_size.h"
#include "store/document.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int kFiles = 50'000;

// kFiles small files, 100 per directory, ten directories per parent, below a temporary
// directory that goes with the object.
class file_tree {
 public:
  file_tree() {
    std::string pattern = (fs::temp_directory_path() / "directory_size_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    for (int i = 0; i < kFiles; ++i) {
      const int dir = i / 100;
      const fs::path parent = root_ / std::to_string(dir / 10) / std::to_string(dir % 10);
      if (i % 100 == 0) {
        fs::create_directories(parent);
      }
      std::ofstream(parent / std::to_string(i)) << std::string(100 + i % 1000, 'x');
    }
  }
  ~file_tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  file_tree(const file_tree&) = delete;
  file_tree& operator=(const file_tree&) = delete;

  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
};

// The floor: each directory read through its own descriptor, each regular file stat'ed relative
// to it, nothing else asked.
std::uint64_t fstatat_walk(int fd) {
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return 0;
  }
  std::uint64_t total = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_REG) {
      struct stat st {};
      if (::fstatat(::dirfd(listing), entry->d_name, &st, 0) == 0) {
        total += static_cast<std::uint64_t>(st.st_size);
      }
    } else if (entry->d_type == DT_DIR && entry->d_name[0] != '.') {
      const int child = ::openat(::dirfd(listing), entry->d_name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        total += fstatat_walk(child);
      }
    }
  }
  ::closedir(listing);
  return total;
}

std::uint64_t fstatat_walk(const fs::path& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : fstatat_walk(fd);
}

// nftw hands its callback no context of the caller's.
std::uint64_t nftw_total = 0;

int add_regular(const char*, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) {
    nftw_total += static_cast<std::uint64_t>(st->st_size);
  }
  return 0;
}

std::uint64_t nftw_walk(const fs::path& root) {
  nftw_total = 0;
  ::nftw(root.c_str(), add_regular, 64, FTW_PHYS);
  return nftw_total;
}

void du_sb(const fs::path& root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string path = root.string();
  char* argv[] = {const_cast<char*>("du"), const_cast<char*>("-sb"),
                  const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "du", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || status != 0) {
    throw std::runtime_error("du -sb failed");
  }
}

double millis(const std::function<void()>& run) {
  const auto start = clock_type::now();
  run();
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Times candidate and yardstick alternately, one of each per iteration, and reports both means
// and candidate / yardstick.
void side_by_side(benchmark::State& state, const char* candidate_name, const char* yardstick_name,
                  const std::function<void()>& candidate, const std::function<void()>& yardstick) {
  double candidate_ms = 0;
  double yardstick_ms = 0;
  for (auto _ : state) {
    candidate_ms += millis(candidate);
    yardstick_ms += millis(yardstick);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters[candidate_name] = candidate_ms / n;
  state.counters[yardstick_name] = yardstick_ms / n;
  state.counters["ratio"] = candidate_ms / yardstick_ms;
}

// The plugin's walk against a yardstick.
void walk_against(benchmark::State& state, const file_tree& tree, const char* yardstick_name,
                  const std::function<void()>& yardstick) {
  const std::string root = tree.path().string();
  side_by_side(
      state, "walk_ms", yardstick_name,
      [&] { benchmark::DoNotOptimize(metrics::detail::regular_file_bytes(root)); }, yardstick);
}

void BM_WalkVsFstatatWalk(benchmark::State& state, const file_tree& tree) {
  walk_against(state, tree, "fstatat_ms",
               [&] { benchmark::DoNotOptimize(fstatat_walk(tree.path())); });
}

void BM_WalkVsNftw(benchmark::State& state, const file_tree& tree) {
  walk_against(state, tree, "nftw_ms", [&] { benchmark::DoNotOptimize(nftw_walk(tree.path())); });
}

void BM_WalkVsDuSb(benchmark::State& state, const file_tree& tree) {
  walk_against(state, tree, "du_ms", [&] { du_sb(tree.path()); });
}

void BM_DocumentVsFstatatWalk(benchmark::State& state, const file_tree& tree) {
  metrics::data d;
  d.cache_path = tree.path().string();
  side_by_side(
      state, "document_ms", "fstatat_ms",
      [&] { benchmark::DoNotOptimize(metrics::to_string(d, false)); },
      [&] { benchmark::DoNotOptimize(fstatat_walk(tree.path())); });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  const file_tree tree;
  for (const auto& [name, run] :
       {std::pair{"BM_WalkVsFstatatWalk", &BM_WalkVsFstatatWalk},
        std::pair{"BM_WalkVsNftw", &BM_WalkVsNftw}, std::pair{"BM_WalkVsDuSb", &BM_WalkVsDuSb},
        std::pair{"BM_DocumentVsFstatatWalk", &BM_DocumentVsFstatatWalk}}) {
    benchmark::RegisterBenchmark(name, run, std::cref(tree))->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
