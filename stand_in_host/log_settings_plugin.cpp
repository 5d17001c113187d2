#include "stand_in_host/log_settings_plugin.h"

#include <utility>

#include "frame/host/status.h"

namespace host {

log_settings_plugin::log_settings_plugin(log_options options) : options_(std::move(options)) {}

int log_settings_plugin::FillSettings(ilogger_settings* settings) {
  if (settings == nullptr) {
    return STATUS_FAILED;
  }
  if (options_.directory) {
    settings->set_path(options_.directory->c_str());
  }
  if (options_.level) {
    settings->set_level(*options_.level);
  }
  if (options_.max_size_mb) {
    settings->set_max_size_mb(*options_.max_size_mb);
  }
  if (options_.max_files) {
    settings->set_max_files(*options_.max_files);
  }
  return STATUS_OK;
}

int log_settings_plugin::Subscribe(ILogSettingsEvents* events) {
  subscribers_.add(events);
  return STATUS_OK;
}

int log_settings_plugin::Unsubscribe(ILogSettingsEvents* events) {
  subscribers_.remove(events);
  return STATUS_OK;
}

void log_settings_plugin::change_level(int level) {
  subscribers_.raise([level](ILogSettingsEvents& events) { events.OnLogLevelChanged(level); });
}

}  // namespace host
