#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "frame/host/status.h"

namespace metrics::testing {
namespace {

std::string text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

std::string call_entry(std::string_view operation, const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return std::string(operation) + " " + text;
}

void call_log::add(std::string entry) {
  if (observer) observer(entry);
  if (!keep_entries) return;
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::string> call_log::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::size_t call_log::count(std::string_view entry) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

void call_log::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

IComponentManager* fake_plugin_host::GetComponentManager() {
  log_.add("GetComponentManager");
  if (next_answers.empty()) return manager;
  IComponentManager* answer = next_answers.front();
  next_answers.pop_front();
  return answer;
}

void fake_component_manager::offer(const std::string& name, const interface_id& iid,
                                   IDispatcher* plugin) {
  offer(name, plugin_offer{iid, plugin});
}

void fake_component_manager::offer(const std::string& name, const interface_id& iid,
                                   IGeneralSettings* plugin) {
  offer(name, plugin_offer{iid, plugin});
}

void fake_component_manager::offer(const std::string& name, const interface_id& iid,
                                   ILogSettings* plugin) {
  offer(name, plugin_offer{iid, plugin});
}

int fake_component_manager::GetPlugin(const char* name, interface_id* iid, void** out) {
  log_.add("GetPlugin " + std::string(name) + "@" + label_);
  const auto found = offers_.find(std::string_view(name));
  if (found == offers_.end()) return STATUS_NO_INTERFACE;
  const plugin_offer& offer = found->second;
  if (!same_iid(*iid, offer.iid)) {
    ++wrong_iids;
    return STATUS_NO_INTERFACE;
  }
  if (offer.throws) throw std::runtime_error("GetPlugin failed");
  if (offer.iface != nullptr) *out = offer.iface;
  return offer.status;
}

int fake_component_manager::ReleasePlugin(const char* name) {
  log_.add("ReleasePlugin " + std::string(name) + "@" + label_);
  return 0;
}

int fake_dispatcher::RegisterPlugin(IHttpPlugin* plugin) {
  log_.add(call_entry("RegisterPlugin", plugin));
  registered.push_back(plugin);
  if (throw_on_register) throw std::runtime_error("RegisterPlugin failed");
  return 0;
}

int fake_dispatcher::UnregisterPlugin(IHttpPlugin* plugin) {
  log_.add(call_entry("UnregisterPlugin", plugin));
  unregistered.push_back(plugin);
  if (throw_on_unregister) throw std::runtime_error("UnregisterPlugin failed");
  return 0;
}

int fake_general_settings::Subscribe(IGeneralSettingsEvents* events) {
  log_.add(call_entry("Subscribe", events));
  subscribed.push_back(events);
  if (throw_on_subscribe) throw std::runtime_error("Subscribe failed");
  return 0;
}

int fake_general_settings::Unsubscribe(IGeneralSettingsEvents* events) {
  log_.add(call_entry("Unsubscribe", events));
  unsubscribed.push_back(events);
  if (throw_on_unsubscribe) throw std::runtime_error("Unsubscribe failed");
  return 0;
}

GeneralSettings fake_general_settings::GetSettings() {
  log_.add("GetSettings");
  if (throw_on_get_settings) throw std::runtime_error("GetSettings failed");
  GeneralSettings settings{};
  settings.request_key = request_key ? request_key->c_str() : nullptr;
  settings.allow_access = allow_access;
  return settings;
}

int fake_log_settings::FillSettings(ilogger_settings* settings) {
  log_.add("FillSettings");
  if (fill) fill(*settings);
  return 0;
}

int fake_log_settings::Subscribe(ILogSettingsEvents* events) {
  log_.add(call_entry("Subscribe", events));
  subscribed.push_back(events);
  return 0;
}

int fake_log_settings::Unsubscribe(ILogSettingsEvents* events) {
  log_.add(call_entry("Unsubscribe", events));
  unsubscribed.push_back(events);
  return 0;
}

const char* fake_http_request::GetBody() {
  log_.add("GetBody");
  if (throw_on_get_body) throw std::runtime_error("GetBody failed");
  return body ? body->c_str() : nullptr;
}

bool fake_http_request::GetAccessFlag() {
  log_.add("GetAccessFlag");
  if (throw_on_get_access_flag) throw std::runtime_error("GetAccessFlag failed");
  return access_flag;
}

void fake_http_response::record(std::string entry) {
  calls.push_back(entry);
  log_.add(std::move(entry));
}

int fake_http_response::SetStatus(std::uint32_t status) {
  if (log_.records()) record("SetStatus " + std::to_string(status));
  statuses.push_back(status);
  return 0;
}

int fake_http_response::AddHeader(IHeader* header) {
  std::string name = text_or_null(header->GetName());
  std::string value = text_or_null(header->GetValue());
  if (log_.records()) record("AddHeader " + name + ": " + value);
  if (add_header_failures > 0) {
    --add_header_failures;
    throw std::runtime_error("AddHeader failed");
  }
  headers.emplace_back(std::move(name), std::move(value));
  return 0;
}

int fake_http_response::Write(const void* data, std::uint64_t size) {
  if (log_.records()) record("Write " + std::to_string(size));
  if (write_failures > 0) {
    --write_failures;
    throw std::runtime_error("Write failed");
  }
  if (size != 0) body.append(static_cast<const char*>(data), size);
  return 0;
}

}  // namespace metrics::testing
