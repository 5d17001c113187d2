#pragma once

#include <string>

#include "frame/host/plugin_interfaces.h"

namespace metrics::testing {

// The plugin module as a host loads it: dlopen'ed from its file and reached only through its
// exported functions. Unloading it destroys what is still registered. One thread at a time.
class loaded_module {
 public:
  explicit loaded_module(const std::string& path);  // throws std::runtime_error with dlerror()
  ~loaded_module();
  loaded_module(const loaded_module&) = delete;
  loaded_module& operator=(const loaded_module&) = delete;

  // VqCreateObject with an accepted id; null when the module refuses or hands out nothing.
  IStatsModule* create(const char* name);
  void destroy(const char* name);

 private:
  using create_function = int (*)(const char*, const interface_id*, void**);
  using destroy_function = void (*)(const char*);

  void* handle_;
  create_function create_;
  destroy_function destroy_;
};

}  // namespace metrics::testing
