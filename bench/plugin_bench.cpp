// One "/metrics" request end to end, and what concurrent requests cost the reporting path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "frame/host/host_services.h"
#include "frame/plugin.h"
#include "service/cipher.h"
#include "stand_in_host/form_body.h"
#include "store/data.h"

namespace {

const std::string kKey = "a request key of 24 bytes";

// Minimal siblings: the benchmark measures the plugin, not a recording fake.
struct bench_dispatcher final : IDispatcher {
  int RegisterPlugin(IHttpPlugin*) override { return 0; }
  int UnregisterPlugin(IHttpPlugin*) override { return 0; }
};

struct bench_settings final : IGeneralSettings {
  int Subscribe(IGeneralSettingsEvents*) override { return 0; }
  int Unsubscribe(IGeneralSettingsEvents*) override { return 0; }
  GeneralSettings GetSettings() override {
    GeneralSettings settings{};
    settings.request_key = kKey.c_str();
    return settings;
  }
};

struct bench_manager final : IComponentManager {
  int GetPlugin(const char* name, interface_id*, void** out) override {
    *out = std::string(name) == "dispatcherPlugin" ? static_cast<void*>(&dispatcher)
                                                   : static_cast<void*>(&settings);
    return 0;
  }
  int ReleasePlugin(const char*) override { return 0; }
  bench_dispatcher dispatcher;
  bench_settings settings;
};

struct bench_host final : IPluginHost {
  IComponentManager* GetComponentManager() override { return &manager; }
  bench_manager manager;
};

struct bench_request final : IHttpRequest {
  explicit bench_request(const std::string& body) : body(body) {}
  const char* GetBody() override { return body.c_str(); }
  bool GetAccessFlag() override { return true; }
  const std::string& body;
};

struct bench_response final : IHttpResponse {
  int SetStatus(std::uint32_t s) override {
    status = s;
    return 0;
  }
  int AddHeader(IHeader*) override { return 0; }
  int Write(const void*, std::uint64_t size) override {
    written += size;
    return 0;
  }
  std::uint32_t status = 0;
  std::uint64_t written = 0;
};

const std::string& get_metrics_body() {
  static const std::string body = host::form_body(
      encrypt(kKey, R"({"type":"zimro","data":{"Mirvestan.Metrics":[{"@name":"GetMetrics"}]}})"));
  return body;
}

// A started plugin; the store's cache path stays empty, so no directory is walked.
struct started {
  started() {
    plugin.Init(&host);
    plugin.Start();
  }
  ~started() {
    plugin.Stop();
    plugin.UnInit();
  }
  bench_host host;
  metrics::plugin plugin;
};

bool request(metrics::plugin& plugin) {
  bench_request req(get_metrics_body());
  bench_response resp;
  plugin.Handle("/metrics", &req, &resp, nullptr);
  return resp.status == 200;
}

void GetMetricsRequest(benchmark::State& state) {
  started s;
  for (auto _ : state) {
    if (!request(s.plugin)) state.SkipWithError("request failed");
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
    while (running.load(std::memory_order_relaxed)) request(s.plugin);
  });
  for (auto _ : state) s.plugin.Add(metrics::ids::cache_hits, 1);
  running = false;
  reader.join();
}
BENCHMARK(AddDuringRequests);

}  // namespace

BENCHMARK_MAIN();
