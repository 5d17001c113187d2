#include "stand_in_host/component_manager.h"

#include <string_view>

#include "frame/host/status.h"

namespace host {

void component_manager::add(const std::string& name, const interface_id& iid, void* iface) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(name, entry{iid, iface});
}

int component_manager::GetPlugin(const char* name, interface_id* iid, void** out) {
  if (out == nullptr) {
    return STATUS_FAILED;
  }
  *out = nullptr;
  if (name == nullptr || iid == nullptr) {
    return STATUS_FAILED;
  }
  std::lock_guard lock(mutex_);
  auto it = entries_.find(std::string_view(name));
  if (it == entries_.end()) {
    return STATUS_FAILED;
  }
  if (!same_iid(*iid, it->second.iid)) {
    return STATUS_NO_INTERFACE;
  }
  ++it->second.held;
  *out = it->second.iface;
  return STATUS_OK;
}

int component_manager::ReleasePlugin(const char* name) {
  if (name == nullptr) {
    return STATUS_FAILED;
  }
  std::lock_guard lock(mutex_);
  auto it = entries_.find(std::string_view(name));
  if (it == entries_.end() || it->second.held == 0) {
    return STATUS_FAILED;
  }
  --it->second.held;
  return STATUS_OK;
}

}  // namespace host
