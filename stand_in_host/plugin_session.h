#pragma once

#include <string>

#include "frame/host/host_services.h"
#include "stand_in_host/plugin_module.h"

namespace host {

// The plugin object from creation to release: created, Init and Start when made; Stop, UnInit
// and VqDestroyObject when shut down (at the latest when destroyed). Used from one thread.
class plugin_session {
 public:
  // Throws std::runtime_error naming the step that failed and its status; whatever had been
  // done is undone first.
  plugin_session(plugin_module& module, IPluginHost& host, std::string name);
  ~plugin_session();
  plugin_session(const plugin_session&) = delete;
  plugin_session& operator=(const plugin_session&) = delete;

  IStatsModule& stats() { return *stats_; }
  void shut_down();

 private:
  plugin_module& module_;
  std::string name_;
  IStatsModule* stats_;
};

}  // namespace host
