#include "frame/object_registry.h"

#include <spdlog/details/registry.h>

#include <new>
#include <utility>

namespace metrics {
namespace {

object_registry make_registry() {
  // Objects still registered at unload save their stores, and may log, while the registry is
  // destroyed. Statics go in the reverse order of their construction, so spdlog's registry is
  // made first: it then outlives the objects, and the logging worker is joined only after them.
  spdlog::details::registry::instance();
  return {};
}

}  // namespace

object_registry& objects() {
  static object_registry registry = make_registry();
  return registry;
}

plugin_object* acquire_object(const std::string& key) {
  auto& registry = objects();
  if (auto found = registry.find(key); found != registry.end()) {
    ++found->second.refcount;
    return found->second.object.get();
  }
  // The non-throwing form: no memory is a null answer. A throwing constructor frees the memory,
  // a failed owner deletes the object, and a failed insertion releases the owner.
  auto* raw = new (std::nothrow) plugin_object;
  if (raw == nullptr) return nullptr;
  std::shared_ptr<plugin_object> object(raw);
  registry.emplace(key, registry_entry{std::move(object), 1});
  return raw;
}

void release_object(const std::string& key) {
  auto& registry = objects();
  auto found = registry.find(key);
  if (found == registry.end()) return;
  if (found->second.refcount > 0) --found->second.refcount;
  if (found->second.refcount == 0) registry.erase(found);
}

}  // namespace metrics
