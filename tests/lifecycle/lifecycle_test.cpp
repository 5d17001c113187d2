// Rounds of a host's whole use of the module: create, Init, Start, requests, Stop, UnInit,
// destroy. Every round must give back each descriptor, thread and heap byte it took, and hand
// the figures it was given last to the next round through the metrics file. Leaks that only show
// at exit are the sanitizer's or valgrind's to report (see CMakeLists.txt).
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

// One round; the figure it reports last is what the next round must find.
void run_round(loaded_module& module, const std::filesystem::path& root,
               std::int64_t saved_connections, std::int64_t connections_to_save) {
  module_siblings siblings(root / "var/log", request_key);
  IStatsModule* plugin = module.create(object_name);
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(plugin->Init(&siblings.host), STATUS_OK);
  ASSERT_EQ(plugin->Start(), STATUS_OK);
  IHttpPlugin* handler = siblings.handler();
  ASSERT_NE(handler, nullptr);

  EXPECT_EQ(connections_started(*handler), saved_connections);
  plugin->Add(ids::conn_started, 5);
  EXPECT_EQ(connections_started(*handler), 5);
  EXPECT_EQ(send_request(*handler, "/metrics", get_metrics_body(request_key), false).statuses,
            std::vector<std::uint32_t>{403});
  EXPECT_EQ(send_request(*handler, "/metrics", "json=not%20base64", true).statuses,
            std::vector<std::uint32_t>{500});
  EXPECT_FALSE(send_request(*handler, "/metrics/", get_metrics_body(request_key), true).handled);

  plugin->Add(ids::conn_started, connections_to_save);
  plugin->Stop();
  plugin->UnInit();
  module.destroy(object_name);
}

TEST(Lifecycle, RoundsGiveBackDescriptorsThreadsAndHeapAndKeepTheFigures) {
  const auto root = temporary_installation_root();
  const int rounds = lifecycle_rounds();
  const std::size_t descriptors_before_load = open_descriptors();
  const std::size_t threads_before_load = running_threads();
  std::size_t descriptors = 0;
  std::size_t heap_after_warm_up = 0;
  std::size_t heap_at_end = 0;
  {
    loaded_module module(METRICS_MODULE);
    descriptors = open_descriptors();
    const std::size_t threads = running_threads();
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // Round r saves r + 1 connections; the first round finds no file and starts from 0.
      run_round(module, root, round, round + 1);
      if (HasFatalFailure()) return;
      ASSERT_EQ(open_descriptors(), descriptors);
      ASSERT_EQ(running_threads(), threads);
      if (round + 1 == warm_up_rounds) heap_after_warm_up = heap_in_use();
    }
    heap_at_end = heap_in_use();
  }
  EXPECT_EQ(open_descriptors(), descriptors_before_load);
  EXPECT_EQ(running_threads(), threads_before_load);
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

}  // namespace
}  // namespace metrics::testing
