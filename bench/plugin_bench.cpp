// One "/metrics" request end to end, and what concurrent requests cost the reporting path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "frame/plugin.h"
#include "service/cipher.h"
#include "stand_in_host/form_body.h"
#include "store/data.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"

namespace {

using metrics::testing::fake_http_request;
using metrics::testing::fake_http_response;
using metrics::testing::fake_siblings;

const std::string kKey = "a request key of 24 bytes";

const std::string& get_metrics_body() {
  static const std::string body = host::form_body(
      encrypt(kKey, R"({"type":"zimro","data":{"Mirvestan.Metrics":[{"@name":"GetMetrics"}]}})"));
  return body;
}

// A started plugin on the host fakes, which keep no log entries: the benchmark measures the
// plugin, and its loops call the host without end. The store's cache path stays empty, so no
// directory is walked.
struct started {
  started() {
    siblings.log.keep_entries = false;
    siblings.settings.request_key = kKey;
    plugin.Init(&siblings.host);
    plugin.Start();
  }
  ~started() {
    plugin.Stop();
    plugin.UnInit();
  }
  fake_siblings siblings;
  metrics::plugin plugin;
};

bool request(started& s) {
  fake_http_request req(s.siblings.log, get_metrics_body(), true);
  fake_http_response resp(s.siblings.log);
  s.plugin.Handle("/metrics", &req, &resp, nullptr);
  return resp.statuses == std::vector<std::uint32_t>{200};
}

void GetMetricsRequest(benchmark::State& state) {
  started s;
  for (auto _ : state) {
    if (!request(s)) state.SkipWithError("request failed");
  }
}
BENCHMARK(GetMetricsRequest)->Unit(benchmark::kMicrosecond);

// Each request runs two of these (decipher and encipher).
void KeySchedule(benchmark::State& state) {
  class_blowfish cipher;
  const auto* key = reinterpret_cast<const std::uint8_t*>(kKey.data());
  for (auto _ : state) {
    cipher.initialize(key, kKey.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(KeySchedule)->Unit(benchmark::kMicrosecond);

void AddAlone(benchmark::State& state) {
  started s;
  for (auto _ : state) s.plugin.Add(metrics::ids::cache_hits, 1);
}
BENCHMARK(AddAlone);

// Requests snapshot the same counter on another thread; Add must not wait for them.
void AddDuringRequests(benchmark::State& state) {
  started s;
  std::atomic<bool> running{true};
  std::thread reader([&] {
    while (running.load(std::memory_order_relaxed)) request(s);
  });
  for (auto _ : state) s.plugin.Add(metrics::ids::cache_hits, 1);
  running = false;
  reader.join();
}
BENCHMARK(AddDuringRequests);

}  // namespace

BENCHMARK_MAIN();
