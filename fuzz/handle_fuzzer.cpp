// The whole request path of a started plugin object, from the raw body that the host hands to
// Handle to the reply: every body is answered once, with a "Content-Length" that matches, by 200
// and a reply that deciphers to a result list, or by 500 and an empty body.
// fuzz/request_mutator.cpp mutates most bodies in their deciphered request texts, so that they stay
// well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/host/status.h"
#include "frame/plugin.h"
#include "fuzz/fuzz_key.h"
#include "fuzz/quiet_logger.h"
#include "fuzz/temporary_root.h"
#include "service/cipher.h"
#include "store/data.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"

namespace {

// One started plugin object for the whole run; its store lives in the temporary root. Its siblings
// keep no log entries: a run makes millions of calls.
struct started_plugin {
  started_plugin() {
    metrics::fuzzing::require_temporary_root();
    metrics::fuzzing::install_quiet_logger();
    siblings.log.keep_entries = false;
    siblings.settings.request_key = metrics::fuzzing::request_key;
    if (plugin.Init(&siblings.host) != STATUS_OK || plugin.Start() != STATUS_OK) std::abort();
  }
  ~started_plugin() {
    plugin.Stop();
    plugin.UnInit();
  }

  metrics::testing::fake_siblings siblings;
  metrics::plugin plugin;
};

started_plugin& the_plugin() {
  static started_plugin started;
  return started;
}

bool is_result_list(const std::string& reply) {
  const auto document = nlohmann::json::parse(decrypt(metrics::fuzzing::request_key, reply));
  const auto& results = document.at("Mirvestan.Metrics");
  return document.size() == 1 && results.is_array() && !results.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  the_plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  started_plugin& started = the_plugin();
  metrics::plugin& plugin = started.plugin;
  plugin.Add(metrics::ids::conn_started, 1);
  // The host hands the body over as a C string.
  metrics::testing::fake_http_request request(
      started.siblings.log, std::string(reinterpret_cast<const char*>(data), size), true);
  metrics::testing::fake_http_response response(started.siblings.log);
  const bool handled = plugin.Handle("/metrics", &request, &response, nullptr);

  const bool one_reply = handled && response.statuses.size() == 1 && response.headers.size() == 1;
  if (!one_reply || response.headers[0].first != "Content-Length" ||
      response.headers[0].second != std::to_string(response.body.size())) {
    __builtin_trap();
  }
  const std::uint32_t status = response.statuses[0];
  if (status == 500 ? !response.body.empty() : status != 200 || !is_result_list(response.body)) {
    __builtin_trap();
  }
  return 0;
}
