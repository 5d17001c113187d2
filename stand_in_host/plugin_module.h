#pragma once

#include <cstdint>
#include <string>

#include "frame/host/interface_id.h"
#include "frame/host/plugin_interfaces.h"

namespace host {

// The plugin's shared object, reached only through its exports: opened with dlopen when made,
// closed with dlclose when destroyed. Used from one thread.
class plugin_module {
 public:
  // Throws std::runtime_error with the loader's text when the object or an export is missing.
  explicit plugin_module(const std::string& path);
  ~plugin_module();
  plugin_module(const plugin_module&) = delete;
  plugin_module& operator=(const plugin_module&) = delete;

  // VqCreateObject for name with PLUGIN_IID_A, then the object's IStatsModule view through
  // QueryInterface. Throws std::runtime_error for a failed status or a missing object or view.
  IStatsModule& create(const std::string& name);
  void destroy(const std::string& name);

 private:
  using create_object_fn = std::int32_t (*)(const char*, const interface_id*, void**);
  using destroy_object_fn = void (*)(const char*);

  void* handle_;
  create_object_fn create_object_;
  destroy_object_fn destroy_object_;
};

}  // namespace host
