#pragma once

// Recording fakes of every host object the plugin calls, for the tests, the fuzz targets and the
// benchmarks (the library metrics_host_fakes, without GTest). All fakes of one test write into one
// shared call_log, so a test can check the order of calls across objects:
//
//   call_log log;
//   fake_dispatcher dispatcher{log};
//   fake_component_manager manager{log, "m1"};
//   manager.offer("dispatcherPlugin", DISPATCHER_IID, &dispatcher);
//   fake_plugin_host host{log, &manager};
//   ... EXPECT_THAT(log.entries(), ElementsAre("GetComponentManager",
//                                              "GetPlugin dispatcherPlugin@m1", ...));
//
// Entries are "<operation>[ <argument>]"; pointer arguments appear as call_entry() renders them.
// Configure a fake before the calls begin. The log may be written from several threads; every
// other fake is called by one thread at a time, except that GetSettings may be called from many.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/host/host_services.h"

namespace metrics::testing {

// "<operation> <pointer>", the form of log entries with a pointer argument.
std::string call_entry(std::string_view operation, const void* pointer);

// The ordered record of host calls shared by the fakes. Thread-safe.
class call_log {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;
  std::size_t count(std::string_view entry) const;
  bool contains(std::string_view entry) const { return count(entry) != 0; }
  void clear();

  // Called on the calling thread with each entry as it is recorded, so that a test can look at
  // its surroundings at the moment of a host call. Set before the calls begin.
  std::function<void(const std::string&)> observer;
  // False keeps no entry (the observer still sees each one): for the benchmarks and fuzz targets,
  // whose loops call the host without end. Set before the calls begin.
  bool keep_entries = true;
  // Whether an entry goes anywhere: into the log, or to the observer.
  bool records() const { return keep_entries || observer != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The host: GetComponentManager answers from the queue of one-off answers first, else with
// manager. Logs "GetComponentManager".
class fake_plugin_host final : public IPluginHost {
 public:
  explicit fake_plugin_host(call_log& log, IComponentManager* manager = nullptr)
      : manager(manager), log_(log) {}
  IComponentManager* GetComponentManager() override;

  IComponentManager* manager;
  std::deque<IComponentManager*> next_answers;

 private:
  call_log& log_;
};

// What GetPlugin answers for one name.
struct plugin_offer {
  interface_id iid{};     // the id the caller must ask with
  void* iface = nullptr;  // stored through the out pointer unless null
  int status = 0;         // returned
  bool throws = false;    // GetPlugin throws std::runtime_error instead
};

// A component manager handing out plugins by name. Logs "GetPlugin <name>@<label>" and
// "ReleasePlugin <name>@<label>". An unknown name or a wrong id gets STATUS_NO_INTERFACE and
// nothing stored; a wrong id is also counted in wrong_iids.
class fake_component_manager final : public IComponentManager {
 public:
  explicit fake_component_manager(call_log& log, std::string label = "manager")
      : log_(log), label_(std::move(label)) {}

  void offer(const std::string& name, plugin_offer offer) { offers_[name] = offer; }
  void offer(const std::string& name, const interface_id& iid, IDispatcher* plugin);
  void offer(const std::string& name, const interface_id& iid, IGeneralSettings* plugin);
  void offer(const std::string& name, const interface_id& iid, ILogSettings* plugin);

  int GetPlugin(const char* name, interface_id* iid, void** out) override;
  int ReleasePlugin(const char* name) override;

  int wrong_iids = 0;

 private:
  call_log& log_;
  std::string label_;
  std::map<std::string, plugin_offer, std::less<>> offers_;
};

// Logs "RegisterPlugin <ptr>" and "UnregisterPlugin <ptr>", also when told to throw.
class fake_dispatcher final : public IDispatcher {
 public:
  explicit fake_dispatcher(call_log& log) : log_(log) {}
  int RegisterPlugin(IHttpPlugin* plugin) override;
  int UnregisterPlugin(IHttpPlugin* plugin) override;

  bool throw_on_register = false;
  bool throw_on_unregister = false;
  std::vector<IHttpPlugin*> registered;
  std::vector<IHttpPlugin*> unregistered;

 private:
  call_log& log_;
};

// Logs "Subscribe <ptr>", "Unsubscribe <ptr>" and "GetSettings", also when told to throw.
class fake_general_settings final : public IGeneralSettings {
 public:
  explicit fake_general_settings(call_log& log) : log_(log) {}
  int Subscribe(IGeneralSettingsEvents* events) override;
  int Unsubscribe(IGeneralSettingsEvents* events) override;
  GeneralSettings GetSettings() override;

  // The request key that GetSettings hands out; nullopt hands out a null key.
  std::optional<std::string> request_key;
  bool allow_access = false;
  bool throw_on_get_settings = false;
  bool throw_on_subscribe = false;
  bool throw_on_unsubscribe = false;
  std::vector<IGeneralSettingsEvents*> subscribed;
  std::vector<IGeneralSettingsEvents*> unsubscribed;

 private:
  call_log& log_;
};

// Logs "FillSettings", "Subscribe <ptr>" and "Unsubscribe <ptr>". FillSettings applies fill.
class fake_log_settings final : public ILogSettings {
 public:
  explicit fake_log_settings(call_log& log) : log_(log) {}
  int FillSettings(ilogger_settings* settings) override;
  int Subscribe(ILogSettingsEvents* events) override;
  int Unsubscribe(ILogSettingsEvents* events) override;

  std::function<void(ilogger_settings&)> fill;
  std::vector<ILogSettingsEvents*> subscribed;
  std::vector<ILogSettingsEvents*> unsubscribed;

 private:
  call_log& log_;
};

// One request. Logs "GetBody" and "GetAccessFlag", also when told to throw.
class fake_http_request final : public IHttpRequest {
 public:
  fake_http_request(call_log& log, std::optional<std::string> body, bool access_flag = false)
      : body(std::move(body)), access_flag(access_flag), log_(log) {}
  const char* GetBody() override;
  bool GetAccessFlag() override;

  std::optional<std::string> body;  // nullopt: GetBody answers null
  bool access_flag;
  bool throw_on_get_body = false;
  bool throw_on_get_access_flag = false;

 private:
  call_log& log_;
};

// One response. Logs "SetStatus <n>", "AddHeader <name>: <value>" and "Write <size>"; the same
// entries, in order, also go to calls (neither is made when the log records nothing, which keeps a
// benchmark's loop to the plugin's own cost), and the written bytes to body. The next
// add_header_failures AddHeader calls, and the next write_failures Write calls, are logged and
// then throw std::runtime_error ("AddHeader failed", "Write failed") without taking anything.
class fake_http_response final : public IHttpResponse {
 public:
  explicit fake_http_response(call_log& log) : log_(log) {}
  int SetStatus(std::uint32_t status) override;
  int AddHeader(IHeader* header) override;
  int Write(const void* data, std::uint64_t size) override;

  int add_header_failures = 0;
  int write_failures = 0;
  std::vector<std::string> calls;
  std::vector<std::uint32_t> statuses;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

 private:
  void record(std::string entry);
  call_log& log_;
};

}  // namespace metrics::testing
