#pragma once

// The host's own copy of the interface tables, written from the published tables alone: the
// operations in their declared order, unused operations as placeholders that keep the slots,
// destructors only where the tables have them. The names match the plugin's so that type checks
// that go by name (the sanitizers' vptr check) see one type on both sides.

#include <cstddef>
#include <cstdint>

struct interface_id {
  std::uint64_t low;
  std::uint64_t high;
};
static_assert(sizeof(interface_id) == 16);

// From the text form: the high word is the first 16 hex digits, the low word the last 16.
inline constexpr interface_id PLUGIN_IID_A{0xbc90fca366551ab3, 0x514be292f7c5425f};
inline constexpr interface_id PLUGIN_IID_B{0x983304d0414e2323, 0xe952825d7c884176};
inline constexpr interface_id PLUGIN_IID_C{0x906a7f188baa80e1, 0x8da37f18753fcc92};
inline constexpr interface_id PLUGIN_IID_D{0xac9400703f32742e, 0xfe8d2472512a4096};
inline constexpr interface_id DISPATCHER_IID{0xb780f866d1235994, 0xd63f29cdb08b4673};
inline constexpr interface_id GENERAL_SETTINGS_IID{0x8ce03805ebbd66da, 0x043cb31099ae4610};
inline constexpr interface_id LOG_SETTINGS_IID{0x800f1615595b8dfd, 0x986ad02d12a04269};

inline bool operator==(const interface_id& a, const interface_id& b) {
  return a.high == b.high && a.low == b.low;
}

inline constexpr std::int32_t STATUS_OK = 0;
inline constexpr std::int32_t STATUS_FAILED = 1627;
inline constexpr std::int32_t STATUS_NO_INTERFACE = static_cast<std::int32_t>(0x80070278u);

class IPluginHost;
class IHttpRequest;
class IHttpResponse;

// The plugin object's one table.
class IVqBaseInterface {
 public:
  virtual void* QueryInterface(const interface_id* iid) = 0;

 protected:
  ~IVqBaseInterface() = default;
};

class IServPlugin : public IVqBaseInterface {
 public:
  virtual int Init(IPluginHost* host) = 0;
  virtual void UnInit() = 0;
  virtual int Start() = 0;
  virtual void Stop() = 0;
  virtual ~IServPlugin() = default;
};

class IHttpPlugin : public IServPlugin {
 public:
  virtual bool Handle(const char* path, IHttpRequest* request, IHttpResponse* response,
                      void* context) = 0;
  virtual bool HttpOpA() = 0;
  virtual bool HttpOpB() = 0;
  virtual void HttpOpC() = 0;
  virtual bool CanHandle(const char* path) = 0;
  virtual bool DoWork(const char* path, IHttpRequest* request, IHttpResponse* response,
                      void* context) = 0;
  virtual bool CheckAccess(const char* path, bool access_flag) = 0;
};

class IStatsModule : public IHttpPlugin {
 public:
  virtual void Add(std::uint32_t id, std::int64_t delta) = 0;
  virtual void Set(std::uint32_t id, std::int64_t value) = 0;
  virtual void SetString(std::uint32_t id, const char* text) = 0;
  virtual void AddString(std::uint32_t id, const char* text) = 0;
  virtual void RemoveString(std::uint32_t id, const char* text) = 0;
};

// Event tables of the plugin object's other parts.
class IGeneralSettingsEvents {
 public:
  virtual void OnSettingsEventA() = 0;
  virtual void OnSettingsEventB() = 0;
  virtual void OnStagingChanged(bool staging) = 0;
  virtual void OnSettingsEventC() = 0;
  virtual void OnSettingsEventD() = 0;
  virtual void OnSettingsEventE() = 0;
  virtual void OnConfigReset() = 0;

 protected:
  ~IGeneralSettingsEvents() = default;
};

class ILogSettingsEvents {
 public:
  virtual void OnLogLevelChanged(int level) = 0;

 protected:
  ~ILogSettingsEvents() = default;
};

class ilogger_settings {
 public:
  virtual ~ilogger_settings() = default;
  virtual int get_level() = 0;
  virtual void set_level(int level) = 0;
  virtual const char* get_path() = 0;
  virtual void set_path(const char* path) = 0;
  virtual const char* get_pattern() = 0;
  virtual void set_pattern(const char* pattern) = 0;
  virtual int get_max_size_mb() = 0;
  virtual void set_max_size_mb(int size_mb) = 0;
  virtual int get_max_files() = 0;
  virtual void set_max_files(int files) = 0;
};

class IHeader {
 public:
  virtual ~IHeader() = default;
  virtual const char* GetName() = 0;
  virtual const char* GetValue() = 0;
};

// The host's services, with the slots the plugin skips.
struct GeneralSettings {
  unsigned char unused_0[24];
  const char* request_key;
  unsigned char unused_32[84];
  bool allow_access;
  unsigned char unused_117[3];
};
static_assert(sizeof(GeneralSettings) == 120);
static_assert(offsetof(GeneralSettings, request_key) == 24);
static_assert(offsetof(GeneralSettings, allow_access) == 116);

class IComponentManager {
 public:
  virtual int GetPlugin(const char* name, interface_id* iid, void** out) = 0;
  virtual int ReleasePlugin(const char* name) = 0;

 protected:
  ~IComponentManager() = default;
};

class IPluginHost {
 public:
  virtual void Skipped0() {}
  virtual IComponentManager* GetComponentManager() = 0;

 protected:
  ~IPluginHost() = default;
};

class IDispatcher {
 public:
  virtual void Skipped0() {}
  virtual void Skipped1() {}
  virtual void Skipped2() {}
  virtual void Skipped3() {}
  virtual void Skipped4() {}
  virtual int RegisterPlugin(IHttpPlugin* plugin) = 0;
  virtual int UnregisterPlugin(IHttpPlugin* plugin) = 0;

 protected:
  ~IDispatcher() = default;
};

class IGeneralSettings {
 public:
  virtual void Skipped0() {}
  virtual void Skipped1() {}
  virtual void Skipped2() {}
  virtual void Skipped3() {}
  virtual void Skipped4() {}
  virtual void Skipped5() {}
  virtual void Skipped6() {}
  virtual void Skipped7() {}
  virtual void Skipped8() {}
  virtual void Skipped9() {}
  virtual void Skipped10() {}
  virtual void Skipped11() {}
  virtual void Skipped12() {}
  virtual void Skipped13() {}
  virtual int Subscribe(IGeneralSettingsEvents* events) = 0;
  virtual int Unsubscribe(IGeneralSettingsEvents* events) = 0;
  virtual GeneralSettings GetSettings() = 0;

 protected:
  ~IGeneralSettings() = default;
};

class ILogSettings {
 public:
  virtual void Skipped0() {}
  virtual void Skipped1() {}
  virtual void Skipped2() {}
  virtual void Skipped3() {}
  virtual void Skipped4() {}
  virtual int FillSettings(ilogger_settings* settings) = 0;
  virtual void Skipped5() {}
  virtual int Subscribe(ILogSettingsEvents* events) = 0;
  virtual int Unsubscribe(ILogSettingsEvents* events) = 0;

 protected:
  ~ILogSettings() = default;
};

class IHttpRequest {
 public:
  virtual void Skipped0() {}
  virtual void Skipped1() {}
  virtual void Skipped2() {}
  virtual void Skipped3() {}
  virtual void Skipped4() {}
  virtual void Skipped5() {}
  virtual const char* GetBody() = 0;
  virtual void Skipped6() {}
  virtual bool GetAccessFlag() = 0;

 protected:
  ~IHttpRequest() = default;
};

class IHttpResponse {
 public:
  virtual void Skipped0() {}
  virtual void Skipped1() {}
  virtual void Skipped2() {}
  virtual int SetStatus(std::uint32_t status) = 0;
  virtual void Skipped3() {}
  virtual void Skipped4() {}
  virtual int AddHeader(IHeader* header) = 0;
  virtual void Skipped5() {}
  virtual int Write(const void* data, std::uint64_t size) = 0;

 protected:
  ~IHttpResponse() = default;
};
