// The module's only entry points. No exception leaves them: the host sees status codes.

#include <cstdint>
#include <string>

#include "frame/host/interface_id.h"
#include "frame/host/status.h"
#include "frame/object_registry.h"

#define METRICS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The high word decides which id is meant; its low word must then match that id's.
bool accepted(const interface_id* iid) {
  if (iid == nullptr) return false;
  for (const auto& known : {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C}) {
    if (iid->high == known.high) return iid->low == known.low;
  }
  return false;
}

}  // namespace

// The object for name, shared by every creation under that name; release it with
// VqDestroyObject. Past the id and out tests, out is null unless an object comes back.
METRICS_EXPORT std::int32_t VqCreateObject(const char* name, const interface_id* iid,
                                           void** out) noexcept {
  if (!accepted(iid)) return STATUS_NO_INTERFACE;
  if (out == nullptr) return STATUS_FAILED;
  *out = nullptr;
  if (name == nullptr) return STATUS_FAILED;
  try {
    auto* object = metrics::acquire_object(std::string(name));
    if (object == nullptr) return STATUS_FAILED;
    *out = static_cast<IVqBaseInterface*>(object);
    return STATUS_OK;
  } catch (...) {
    return STATUS_FAILED;
  }
}

// Matches one VqCreateObject; the last one deletes the object without stopping it first.
METRICS_EXPORT void VqDestroyObject(const char* name) noexcept {
  if (name == nullptr) return;
  try {
    metrics::release_object(std::string(name));
  } catch (...) {
  }
}

METRICS_EXPORT void* VqGetInterface() noexcept { return nullptr; }
