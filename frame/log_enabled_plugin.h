#pragma once

#include <spdlog/spdlog.h>

#include "frame/host/host_services.h"
#include "frame/host/status.h"
#include "frame/host_string.h"
#include "frame/log.h"
#include "frame/logger_settings.h"
#include "frame/plugin_handle.h"
#include "frame/setup_logger.h"

// The outermost layer of the plugin object: Init builds the process logger from the host's log
// settings before T's Init runs, level events follow the log-settings plugin, and UnInit shuts
// logging down after T's UnInit. No exception leaves a lifecycle operation. The logger, the
// registry and the thread pool are spdlog's and process-wide: while one object's logger stands,
// another object's Init fails, and either object's UnInit ends logging for both.
template <class T, const char* NAME>
class log_enabled_plugin : public T, public ILogSettingsEvents {
 public:
  log_enabled_plugin() : log_settings(vq::HostString("logSettingsPlugin")) {}
  ~log_enabled_plugin() override = default;

  int Init(IPluginHost* host) noexcept override {
    vq::HostString error;
    if (!log_settings.acquire(host, LOG_SETTINGS_IID, error)) {
      metrics::logging::error("couldn't access the log settings plugin: {}", error.c_str());
      return STATUS_FAILED;
    }
    logger_settings settings;
    log_settings->FillSettings(&settings);
    if (!setup_logger(NAME, &settings)) {
      metrics::logging::error("couldn't setup the logger object");
      return STATUS_FAILED;
    }
    log_settings->Subscribe(static_cast<ILogSettingsEvents*>(this));
    // A failure below is logged into the new file and then undone through UnInit.
    return T::Init(host);
  }

  void UnInit() noexcept override {
    T::UnInit();
    if (log_settings.held()) {
      log_settings->Unsubscribe(static_cast<ILogSettingsEvents*>(this));
      try {
        // Drops every logger and joins the worker once it has written out the queue.
        spdlog::shutdown();
      } catch (...) {
      }
    }
  }

  int Start() noexcept override { return T::Start(); }
  void Stop() noexcept override { T::Stop(); }

  // Every registered logger and the global level, then the same for the flush level.
  void OnLogLevelChanged(int level) override {
    spdlog::set_level(static_cast<spdlog::level::level_enum>(level));
    spdlog::flush_on(static_cast<spdlog::level::level_enum>(level));
  }

  metrics::plugin_handle<ILogSettings> log_settings;
};
