// The rendering of a full record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "store/data.h"
#include "store/document.h"

namespace {

namespace fs = std::filesystem;

// An empty cache directory below a temporary directory, removed with it.
class bench_trees {
 public:
  bench_trees() {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "document_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
  }
  ~bench_trees() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(root_, ec);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  bench_trees(const bench_trees&) = delete;
  bench_trees& operator=(const bench_trees&) = delete;

  fs::path empty_dir() {
    const fs::path dir = root_ / "empty";
    // Succeeds when the directory already exists, as it does when the library calls the benchmark
    // function again.
    fs::create_directories(dir);
    return dir;
  }

 private:
  fs::path root_;
};

void BM_ToString(benchmark::State& state, bench_trees& trees) {
  metrics::data d;
  std::int64_t value = 1;
  for (auto* c : {&d.general_cfg_resets, &d.proxy_cfg_resets, &d.upstream_4xx, &d.upstream_5xx,
                  &d.upstream_timeouts, &d.upstream_dns_errors, &d.upstream_tcp_resets,
                  &d.conn_started, &d.conn_completed, &d.cache_hits, &d.cache_misses,
                  &d.cache_revalidations, &d.cache_evicted_bytes, &d.update_cfg_resets,
                  &d.product_total, &d.product_aged, &d.signatures_total, &d.signatures_aged}) {
    // Gives each counter its own non-zero value, from 1,234,567 for the first to 22,222,206 for
    // the eighteenth.
    c->store(value++ * 1234567);
  }
  d.version = "1.0.0.0";
  d.active_features = {"staging", "proxy_cache", "signature_mirror", "Compression"};
  // With no files below it, the cache path adds next to no walking time to the rendering.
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
  // Registration stores its arguments, so std::ref is needed for the non-copyable trees, which
  // must live until the run ends.
  benchmark::RegisterBenchmark("BM_ToString", BM_ToString, std::ref(trees))
      ->ArgName("indent2")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
