// Reporting into the record against bare atomics, and the snapshot of "GetMetrics".
#include <benchmark/benchmark.h>
#include <time.h>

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
#include "store/snapshot.h"

namespace {

using clock_type = std::chrono::steady_clock;

// An atomic alone on its cache line.
struct alignas(64) padded {
  metrics::counter value{0};
};

double nanos_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
}

double thread_cpu_nanos() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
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

// CPU time that threads threads spend on their work, summed: preemption by other processes of a
// busy machine does not count, waiting for a contended cache line does.
double run_threads(int threads, const std::function<void(int)>& work) {
  std::atomic<bool> go{false};
  std::vector<double> spent(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&go, &work, &spent, t] {
      while (!go.load(std::memory_order_acquire)) {
      }
      const double start = thread_cpu_nanos();
      work(t);
      spent[t] = thread_cpu_nanos() - start;
    });
  }
  go.store(true, std::memory_order_release);
  for (auto& thread : pool) {
    thread.join();
  }
  double total = 0;
  for (double ns : spent) {
    total += ns;
  }
  return total;
}

// Eight threads on eight counters of one record against eight threads on eight separately
// allocated, line-padded atomics. A third side adds to the record's members directly, which
// separates what the layout costs (layout_ratio) from what the id lookup costs (ratio).
void BM_EightThreadsOnOwnCounters(benchmark::State& state) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1 << 20;
  constexpr std::array<metrics::metric_id, kThreads> kIds = {4, 5, 6, 7, 8, 9, 13, 14};
  auto live = std::make_unique<metrics::safe_data>();
  const std::array<metrics::counter*, kThreads> members = {
      &live->upstream_4xx,        &live->upstream_5xx,        &live->upstream_timeouts,
      &live->upstream_dns_errors, &live->upstream_tcp_resets, &live->conn_started,
      &live->cache_hits,          &live->cache_misses};
  std::vector<std::unique_ptr<padded>> separate;
  for (int t = 0; t < kThreads; ++t) {
    separate.push_back(std::make_unique<padded>());
  }

  // Record, id and counter in registers, as a reporting call receives them.
  const auto through_add = [&](int t) {
    metrics::safe_data& record = *live;
    const metrics::metric_id id = kIds[t];
    for (int i = 0; i < kPerThread; ++i) {
      metrics::add(record, id, 1);
    }
  };
  const auto on_members = [&](int t) {
    metrics::counter& mine = *members[t];
    for (int i = 0; i < kPerThread; ++i) {
      mine.fetch_add(1);
    }
  };
  const auto on_separate = [&](int t) {
    metrics::counter& mine = separate[t]->value;
    for (int i = 0; i < kPerThread; ++i) {
      mine.fetch_add(1);
    }
  };
  const std::array<std::function<void(int)>, 3> sides = {through_add, on_members, on_separate};
  std::array<double, 3> spent{};
  std::size_t first = 0;
  for (auto _ : state) {
    // Rotating which side runs first keeps warm-up out of the ratios.
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const std::size_t side = (first + k) % sides.size();
      spent[side] += run_threads(kThreads, sides[side]);
    }
    first = (first + 1) % sides.size();
  }
  report(state, spent[0], spent[2],
         static_cast<double>(state.iterations()) * kThreads * kPerThread);
  state.counters["layout_ratio"] = spent[1] / spent[2];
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
