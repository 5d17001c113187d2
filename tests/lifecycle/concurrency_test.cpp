// One started object under reporting threads, request threads and log-level events at once, then
// one UnInit: each reported traffic figure is in exactly one reply or in the metrics file that
// UnInit writes, and the kept counters in the file hold every report. Run under TSan by
// ./build.sh tsan.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/host/status.h"
#include "tests/lifecycle/loaded_module.h"
#include "tests/lifecycle/module_host.h"
#include "tests/lifecycle/process_census.h"

namespace metrics::testing {
namespace {

const std::string request_key = "concurrency-request-key";
constexpr const char* object_name = "metrics";
constexpr int reporters = 4;
constexpr int requesters = 3;
constexpr int requests_per_requester = 200;
constexpr std::array<int, 8> levels = {0, 1, 2, 3, 4, 5, 6, 2};

using figures = std::array<std::int64_t, traffic_counter_count>;

void add_figures(figures& sum, const nlohmann::json& document) {
  for (std::size_t c = 0; c < traffic_counters.size(); ++c) {
    sum[c] +=
        document.at(nlohmann::json::json_pointer(traffic_counters[c].pointer)).get<std::int64_t>();
  }
}

// Reports every traffic counter and the texts until the requests are over, and once more after.
figures report(IStatsModule& plugin, IGeneralSettingsEvents& settings, int thread,
               const std::atomic<int>& requesting, std::int64_t& config_resets) {
  figures reported{};
  const std::string feature = "feature-" + std::to_string(thread);
  bool last = false;
  for (std::int64_t i = 0; !last; ++i) {
    last = requesting.load() == 0;
    for (std::size_t c = 0; c < traffic_counters.size(); ++c) {
      const std::int64_t delta = thread + 1 + static_cast<std::int64_t>(c);
      plugin.Add(traffic_counters[c].id, delta);
      reported[c] += delta;
    }
    plugin.Set(ids::product_total, i);
    settings.OnConfigReset();
    ++config_resets;
    if (i % 16 == 0) {
      plugin.AddString(ids::active_features, feature.c_str());
      settings.OnStagingChanged(i % 32 == 0);
      plugin.SetString(ids::version, feature.c_str());
      plugin.RemoveString(ids::active_features, feature.c_str());
    }
  }
  return reported;
}

TEST(LifecycleConcurrency, ReportsRequestsAndLevelEventsAtOnceLoseNoFigure) {
  const auto root = temporary_installation_root();
  // Only what the threads report may be in the replies and the file.
  std::filesystem::remove(root / "var/metrics/metrics.json");
  loaded_module module(METRICS_MODULE);
  module_siblings siblings(root / "var/log", request_key);
  IStatsModule* plugin = module.create(object_name);
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(plugin->Init(&siblings.host), STATUS_OK);
  ASSERT_EQ(plugin->Start(), STATUS_OK);
  IHttpPlugin* handler = siblings.handler();
  ILogSettingsEvents* level_events = siblings.level_events();
  IGeneralSettingsEvents* settings_events = siblings.settings_events();
  ASSERT_NE(handler, nullptr);
  ASSERT_NE(level_events, nullptr);
  ASSERT_NE(settings_events, nullptr);

  std::latch start(reporters + requesters + 1);
  std::atomic<int> requesting{requesters};
  std::array<figures, reporters> reported{};
  std::array<std::int64_t, reporters> config_resets{};
  std::array<figures, requesters> replied{};
  std::atomic<int> failed_requests{0};
  std::atomic<int> level_changes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < reporters; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      reported[t] = report(*plugin, *settings_events, t, requesting, config_resets[t]);
    });
  }
  for (int t = 0; t < requesters; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int n = 0; n < requests_per_requester; ++n) {
        try {
          add_figures(
              replied[t],
              metrics_document(request_key, send_request(*handler, "/metrics",
                                                         get_metrics_body(request_key), true)));
        } catch (const std::exception& e) {
          ++failed_requests;
          std::fprintf(stderr, "request failed: %s\n", e.what());
        }
      }
      --requesting;
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // Levels 0 and 1 make every request write its debug lines while the level keeps changing.
    for (std::size_t k = 0; requesting.load() != 0; ++k) {
      level_events->OnLogLevelChanged(levels[k % levels.size()]);
      ++level_changes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (auto& thread : threads) thread.join();
  plugin->Stop();
  plugin->UnInit();

  std::ifstream file(root / "var/metrics/metrics.json", std::ios::binary);
  ASSERT_TRUE(file) << "UnInit wrote no metrics file";
  const auto saved = nlohmann::json::parse(file);
  figures accounted{};
  add_figures(accounted, saved);
  figures expected{};
  std::int64_t expected_config_resets = 0;
  for (int t = 0; t < reporters; ++t) {
    for (std::size_t c = 0; c < traffic_counters.size(); ++c) expected[c] += reported[t][c];
    expected_config_resets += config_resets[t];
  }
  for (const auto& sums : replied) {
    for (std::size_t c = 0; c < traffic_counters.size(); ++c) accounted[c] += sums[c];
  }
  EXPECT_EQ(failed_requests.load(), 0);
  for (std::size_t c = 0; c < traffic_counters.size(); ++c) {
    EXPECT_EQ(accounted[c], expected[c]) << traffic_counters[c].pointer;
  }
  EXPECT_EQ(saved.at("general_settings").at("cfg_resets").get<std::int64_t>(),
            expected_config_resets);
  std::printf(
      "concurrency: %d requests, %d level changes, %lld connections reported, %lld in "
      "replies and the file\n",
      requesters * requests_per_requester, level_changes.load(),
      static_cast<long long>(expected[5]), static_cast<long long>(accounted[5]));
  module.destroy(object_name);
}

}  // namespace
}  // namespace metrics::testing
