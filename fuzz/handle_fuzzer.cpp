// The whole request path of a started plugin object, from the raw body that the host hands to
// Handle to the reply: every body is answered once, with a "Content-Length" that matches, by 200
// and a reply that deciphers to a result list, or by 500 and an empty body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/host/host_services.h"
#include "frame/host/status.h"
#include "frame/plugin.h"
#include "fuzz/fuzz_key.h"
#include "fuzz/quiet_logger.h"
#include "fuzz/temporary_root.h"
#include "service/cipher.h"
#include "store/data.h"

namespace {

class quiet_dispatcher final : public IDispatcher {
 public:
  int RegisterPlugin(IHttpPlugin*) override { return 0; }
  int UnregisterPlugin(IHttpPlugin*) override { return 0; }
};

// Hands out the fixed key and admits only requests that carry the access flag.
class fixed_settings final : public IGeneralSettings {
 public:
  int Subscribe(IGeneralSettingsEvents*) override { return 0; }
  int Unsubscribe(IGeneralSettingsEvents*) override { return 0; }
  GeneralSettings GetSettings() override {
    GeneralSettings settings{};
    settings.request_key = metrics::fuzzing::request_key.c_str();
    return settings;
  }
};

class sibling_manager final : public IComponentManager {
 public:
  int GetPlugin(const char* name, interface_id*, void** out) override {
    if (std::strcmp(name, "dispatcherPlugin") == 0) {
      *out = static_cast<IDispatcher*>(&dispatcher);
    } else if (std::strcmp(name, "generalSettingsPlugin") == 0) {
      *out = static_cast<IGeneralSettings*>(&settings);
    } else {
      return STATUS_NO_INTERFACE;
    }
    return STATUS_OK;
  }
  int ReleasePlugin(const char*) override { return 0; }

  quiet_dispatcher dispatcher;
  fixed_settings settings;
};

class sibling_host final : public IPluginHost {
 public:
  IComponentManager* GetComponentManager() override { return &manager; }
  sibling_manager manager;
};

class body_request final : public IHttpRequest {
 public:
  explicit body_request(const char* body) : body_(body) {}
  const char* GetBody() override { return body_; }
  bool GetAccessFlag() override { return true; }

 private:
  const char* body_;
};

class recorded_response final : public IHttpResponse {
 public:
  int SetStatus(std::uint32_t status) override {
    statuses.push_back(status);
    return 0;
  }
  int AddHeader(IHeader* header) override {
    headers.emplace_back(header->GetName(), header->GetValue());
    return 0;
  }
  int Write(const void* data, std::uint64_t size) override {
    body.append(static_cast<const char*>(data), size);
    return 0;
  }

  std::vector<std::uint32_t> statuses;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One started plugin object for the whole run; its store lives in the temporary root.
struct started_plugin {
  started_plugin() {
    metrics::fuzzing::require_temporary_root();
    metrics::fuzzing::install_quiet_logger();
    if (plugin.Init(&host) != STATUS_OK || plugin.Start() != STATUS_OK) std::abort();
  }
  ~started_plugin() {
    plugin.Stop();
    plugin.UnInit();
  }

  sibling_host host;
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
  metrics::plugin& plugin = the_plugin().plugin;
  // The host hands the body over as a C string.
  const std::string body(reinterpret_cast<const char*>(data), size);
  plugin.Add(metrics::ids::conn_started, 1);
  body_request request(body.c_str());
  recorded_response response;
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
