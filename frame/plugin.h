#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame/host/events.h"
#include "frame/host/host_services.h"
#include "frame/host/plugin_interfaces.h"
#include "frame/plugin_handle.h"
#include "service/jsonrpc.h"
#include "store/storage.h"

namespace metrics {

// The plugin object: lifecycle, the "/metrics" service and the reporting entry of sibling
// plugins. Lifecycle calls must not overlap; Handle, the reporting operations and the settings
// events may run on any thread while the object is started (the store serialises what needs it).
class plugin : public IStatsModule, public IGeneralSettingsEvents {
 public:
  plugin();
  plugin(const plugin&) = delete;
  plugin& operator=(const plugin&) = delete;

  void* QueryInterface(const interface_id* iid) override;
  int Init(IPluginHost* host) override;
  void UnInit() override;
  int Start() override;
  void Stop() override;
  ~plugin() override;
  bool Handle(const char* path, IHttpRequest* request, IHttpResponse* response,
              void* context) override;
  bool HttpOpA() override;
  bool HttpOpB() override;
  void HttpOpC() override;
  bool CanHandle(const char* path) override;
  bool DoWork(const char* path, IHttpRequest* request, IHttpResponse* response,
              void* context) override;
  bool CheckAccess(const char* path, bool access_flag) override;
  void Add(std::uint32_t id, std::int64_t delta) override;
  void Set(std::uint32_t id, std::int64_t value) override;
  void SetString(std::uint32_t id, const char* text) override;
  void AddString(std::uint32_t id, const char* text) override;
  void RemoveString(std::uint32_t id, const char* text) override;
  void OnStagingChanged(bool staging) override;
  void OnConfigReset() override;

  // Whether a request can be served: the store and the settings plugin are in place.
  bool can_serve() const;
  // One request body in, the enciphered reply out; empty when the request failed.
  std::string run_policy_methods(const char* body);
  get_metrics_result get_metrics(const std::optional<get_metrics_params>& params);
  error_result not_implemented(const std::string& name);

  bool started;
  plugin_handle<IDispatcher> dispatcher;
  plugin_handle<IGeneralSettings> general_settings;
  std::unique_ptr<storage> store;
};

}  // namespace metrics
