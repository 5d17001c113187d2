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
#include "frame/log.h"
#include "frame/logger_settings.h"
#include "frame/object_registry.h"
#include "frame/setup_logger.h"
#include "store/data.h"

namespace {

namespace fs = std::filesystem;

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

// Just enough of a host for the plugin object to initialise and start.
struct bench_dispatcher : IDispatcher {
  int RegisterPlugin(IHttpPlugin*) override { return 0; }
  int UnregisterPlugin(IHttpPlugin*) override { return 0; }
};
struct bench_general_settings : IGeneralSettings {
  int Subscribe(IGeneralSettingsEvents*) override { return 0; }
  int Unsubscribe(IGeneralSettingsEvents*) override { return 0; }
  GeneralSettings GetSettings() override { return GeneralSettings{}; }  // access not allowed
};
struct bench_log_settings : ILogSettings {
  explicit bench_log_settings(const fs::path& dir) : dir(dir) {}
  int FillSettings(ilogger_settings* settings) override {
    settings->set_path(dir.c_str());
    return 0;
  }
  int Subscribe(ILogSettingsEvents*) override { return 0; }
  int Unsubscribe(ILogSettingsEvents*) override { return 0; }
  fs::path dir;
};
struct bench_manager : IComponentManager {
  int GetPlugin(const char* name, interface_id*, void** out) override {
    const std::string n = name;
    if (n == "dispatcherPlugin") *out = static_cast<IDispatcher*>(dispatcher);
    if (n == "generalSettingsPlugin") *out = static_cast<IGeneralSettings*>(general);
    if (n == "logSettingsPlugin") *out = static_cast<ILogSettings*>(log);
    return 0;
  }
  int ReleasePlugin(const char*) override { return 0; }
  IDispatcher* dispatcher;
  IGeneralSettings* general;
  ILogSettings* log;
};
struct bench_host : IPluginHost {
  IComponentManager* GetComponentManager() override { return manager; }
  IComponentManager* manager;
};
struct bench_request : IHttpRequest {
  const char* GetBody() override { return ""; }
  bool GetAccessFlag() override { return false; }
};
struct bench_response : IHttpResponse {
  int SetStatus(std::uint32_t value) override {
    status = value;
    return 0;
  }
  int AddHeader(IHeader*) override { return 0; }
  int Write(const void*, std::uint64_t) override { return 0; }
  std::uint32_t status = 0;
};

// The composed plugin object, initialised and started with its file logger at the default
// level. Its store lives below the benchmark program's installation root.
class running_plugin {
 public:
  running_plugin() {
    manager.dispatcher = &dispatcher;
    manager.general = &general;
    manager.log = &log;
    host.manager = &manager;
    if (object.Init(&host) != STATUS_OK || object.Start() != STATUS_OK) {
      throw std::runtime_error("the plugin did not start");
    }
  }
  ~running_plugin() {
    object.Stop();
    object.UnInit();
  }

  scratch_dir logs;
  bench_dispatcher dispatcher;
  bench_general_settings general;
  bench_log_settings log{logs.path};
  bench_manager manager;
  bench_host host;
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
  bench_request request;
  bench_response response;
  IHttpPlugin& http = plugin.object;
  measure_quiet_path(state, plugin, [&] {
    benchmark::DoNotOptimize(http.Handle("/metrics", &request, &response, nullptr));
  });
  if (response.status != 403) state.SkipWithError("the request was not refused");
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
