#include "tests/lifecycle/loaded_module.h"

#include <dlfcn.h>

#include <stdexcept>

#include "frame/host/status.h"

namespace metrics::testing {
namespace {

void* symbol(void* handle, const char* name) {
  void* address = dlsym(handle, name);
  if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
  return address;
}

}  // namespace

loaded_module::loaded_module(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) throw std::runtime_error(dlerror());
  try {
    create_ = reinterpret_cast<create_function>(symbol(handle_, "VqCreateObject"));
    destroy_ = reinterpret_cast<destroy_function>(symbol(handle_, "VqDestroyObject"));
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

loaded_module::~loaded_module() { dlclose(handle_); }

IStatsModule* loaded_module::create(const char* name) {
  void* object = nullptr;
  if (create_(name, &PLUGIN_IID_A, &object) != STATUS_OK) return nullptr;
  // The object's own address serves every interface of its chain.
  return static_cast<IStatsModule*>(object);
}

void loaded_module::destroy(const char* name) { destroy_(name); }

}  // namespace metrics::testing
