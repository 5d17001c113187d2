#include "stand_in_host/plugin_module.h"

#include <dlfcn.h>

#include <stdexcept>

#include "frame/host/status.h"

namespace host {

namespace {

std::string loader_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

plugin_module::plugin_module(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    throw std::runtime_error("couldn't load the plugin: " + loader_error());
  }
  create_object_ = reinterpret_cast<create_object_fn>(dlsym(handle_, "VqCreateObject"));
  destroy_object_ = reinterpret_cast<destroy_object_fn>(dlsym(handle_, "VqDestroyObject"));
  if (create_object_ == nullptr || destroy_object_ == nullptr) {
    const std::string error = loader_error();
    dlclose(handle_);
    throw std::runtime_error("the plugin lacks its exports: " + error);
  }
}

plugin_module::~plugin_module() { dlclose(handle_); }

IStatsModule& plugin_module::create(const std::string& name) {
  void* object = nullptr;
  const std::int32_t status = create_object_(name.c_str(), &PLUGIN_IID_A, &object);
  if (status != STATUS_OK) {
    throw std::runtime_error("VqCreateObject failed with status " + std::to_string(status));
  }
  if (object == nullptr) {
    throw std::runtime_error("VqCreateObject gave no object");
  }
  // Every plugin id answers the one address that serves the whole interface chain.
  void* stats = static_cast<IVqBaseInterface*>(object)->QueryInterface(&PLUGIN_IID_D);
  if (stats == nullptr) {
    destroy(name);
    throw std::runtime_error("the plugin object has no IStatsModule view");
  }
  return *static_cast<IStatsModule*>(stats);
}

void plugin_module::destroy(const std::string& name) { destroy_object_(name.c_str()); }

}  // namespace host
