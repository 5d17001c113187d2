// Reporting into the record against bare atomics, and the snapshot of "GetMetrics".
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "store/data.h"
#include "store/reporting.h"

namespace {

using clock_type = std::chrono::steady_clock;

double nanos_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

void report(benchmark::State& state, double record_ns, double bare_ns, double ops) {
  state.counters["record_ns"] = record_ns / ops;
  state.counters["bare_ns"] = bare_ns / ops;
  state.counters["ratio"] = record_ns / bare_ns;
}

// metrics::add on one counter against fetch_add (the same sequentially consistent order) on a
// lone atomic, in alternating batches so that both see the same machine state.
void BM_AddVsBareFetchAdd(benchmark::State& state) {
  constexpr int kBatch = 1 << 14;
  auto live = std::make_unique<metrics::safe_data>();
  struct alignas(64) padded {
    metrics::counter value{0};
  };
  auto bare = std::make_unique<padded>();
  metrics::metric_id id = metrics::ids::cache_hits;
  benchmark::DoNotOptimize(id);

  double record_ns = 0;
  double bare_ns = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      metrics::add(*live, id, 1);
    }
    record_ns += nanos_since(start);
    start = clock_type::now();
    for (int i = 0; i < kBatch; ++i) {
      bare->value.fetch_add(1);
    }
    bare_ns += nanos_since(start);
  }
  report(state, record_ns, bare_ns, static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_AddVsBareFetchAdd);

// Wall time from releasing the threads until the last one is done.
double run_threads(int threads, const std::function<void(int)>& work) {
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&go, &work, t] {
      while (!go.load(std::memory_order_acquire)) {
      }
      work(t);
    });
  }
  const auto start = clock_type::now();
  go.store(true, std::memory_order_release);
  for (auto& thread : pool) {
    thread.join();
  }
  return nanos_since(start);
}

// Eight threads on eight counters of one record against eight threads on eight separately
// allocated, line-padded atomics: the record's layout must not add contention.
void BM_EightThreadsOnOwnCounters(benchmark::State& state) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1 << 20;
  constexpr std::array<metrics::metric_id, kThreads> kIds = {4, 5, 6, 7, 8, 9, 13, 14};
  auto live = std::make_unique<metrics::safe_data>();
  struct alignas(64) padded {
    metrics::counter value{0};
  };
  std::vector<std::unique_ptr<padded>> separate;
  for (int t = 0; t < kThreads; ++t) {
    separate.push_back(std::make_unique<padded>());
  }

  double record_ns = 0;
  double bare_ns = 0;
  for (auto _ : state) {
    record_ns += run_threads(kThreads, [&](int t) {
      for (int i = 0; i < kPerThread; ++i) {
        metrics::add(*live, kIds[t], 1);
      }
    });
    bare_ns += run_threads(kThreads, [&](int t) {
      for (int i = 0; i < kPerThread; ++i) {
        separate[t]->value.fetch_add(1);
      }
    });
  }
  // Per add of one thread: the wall time over the adds each thread made.
  report(state, record_ns, bare_ns, static_cast<double>(state.iterations()) * kPerThread);
}
BENCHMARK(BM_EightThreadsOnOwnCounters)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TakeSnapshot(benchmark::State& state) {
  auto live = std::make_unique<metrics::safe_data>();
  live->version = "1.0.0.0";
  live->cache_path = "/var/cache/update-proxy";
  live->active_features = {"staging", "proxy_cache", "signature_mirror", "Compression"};
  for (auto _ : state) {
    metrics::add(*live, metrics::ids::cache_hits, 1);
    metrics::data out;
    metrics::take_snapshot(*live, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TakeSnapshot);

}  // namespace

BENCHMARK_MAIN();
