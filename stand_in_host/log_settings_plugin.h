#pragma once

#include <optional>
#include <string>

#include "frame/host/host_services.h"
#include "stand_in_host/subscriber_list.h"

namespace host {

// The logger values given on the command line; those not given keep the plugin's defaults.
struct log_options {
  std::optional<std::string> directory;
  std::optional<int> level;
  std::optional<int> max_size_mb;
  std::optional<int> max_files;
};

// The log-settings plugin: fills the plugin's logger values from the command line and passes
// level changes on to its subscribers. Thread-safe.
class log_settings_plugin final : public ILogSettings {
 public:
  explicit log_settings_plugin(log_options options);

  int FillSettings(ilogger_settings* settings) override;
  int Subscribe(ILogSettingsEvents* events) override;
  int Unsubscribe(ILogSettingsEvents* events) override;

  void change_level(int level);

 private:
  const log_options options_;
  subscriber_list<ILogSettingsEvents> subscribers_;
};

}  // namespace host
