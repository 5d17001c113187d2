#pragma once

#include <string>

#include "frame/host/host_services.h"
#include "stand_in_host/subscriber_list.h"

namespace host {

// The general-settings plugin: the request key and the access setting, fixed at start, and the
// staging and configuration-reset events. Thread-safe.
class general_settings_plugin final : public IGeneralSettings {
 public:
  general_settings_plugin(std::string request_key, bool allow_access);

  int Subscribe(IGeneralSettingsEvents* events) override;
  int Unsubscribe(IGeneralSettingsEvents* events) override;
  GeneralSettings GetSettings() override;

  void change_staging(bool staging);
  void reset_config();

 private:
  const std::string request_key_;
  const bool allow_access_;
  subscriber_list<IGeneralSettingsEvents> subscribers_;
};

}  // namespace host
