#pragma once

#include "frame/host/plugin_interfaces.h"
#include "frame/host/status.h"

// Logs the exception being handled as one error line that begins with "<op>(): ". Call it only
// from inside a catch (...) handler.
void log_exception(const char* op);

// Keeps the exceptions of T's lifecycle operations inside the plugin: each is logged and Init
// and Start report it as a failure. A failed Init is undone at once through the outermost
// UnInit. Adds no state; the lifecycle operations must not overlap, as for T.
template <class T>
class ex_safe_serv_plugin : public T {
 public:
  ex_safe_serv_plugin() = default;
  ~ex_safe_serv_plugin() override = default;

  int Init(IPluginHost* host) override {
    int status;
    try {
      status = T::Init(host);
    } catch (...) {
      log_exception("Init");
      status = STATUS_FAILED;
    }
    if (status != STATUS_OK) {
      // Virtual on purpose: the outermost layer also takes its own set-up down.
      this->UnInit();
    }
    return status;
  }

  void UnInit() override {
    try {
      T::UnInit();
    } catch (...) {
      log_exception("UnInit");
    }
  }

  int Start() override {
    try {
      return T::Start();
    } catch (...) {
      log_exception("Start");
      return STATUS_FAILED;
    }
  }

  void Stop() override {
    try {
      T::Stop();
    } catch (...) {
      log_exception("Stop");
    }
  }
};
