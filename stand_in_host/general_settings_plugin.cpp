#include "stand_in_host/general_settings_plugin.h"

#include <utility>

#include "frame/host/status.h"

namespace host {

general_settings_plugin::general_settings_plugin(std::string request_key, bool allow_access)
    : request_key_(std::move(request_key)), allow_access_(allow_access) {}

int general_settings_plugin::Subscribe(IGeneralSettingsEvents* events) {
  subscribers_.add(events);
  return STATUS_OK;
}

int general_settings_plugin::Unsubscribe(IGeneralSettingsEvents* events) {
  subscribers_.remove(events);
  return STATUS_OK;
}

GeneralSettings general_settings_plugin::GetSettings() {
  GeneralSettings settings{};
  settings.request_key = request_key_.c_str();
  settings.allow_access = allow_access_;
  return settings;
}

void general_settings_plugin::change_staging(bool staging) {
  subscribers_.raise(
      [staging](IGeneralSettingsEvents& events) { events.OnStagingChanged(staging); });
}

void general_settings_plugin::reset_config() {
  subscribers_.raise([](IGeneralSettingsEvents& events) { events.OnConfigReset(); });
}

}  // namespace host
