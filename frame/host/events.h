#pragma once

// Events of the general-settings plugin. The plugin reacts to staging and configuration resets
// only; the other slots keep their places in the table and do nothing.
class IGeneralSettingsEvents {
 public:
  virtual void OnSettingsEventA() {}  // keeps the slot; the plugin ignores it
  virtual void OnSettingsEventB() {}  // keeps the slot; the plugin ignores it
  virtual void OnStagingChanged(bool staging) = 0;
  virtual void OnSettingsEventC() {}  // keeps the slot; the plugin ignores it
  virtual void OnSettingsEventD() {}  // keeps the slot; the plugin ignores it
  virtual void OnSettingsEventE() {}  // keeps the slot; the plugin ignores it
  virtual void OnConfigReset() = 0;

 protected:
  ~IGeneralSettingsEvents() = default;
};

// Level events of the log-settings plugin.
class ILogSettingsEvents {
 public:
  virtual void OnLogLevelChanged(int level) = 0;

 protected:
  ~ILogSettingsEvents() = default;
};
