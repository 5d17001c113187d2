#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "frame/host/host_services.h"

namespace host {

// Hands out the host's sibling plugins by name, each only for its own interface id, and counts
// what is held until it is given back by name. Thread-safe.
class component_manager final : public IComponentManager {
 public:
  // iface is the address of the sibling as the interface that iid names.
  void add(const std::string& name, const interface_id& iid, void* iface);

  int GetPlugin(const char* name, interface_id* iid, void** out) override;
  int ReleasePlugin(const char* name) override;

 private:
  struct entry {
    interface_id iid;
    void* iface;
    int held = 0;
  };

  std::mutex mutex_;
  std::map<std::string, entry, std::less<>> entries_;
};

// The host object given to the plugin's Init: the way to the component manager.
class plugin_host final : public IPluginHost {
 public:
  explicit plugin_host(IComponentManager& manager) : manager_(manager) {}
  IComponentManager* GetComponentManager() override { return &manager_; }

 private:
  IComponentManager& manager_;
};

}  // namespace host
