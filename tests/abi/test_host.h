#pragma once

// The test host's own objects: a component manager that hands out the three sibling plugins by
// name and id, and recording versions of those plugins and of one HTTP exchange.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_interfaces.h"

namespace contract {

class dispatcher : public IDispatcher {
 public:
  int RegisterPlugin(IHttpPlugin* plugin) override {
    registered.push_back(plugin);
    return 0;
  }
  int UnregisterPlugin(IHttpPlugin* plugin) override {
    if (refuse_unregister) throw std::runtime_error("UnregisterPlugin failed");
    unregistered.push_back(plugin);
    return 0;
  }
  std::vector<IHttpPlugin*> registered;
  std::vector<IHttpPlugin*> unregistered;
  bool refuse_unregister = false;  // UnregisterPlugin throws std::runtime_error
};

class general_settings : public IGeneralSettings {
 public:
  general_settings() { std::memset(&settings, 0, sizeof settings); }
  int Subscribe(IGeneralSettingsEvents* events) override {
    subscriber = events;
    return 0;
  }
  int Unsubscribe(IGeneralSettingsEvents* events) override {
    if (events == subscriber) subscriber = nullptr;
    return 0;
  }
  GeneralSettings GetSettings() override { return settings; }

  GeneralSettings settings;
  IGeneralSettingsEvents* subscriber = nullptr;
};

class log_settings : public ILogSettings {
 public:
  int FillSettings(ilogger_settings* settings) override {
    if (fill) fill(*settings);
    return 0;
  }
  int Subscribe(ILogSettingsEvents* events) override {
    subscriber = events;
    return 0;
  }
  int Unsubscribe(ILogSettingsEvents* events) override {
    if (events == subscriber) subscriber = nullptr;
    return 0;
  }
  std::function<void(ilogger_settings&)> fill;
  ILogSettingsEvents* subscriber = nullptr;
};

// Hands out a plugin when name and id match what it offers; 5 for an unknown name and
// 0x80070278 for a known name asked with another id.
class component_manager : public IComponentManager {
 public:
  void offer(const std::string& name, const interface_id& iid, void* plugin) {
    offers[name] = {iid, plugin};
  }
  int GetPlugin(const char* name, interface_id* iid, void** out) override {
    requested.emplace_back(name);
    auto found = offers.find(name);
    if (found == offers.end()) return 5;
    if (!(found->second.first == *iid)) return STATUS_NO_INTERFACE;
    *out = found->second.second;
    return 0;
  }
  int ReleasePlugin(const char* name) override {
    released.emplace_back(name);
    if (on_release) on_release(name);
    return 0;
  }

  std::map<std::string, std::pair<interface_id, void*>> offers;
  std::vector<std::string> requested;
  std::vector<std::string> released;
  std::function<void(const std::string&)> on_release;
};

class plugin_host : public IPluginHost {
 public:
  explicit plugin_host(IComponentManager* manager) : manager_(manager) {}
  IComponentManager* GetComponentManager() override { return manager_; }

 private:
  IComponentManager* manager_;
};

// A host with all three siblings on offer. The log goes to var/log/tolvane below the working
// directory unless a test changes the settings.
struct full_host {
  full_host() {
    manager.offer("dispatcherPlugin", DISPATCHER_IID, static_cast<IDispatcher*>(&dispatch));
    manager.offer("generalSettingsPlugin", GENERAL_SETTINGS_IID,
                  static_cast<IGeneralSettings*>(&general));
    manager.offer("logSettingsPlugin", LOG_SETTINGS_IID, static_cast<ILogSettings*>(&log));
  }
  dispatcher dispatch;
  general_settings general;
  log_settings log;
  component_manager manager;
  plugin_host host{&manager};
};

class http_request : public IHttpRequest {
 public:
  http_request(std::string body, bool access_flag)
      : body_(std::move(body)), access_flag_(access_flag) {}
  const char* GetBody() override { return body_.c_str(); }
  bool GetAccessFlag() override { return access_flag_; }

 private:
  std::string body_;
  bool access_flag_;
};

class http_response : public IHttpResponse {
 public:
  int SetStatus(std::uint32_t value) override {
    status = value;
    return 0;
  }
  int AddHeader(IHeader* header) override {
    headers.emplace_back(header->GetName(), header->GetValue());
    return 0;
  }
  int Write(const void* data, std::uint64_t size) override {
    body.append(static_cast<const char*>(data), size);
    ++writes;
    return 0;
  }
  std::uint32_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int writes = 0;
};

}  // namespace contract
