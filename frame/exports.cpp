#include "frame/exports.h"

#include <string>

#include "frame/host/status.h"
#include "frame/object_registry.h"

namespace {

bool accepted(const interface_id* iid) {
  return iid != nullptr && accepted_iid(*iid, {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C});
}

}  // namespace

std::int32_t VqCreateObject(const char* name, const interface_id* iid, void** out) noexcept {
  if (!accepted(iid)) return STATUS_NO_INTERFACE;
  if (out == nullptr) return STATUS_FAILED;
  *out = nullptr;
  if (name == nullptr) return STATUS_FAILED;
  try {
    auto* object = metrics::acquire_object(std::string(name));
    // No memory for the object is a failure, not a success with nothing in it.
    if (object == nullptr) return STATUS_FAILED;
    *out = static_cast<IVqBaseInterface*>(object);
    return STATUS_OK;
  } catch (...) {
    return STATUS_FAILED;
  }
}

void VqDestroyObject(const char* name) noexcept {
  if (name == nullptr) return;
  try {
    metrics::release_object(std::string(name));
  } catch (...) {
  }
}

void* VqGetInterface() noexcept { return nullptr; }
