#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "frame/component_name.h"
#include "frame/exception_barrier.h"
#include "frame/log_enabled_plugin.h"
#include "frame/plugin.h"

namespace metrics {

// The object the host receives: the plugin inside its exception barrier and logging mix-in.
using plugin_object = log_enabled_plugin<ex_safe_serv_plugin<plugin>, COMPONENT_NAME>;

struct registry_entry {
  std::shared_ptr<plugin_object> object;  // the only owner
  std::uint32_t refcount;                 // creations not yet matched by a destruction
};

// One object per name (exact bytes). Takes no lock: the host does not call the exports
// concurrently. Lives from the first use until the module is unloaded, when it deletes every
// object still in it.
using object_registry = std::map<std::string, registry_entry>;

object_registry& objects();

// The object for key, made on first use, its count raised otherwise; null when there is no
// memory for the object. Construction and insertion failures throw, leaving the registry as it
// was.
plugin_object* acquire_object(const std::string& key);

// Lowers the count of key; the object is deleted when it reaches zero. Unknown keys are ignored.
void release_object(const std::string& key);

}  // namespace metrics
