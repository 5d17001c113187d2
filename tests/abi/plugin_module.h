#pragma once

// The loaded plugin module and its three exports, found by name as a host finds them.

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host_interfaces.h"

namespace contract {

class plugin_module {
 public:
  using create_fn = std::int32_t (*)(const char* name, const interface_id* iid, void** out);
  using destroy_fn = void (*)(const char* name);
  using get_interface_fn = void* (*)(const char* name, const interface_id* iid, void** out);

  explicit plugin_module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    create = reinterpret_cast<create_fn>(symbol("VqCreateObject"));
    destroy = reinterpret_cast<destroy_fn>(symbol("VqDestroyObject"));
    get_interface = reinterpret_cast<get_interface_fn>(symbol("VqGetInterface"));
  }
  ~plugin_module() { unload(); }
  plugin_module(const plugin_module&) = delete;
  plugin_module& operator=(const plugin_module&) = delete;

  // dlclose; the module's static objects are destroyed here.
  void unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
  }

  // The object for name as its first interface, or null when creation did not give one.
  IStatsModule* object(const char* name, const interface_id& iid = PLUGIN_IID_A) {
    void* out = nullptr;
    if (create(name, &iid, &out) != STATUS_OK) return nullptr;
    return static_cast<IStatsModule*>(out);
  }

  create_fn create = nullptr;
  destroy_fn destroy = nullptr;
  get_interface_fn get_interface = nullptr;

 private:
  void* symbol(const char* name) {
    void* address = dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(std::string("dlsym: ") + name);
    return address;
  }

  void* handle_;
};

}  // namespace contract
