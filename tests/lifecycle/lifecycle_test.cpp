// Rounds of a host's whole use of the module: create, Init, Start, requests, Stop, UnInit,
// destroy, some of them with a failing sibling. Every round must give back each descriptor,
// thread and heap byte it took, and hand the figures it was given last to the next round through
// the metrics file. Leaks that only show
// at exit are the sanitizer's or valgrind's to report (see CMakeLists.txt).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/host/status.h"
#include "tests/lifecycle/lifecycle_rounds.h"
#include "tests/lifecycle/loaded_module.h"
#include "tests/lifecycle/module_host.h"
#include "tests/lifecycle/process_census.h"
#include "tests/support/thread_count.h"

namespace metrics::testing {
namespace {

const std::string request_key = "lifecycle-request-key";
constexpr const char* object_name = "metrics";
// Allocations that a C++ runtime makes once (locale, thread-local and emergency buffers) are
// behind the first rounds.
constexpr int warm_up_rounds = 10;
// The allocator's count of bytes in use drifts by what its per-thread caches hold; a block kept
// per round, at least 32 bytes in this allocator, outgrows this bound.
constexpr std::size_t drift_per_round = 16;

std::int64_t connections_started(IHttpPlugin& handler) {
  const auto reply = send_request(handler, "/metrics", get_metrics_body(request_key), true);
  return metrics_document(request_key, reply)
      .at(nlohmann::json::json_pointer("/reverse_proxy/downstream/conn_started"))
      .get<std::int64_t>();
}

// Every tenth round has a sibling missing at Init, and another one a dispatcher that throws at
// Start; neither changes the metrics file.
enum class round_kind { normal, no_general_settings, register_throws };

round_kind kind_of(int round) {
  switch (round % 10) {
    case 3:
      return round_kind::no_general_settings;
    case 7:
      return round_kind::register_throws;
    default:
      return round_kind::normal;
  }
}

// A round that goes the whole way: the figures of the file come back, a fresh report goes out, a
// refused, an undecipherable, a failing and a foreign request are answered, and
// connections_to_save is what the file holds afterwards.
void run_normal_round(IStatsModule& plugin, module_siblings& siblings,
                      std::int64_t& saved_connections, std::int64_t connections_to_save) {
  ASSERT_EQ(plugin.Init(&siblings.host), STATUS_OK);
  ASSERT_EQ(plugin.Start(), STATUS_OK);
  IHttpPlugin* handler = siblings.handler();
  ASSERT_NE(handler, nullptr);

  EXPECT_EQ(connections_started(*handler), saved_connections);
  plugin.Add(ids::conn_started, 5);
  EXPECT_EQ(connections_started(*handler), 5);
  EXPECT_EQ(send_request(*handler, "/metrics", get_metrics_body(request_key), false).statuses,
            std::vector<std::uint32_t>{403});
  EXPECT_EQ(send_request(*handler, "/metrics", "json=not%20base64", true).statuses,
            std::vector<std::uint32_t>{500});
  EXPECT_EQ(send_request(*handler, "/metrics", "", true, /*body_throws=*/true).statuses,
            std::vector<std::uint32_t>{500});
  EXPECT_FALSE(send_request(*handler, "/metrics/", get_metrics_body(request_key), true).handled);

  plugin.Add(ids::conn_started, connections_to_save);
  plugin.Stop();
  plugin.UnInit();
  saved_connections = connections_to_save;
}

void run_round(loaded_module& module, const std::filesystem::path& root, round_kind kind,
               std::int64_t& saved_connections, std::int64_t connections_to_save) {
  module_siblings siblings(root / "var/log", request_key);
  IStatsModule* plugin = module.create(object_name);
  ASSERT_NE(plugin, nullptr);
  switch (kind) {
    case round_kind::normal:
      run_normal_round(*plugin, siblings, saved_connections, connections_to_save);
      break;
    case round_kind::no_general_settings:
      siblings.manager.offer("generalSettingsPlugin",
                             plugin_offer{GENERAL_SETTINGS_IID, nullptr, STATUS_NO_INTERFACE});
      // The failed Init is undone at once, logging included.
      EXPECT_EQ(plugin->Init(&siblings.host), STATUS_NO_INTERFACE);
      break;
    case round_kind::register_throws:
      siblings.dispatcher.throw_on_register = true;
      ASSERT_EQ(plugin->Init(&siblings.host), STATUS_OK);
      EXPECT_EQ(plugin->Start(), STATUS_FAILED);
      plugin->Stop();
      plugin->UnInit();
      break;
  }
  module.destroy(object_name);
}

TEST(Lifecycle, RoundsGiveBackDescriptorsThreadsAndHeapAndKeepTheFigures) {
  const auto root = temporary_installation_root();
  // The first round must find no file, whatever ran before in this root.
  std::filesystem::remove(root / "var/metrics/metrics.json");
  const int rounds = lifecycle_rounds();
  const std::size_t descriptors_before_load = open_descriptors();
  const std::size_t threads_before_load = running_threads();
  std::size_t descriptors = 0;
  std::size_t heap_after_warm_up = 0;
  std::size_t heap_at_end = 0;
  std::int64_t saved_connections = 0;
  {
    loaded_module module(METRICS_MODULE);
    descriptors = open_descriptors();
    const std::size_t threads = running_threads();
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      run_round(module, root, kind_of(round), saved_connections, round + 1);
      if (HasFatalFailure()) return;
      ASSERT_EQ(open_descriptors(), descriptors);
      ASSERT_EQ(running_threads_settled_at(threads), threads);
      if (round + 1 == warm_up_rounds) heap_after_warm_up = heap_in_use();
    }
    heap_at_end = heap_in_use();
  }
  EXPECT_EQ(open_descriptors(), descriptors_before_load);
  EXPECT_EQ(running_threads_settled_at(threads_before_load), threads_before_load);
  // Zero where a sanitizer or valgrind owns the heap; they report leaks themselves.
  if (heap_after_warm_up != 0 && rounds > warm_up_rounds) {
    EXPECT_LT(heap_at_end, heap_after_warm_up +
                               drift_per_round * static_cast<std::size_t>(rounds - warm_up_rounds))
        << "the heap grew by " << heap_at_end - heap_after_warm_up << " bytes";
  }
  std::printf(
      "lifecycle: %d rounds; descriptors %zu after each round and %zu after unloading "
      "(%zu before loading); heap in use after round %d: %zu bytes, at the end: %zu\n",
      rounds, descriptors, open_descriptors(), descriptors_before_load, warm_up_rounds,
      heap_after_warm_up, heap_at_end);
}

// A host that unloads the module with the object still started: the unload destroys it, which
// saves its figures, and the logger it set up goes with the module.
TEST(Lifecycle, UnloadingAStartedObjectSavesItAndGivesBackDescriptorsAndThreads) {
  const auto root = temporary_installation_root();
  std::filesystem::remove(root / "var/metrics/metrics.json");
  // A load costs more than a round; a tenth as many keep the run short.
  const int loads = std::max(1, lifecycle_rounds() / 10);
  const std::size_t descriptors = open_descriptors();
  const std::size_t threads = running_threads();
  std::int64_t saved_connections = 0;
  for (int load = 0; load < loads; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    module_siblings siblings(root / "var/log", request_key);
    {
      loaded_module module(METRICS_MODULE);
      IStatsModule* plugin = module.create(object_name);
      ASSERT_NE(plugin, nullptr);
      ASSERT_EQ(plugin->Init(&siblings.host), STATUS_OK);
      ASSERT_EQ(plugin->Start(), STATUS_OK);
      ASSERT_NE(siblings.handler(), nullptr);
      EXPECT_EQ(connections_started(*siblings.handler()), saved_connections);
      saved_connections = load + 1;
      plugin->Add(ids::conn_started, saved_connections);
    }
    ASSERT_EQ(open_descriptors(), descriptors);
    ASSERT_EQ(running_threads_settled_at(threads), threads);
  }
  std::printf(
      "unload: %d loads with a started object; descriptors %zu and threads %zu after each\n", loads,
      descriptors, threads);
}

}  // namespace
}  // namespace metrics::testing
