// One "GetMetrics" request through Handle of the loaded module, as a host makes it (its own
// interface declarations, dlopen, Init with all three siblings), against the cipher work that no
// request can avoid: OpenSSL's key schedule twice (decipher and encipher) and BF_encrypt over as
// many blocks as the request and its reply hold. ratio = request / floor; lower is better, and
// 1.0 would be nothing but the cipher. Both sides alternate in one run and are timed in the
// thread's CPU time, so that a busy machine's preemption counts for neither.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "stand_in_host/form_body.h"
#include "tests/abi/host_interfaces.h"
#include "tests/abi/plugin_module.h"
#include "tests/abi/request_cipher.h"
#include "tests/abi/test_host.h"

namespace {

namespace fs = std::filesystem;

const std::string kKey = "a request key of 24 bytes";
const std::string kRequest =
    R"({"type":"zimro","data":{"Mirvestan.Metrics":[{"@name":"GetMetrics"}]}})";
constexpr std::size_t kBlockBytes = 8;

double thread_cpu_nanos() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The started module. The store keeps an empty cache path, so no directory is walked; the log
// (info level: no request text is written) goes to a directory of its own.
class loaded_plugin {
 public:
  loaded_plugin()
      : log_dir_(fs::temp_directory_path() / ("module_request_bench." + std::to_string(getpid()))),
        module_(METRICS_MODULE_PATH) {
    host_.general.settings.request_key = kKey.c_str();
    host_.general.settings.allow_access = true;
    const std::string log_path = log_dir_.string();
    host_.log.fill = [log_path](ilogger_settings& settings) {
      settings.set_path(log_path.c_str());
    };
    object_ = module_.object("metrics");
    if (object_ == nullptr || object_->Init(&host_.host) != STATUS_OK ||
        object_->Start() != STATUS_OK) {
      throw std::runtime_error("the module did not start");
    }
  }
  ~loaded_plugin() {
    object_->Stop();
    object_->UnInit();
    module_.destroy("metrics");
    std::error_code ignored;
    fs::remove_all(log_dir_, ignored);
  }
  loaded_plugin(const loaded_plugin&) = delete;
  loaded_plugin& operator=(const loaded_plugin&) = delete;

  // The reply body, or empty when the request was not answered with 200.
  std::string request(const std::string& body) {
    contract::http_request request(body, true);
    contract::http_response response;
    object_->Handle("/metrics", &request, &response, nullptr);
    return response.status == 200 ? response.body : std::string();
  }

 private:
  fs::path log_dir_;
  contract::full_host host_;
  contract::plugin_module module_;
  IStatsModule* object_ = nullptr;
};

std::size_t blocks_of(std::size_t bytes) { return (bytes + kBlockBytes - 1) / kBlockBytes; }

// Two key schedules and the given number of block encryptions, chained so that none is skipped.
void cipher_floor(std::size_t request_blocks, std::size_t reply_blocks) {
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  BF_KEY schedule;
  BF_LONG block[2] = {0, 0};
  for (const std::size_t blocks : {request_blocks, reply_blocks}) {
    BF_set_key(&schedule, static_cast<int>(kKey.size()), key);
    for (std::size_t i = 0; i < blocks; ++i) BF_encrypt(block, &schedule);
  }
  benchmark::DoNotOptimize(block);
}

void GetMetricsAgainstCipherFloor(benchmark::State& state) {
  loaded_plugin plugin;
  const std::string request_text = contract::encipher(kKey, kRequest);
  const std::string body = host::form_body(request_text);
  const std::string first_reply = plugin.request(body);
  if (first_reply.empty()) {
    state.SkipWithError("request failed");
    return;
  }
  const std::size_t request_blocks = blocks_of(kRequest.size());
  const std::size_t reply_blocks = blocks_of(contract::decipher(kKey, first_reply).size());

  double request_ns = 0;
  double floor_ns = 0;
  for (auto _ : state) {
    double start = thread_cpu_nanos();
    const std::string reply = plugin.request(body);
    request_ns += thread_cpu_nanos() - start;
    if (reply.empty()) state.SkipWithError("request failed");
    start = thread_cpu_nanos();
    cipher_floor(request_blocks, reply_blocks);
    floor_ns += thread_cpu_nanos() - start;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["request_us"] = request_ns / n / 1e3;
  state.counters["floor_us"] = floor_ns / n / 1e3;
  state.counters["ratio"] = request_ns / floor_ns;
  state.counters["blocks"] = static_cast<double>(request_blocks + reply_blocks);
}
BENCHMARK(GetMetricsAgainstCipherFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
