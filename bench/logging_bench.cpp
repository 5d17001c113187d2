// What logging costs the plugin. At the default level the hot paths (a reporting call, a refused
// request) must write nothing and never touch the logger's locks; at level 0 many threads logging
// at once must lose no line.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/host/host_services.h"
#include "frame/host/interface_id.h"
#include "frame/log.h"
#include "frame/logger_settings.h"
#include "frame/object_registry.h"
#include "frame/setup_logger.h"
#include "store/data.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"

namespace {

namespace fs = std::filesystem;
using metrics::testing::fake_http_request;
using metrics::testing::fake_http_response;
using metrics::testing::fake_log_settings;
using metrics::testing::fake_siblings;

// A fresh directory for the log files, removed afterwards.
class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "metrics-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~scratch_dir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // The lines of every file in the directory.
  std::size_t lines() const {
    std::size_t total = 0;
    for (const auto& entry : fs::directory_iterator(path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      for (std::string line; std::getline(in, line);) ++total;
    }
    return total;
  }
  fs::path path;
};

// The composed plugin object, initialised and started with its file logger at the default
// level. Its store lives below the benchmark program's installation root.
// The host fakes keep no log entries, since the loops call the host without end, and grant no
// access without the request's flag.
class running_plugin {
 public:
  running_plugin() {
    siblings.log.keep_entries = false;
    log_settings.fill = [this](ilogger_settings& settings) {
      settings.set_path(logs.path.c_str());
    };
    siblings.manager.offer("logSettingsPlugin", LOG_SETTINGS_IID, &log_settings);
    if (object.Init(&siblings.host) != STATUS_OK || object.Start() != STATUS_OK) {
      throw std::runtime_error("the plugin did not start");
    }
  }
  ~running_plugin() {
    object.Stop();
    object.UnInit();
  }

  scratch_dir logs;
  fake_siblings siblings;
  fake_log_settings log_settings{siblings.log};
  metrics::plugin_object object;
};

// Holds spdlog's registry mutex on another thread, for at most half a minute. Looking up the
// default logger takes that mutex, so a logging call made meanwhile waits until the holder gives
// up: a loop that ends while the mutex is still held took none.
class registry_mutex_holder {
 public:
  registry_mutex_holder()
      : thread_([this] {
          spdlog::apply_all([this](const std::shared_ptr<spdlog::logger>&) {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            timed_out_ =
                !changed_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
          });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  // Whether the mutex was held until now.
  bool release() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !timed_out_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool done_ = false;
  bool timed_out_ = false;
  std::thread thread_;
};

constexpr char kLoopBegins[] = "benchmark loop begins";
constexpr char kLoopEnds[] = "benchmark loop ends";

// Lines the loop wrote: those between the two marks, which the benchmark thread logs itself.
std::size_t lines_between_marks(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::size_t count = 0;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(kLoopEnds) != std::string::npos) return count;
    if (inside) ++count;
    if (line.find(kLoopBegins) != std::string::npos) inside = true;
  }
  return static_cast<std::size_t>(-1);  // a mark is missing
}

// Runs the loop with spdlog's registry mutex held elsewhere and reports what it logged.
template <typename Body>
void measure_quiet_path(benchmark::State& state, running_plugin& plugin, Body body) {
  metrics::logging::warn(kLoopBegins);
  registry_mutex_holder holder;
  for (auto _ : state) body();
  const bool lock_free = holder.release();
  metrics::logging::warn(kLoopEnds);
  spdlog::shutdown();  // the worker writes out the queue
  state.counters["log_lines_written"] =
      static_cast<double>(lines_between_marks(plugin.logs.path / "metrics.log"));
  state.counters["logger_lock_taken"] = lock_free ? 0 : 1;
}

void ReportingCallAtDefaultLevel(benchmark::State& state) {
  running_plugin plugin;
  IStatsModule& stats = plugin.object;
  measure_quiet_path(state, plugin, [&] { stats.Add(metrics::ids::conn_started, 1); });
}
BENCHMARK(ReportingCallAtDefaultLevel);

void RefusedRequestAtDefaultLevel(benchmark::State& state) {
  running_plugin plugin;
  fake_http_request request(plugin.siblings.log, std::string());
  fake_http_response response(plugin.siblings.log);
  IHttpPlugin& http = plugin.object;
  measure_quiet_path(state, plugin, [&] {
    // Emptied for each request, so that the loop allocates nothing for the response.
    response.statuses.clear();
    response.headers.clear();
    benchmark::DoNotOptimize(http.Handle("/metrics", &request, &response, nullptr));
  });
  if (response.statuses != std::vector<std::uint32_t>{403}) {
    state.SkipWithError("the request was not refused");
  }
}
BENCHMARK(RefusedRequestAtDefaultLevel);

// 100,000 trace lines from 8 threads, until the worker has written the last of them.
void TraceLinesFromEightThreads(benchmark::State& state) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 12500;
  std::int64_t lost = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scratch_dir logs;
    logger_settings settings;
    settings.set_path(logs.path.c_str());
    settings.set_level(0);
    settings.set_max_size_mb(1);
    settings.set_max_files(100);
    if (!setup_logger("metrics", &settings)) {
      state.SkipWithError("no logger");
      state.ResumeTiming();
      break;
    }
    state.ResumeTiming();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLinesPerThread; ++i) metrics::logging::trace("line {} of {}", i, t);
      });
    }
    for (auto& thread : threads) thread.join();
    spdlog::shutdown();  // the worker writes out the queue and is joined
    state.PauseTiming();
    lost += kThreads * kLinesPerThread - static_cast<std::int64_t>(logs.lines());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
  state.counters["lines_lost"] = static_cast<double>(lost);
}
BENCHMARK(TraceLinesFromEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
