#pragma once

#include "frame/host/host_services.h"
#include "frame/host/interface_id.h"
#include "frame/host_string.h"

namespace metrics {

// Holds one sibling plugin by the interface its component manager handed out, and gives it back
// by name to that same manager. Counts no references; used by one thread at a time.
template <typename Interface>
class plugin_handle {
 public:
  explicit plugin_handle(const vq::HostString& component_name) : name(component_name) {}
  ~plugin_handle() { reset(); }
  plugin_handle(const plugin_handle&) = delete;
  plugin_handle& operator=(const plugin_handle&) = delete;

  bool held() const { return iface != nullptr; }

  // Gives a held interface back. One handed out with a failure status came with no manager to
  // return it to, so it is only dropped. The manager goes also when nothing is held: a manager
  // that answered success without an interface must not get a later plugin's release.
  void reset() {
    if (iface != nullptr && manager != nullptr) manager->ReleasePlugin(name.c_str());
    iface = nullptr;
    manager = nullptr;
  }

  // Whether the handle holds the plugin afterwards; a failure leaves its reason in error.
  bool acquire(IPluginHost* host, const interface_id& iid, vq::HostString& error) {
    IComponentManager* const candidate = host != nullptr ? host->GetComponentManager() : nullptr;
    // What an earlier acquisition holds goes back before the new manager is asked anything.
    reset();
    if (candidate == nullptr) {
      error = "Null component manager";
      return held();
    }
    // The host takes the id by a non-const pointer.
    interface_id requested = iid;
    const int status =
        candidate->GetPlugin(name.c_str(), &requested, reinterpret_cast<void**>(&iface));
    if (status == 0) {
      manager = candidate;
    } else {
      error.Format("Error %d getting plugin \"%s\"", status, name.c_str());
    }
    // Only the interface decides: a plugin handed out with a failure status is still usable.
    return held();
  }

  Interface* get() const { return iface; }
  Interface* operator->() const { return iface; }

 private:
  Interface* iface = nullptr;
  IComponentManager* manager = nullptr;
  vq::HostString name;
};

}  // namespace metrics
