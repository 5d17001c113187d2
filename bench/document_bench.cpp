// The cache-directory walk against nftw with lstat, and the rendering of a full record.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "store/data.h"
#include "store/document.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Trees of small files below one temporary directory, built on first use, removed with it.
class bench_trees {
 public:
  bench_trees() {
    std::string pattern = (fs::temp_directory_path() / "document_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
  }
  ~bench_trees() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  bench_trees(const bench_trees&) = delete;
  bench_trees& operator=(const bench_trees&) = delete;

  // files files, 100 per directory, ten directories per parent.
  const fs::path& tree(int files) {
    auto [it, fresh] = trees_.try_emplace(files, root_ / ("tree_" + std::to_string(files)));
    if (fresh) {
      for (int i = 0; i < files; ++i) {
        const int dir = i / 100;
        const fs::path parent = it->second / std::to_string(dir / 10) / std::to_string(dir % 10);
        if (i % 100 == 0) {
          fs::create_directories(parent);
        }
        std::ofstream(parent / std::to_string(i)) << std::string(100 + i % 1000, 'x');
      }
    }
    return it->second;
  }

  fs::path empty_dir() {
    const fs::path dir = root_ / "empty";
    fs::create_directories(dir);
    return dir;
  }

 private:
  fs::path root_;
  std::map<int, fs::path> trees_;
};

std::uint64_t nftw_total = 0;

int add_regular(const char*, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) {
    nftw_total += static_cast<std::uint64_t>(st->st_size);
  }
  return 0;
}

double millis_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

void BM_DirectorySizeVsNftw(benchmark::State& state, bench_trees& trees) {
  metrics::data d;
  d.cache_path = trees.tree(static_cast<int>(state.range(0))).string();
  double record_ms = 0;
  double nftw_ms = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    benchmark::DoNotOptimize(metrics::directory_size_mb(d));
    record_ms += millis_since(start);

    start = clock_type::now();
    nftw_total = 0;
    ::nftw(d.cache_path.c_str(), add_regular, 64, FTW_PHYS);
    benchmark::DoNotOptimize(nftw_total);
    nftw_ms += millis_since(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["walk_ms"] = record_ms / n;
  state.counters["nftw_ms"] = nftw_ms / n;
  state.counters["ratio"] = record_ms / nftw_ms;
}

void BM_ToString(benchmark::State& state, bench_trees& trees) {
  metrics::data d;
  std::int64_t value = 1;
  for (auto* c : {&d.general_cfg_resets, &d.proxy_cfg_resets, &d.upstream_4xx, &d.upstream_5xx,
                  &d.upstream_timeouts, &d.upstream_dns_errors, &d.upstream_tcp_resets,
                  &d.conn_started, &d.conn_completed, &d.cache_hits, &d.cache_misses,
                  &d.cache_revalidations, &d.cache_evicted_bytes, &d.update_cfg_resets,
                  &d.product_total, &d.product_aged, &d.signatures_total, &d.signatures_aged}) {
    c->store(value++ * 1234567);
  }
  d.version = "1.0.0.0";
  d.active_features = {"staging", "proxy_cache", "signature_mirror", "Compression"};
  d.cache_path = trees.empty_dir().string();
  const bool pretty = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(metrics::to_string(d, pretty));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench_trees trees;
  benchmark::RegisterBenchmark("BM_DirectorySizeVsNftw", BM_DirectorySizeVsNftw, std::ref(trees))
      ->Arg(10'000)
      ->Arg(100'000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ToString", BM_ToString, std::ref(trees))
      ->ArgName("indent2")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
