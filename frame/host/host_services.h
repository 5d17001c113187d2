#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/host/events.h"
#include "frame/host/header.h"
#include "frame/host/ilogger_settings.h"
#include "frame/host/interface_id.h"
#include "frame/host/plugin_interfaces.h"

// The host's objects that the plugin calls. Only the operations the plugin uses are named; the
// UnusedN slots keep the positions of the host's other operations and are never called.

// The settings record of the general-settings plugin, returned by value on every call.
struct GeneralSettings {
  unsigned char unused_0[24];
  const char* request_key;  // request cipher key; owned by the settings plugin; may be null
  unsigned char unused_32[84];
  bool allow_access;  // admits requests that lack the request's access flag
  unsigned char unused_117[3];
};
static_assert(sizeof(GeneralSettings) == 120);
static_assert(offsetof(GeneralSettings, request_key) == 24);
static_assert(offsetof(GeneralSettings, allow_access) == 116);

class IComponentManager {
 public:
  // 0 and the interface stored through out; else non-zero and out left null.
  virtual int GetPlugin(const char* name, interface_id* iid, void** out) = 0;
  virtual int ReleasePlugin(const char* name) = 0;

 protected:
  ~IComponentManager() = default;
};

class IPluginHost {
 public:
  virtual void Unused0() {}  // keeps the slot; the plugin never calls it
  virtual IComponentManager* GetComponentManager() = 0;

 protected:
  ~IPluginHost() = default;
};

class IDispatcher {
 public:
  virtual void Unused0() {}  // keeps the slot; the plugin never calls it
  virtual void Unused1() {}  // keeps the slot; the plugin never calls it
  virtual void Unused2() {}  // keeps the slot; the plugin never calls it
  virtual void Unused3() {}  // keeps the slot; the plugin never calls it
  virtual void Unused4() {}  // keeps the slot; the plugin never calls it
  virtual int RegisterPlugin(IHttpPlugin* plugin) = 0;
  virtual int UnregisterPlugin(IHttpPlugin* plugin) = 0;

 protected:
  ~IDispatcher() = default;
};

class IGeneralSettings {
 public:
  virtual void Unused0() {}   // keeps the slot; the plugin never calls it
  virtual void Unused1() {}   // keeps the slot; the plugin never calls it
  virtual void Unused2() {}   // keeps the slot; the plugin never calls it
  virtual void Unused3() {}   // keeps the slot; the plugin never calls it
  virtual void Unused4() {}   // keeps the slot; the plugin never calls it
  virtual void Unused5() {}   // keeps the slot; the plugin never calls it
  virtual void Unused6() {}   // keeps the slot; the plugin never calls it
  virtual void Unused7() {}   // keeps the slot; the plugin never calls it
  virtual void Unused8() {}   // keeps the slot; the plugin never calls it
  virtual void Unused9() {}   // keeps the slot; the plugin never calls it
  virtual void Unused10() {}  // keeps the slot; the plugin never calls it
  virtual void Unused11() {}  // keeps the slot; the plugin never calls it
  virtual void Unused12() {}  // keeps the slot; the plugin never calls it
  virtual void Unused13() {}  // keeps the slot; the plugin never calls it
  virtual int Subscribe(IGeneralSettingsEvents* events) = 0;
  virtual int Unsubscribe(IGeneralSettingsEvents* events) = 0;
  virtual GeneralSettings GetSettings() = 0;

 protected:
  ~IGeneralSettings() = default;
};

class ILogSettings {
 public:
  virtual void Unused0() {}  // keeps the slot; the plugin never calls it
  virtual void Unused1() {}  // keeps the slot; the plugin never calls it
  virtual void Unused2() {}  // keeps the slot; the plugin never calls it
  virtual void Unused3() {}  // keeps the slot; the plugin never calls it
  virtual void Unused4() {}  // keeps the slot; the plugin never calls it
  // Overwrites the defaults through the setters during the call; keeps no pointer.
  virtual int FillSettings(ilogger_settings* settings) = 0;
  virtual void Unused5() {}  // keeps the slot; the plugin never calls it
  virtual int Subscribe(ILogSettingsEvents* events) = 0;
  virtual int Unsubscribe(ILogSettingsEvents* events) = 0;

 protected:
  ~ILogSettings() = default;
};

class IHttpRequest {
 public:
  virtual void Unused0() {}  // keeps the slot; the plugin never calls it
  virtual void Unused1() {}  // keeps the slot; the plugin never calls it
  virtual void Unused2() {}  // keeps the slot; the plugin never calls it
  virtual void Unused3() {}  // keeps the slot; the plugin never calls it
  virtual void Unused4() {}  // keeps the slot; the plugin never calls it
  virtual void Unused5() {}  // keeps the slot; the plugin never calls it
  // Zero-terminated body or null; valid until DoWork returns.
  virtual const char* GetBody() = 0;
  virtual void Unused6() {}  // keeps the slot; the plugin never calls it
  virtual bool GetAccessFlag() = 0;

 protected:
  ~IHttpRequest() = default;
};

class IHttpResponse {
 public:
  virtual void Unused0() {}  // keeps the slot; the plugin never calls it
  virtual void Unused1() {}  // keeps the slot; the plugin never calls it
  virtual void Unused2() {}  // keeps the slot; the plugin never calls it
  virtual int SetStatus(std::uint32_t status) = 0;
  virtual void Unused3() {}  // keeps the slot; the plugin never calls it
  virtual void Unused4() {}  // keeps the slot; the plugin never calls it
  // Name and value are copied during the call.
  virtual int AddHeader(IHeader* header) = 0;
  virtual void Unused5() {}  // keeps the slot; the plugin never calls it
  virtual int Write(const void* data, std::uint64_t size) = 0;

 protected:
  ~IHttpResponse() = default;
};
