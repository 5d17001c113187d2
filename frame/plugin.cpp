#include "frame/plugin.h"

#include <string_view>
#include <utility>

#include "frame/host/status.h"
#include "frame/log.h"

namespace metrics {
namespace {

// Four dot-separated decimal numbers, none empty.
constexpr bool is_four_part_version(std::string_view text) {
  int dots = 0;
  bool digit_seen = false;
  for (char c : text) {
    if (c == '.') {
      if (!digit_seen) return false;
      ++dots;
      digit_seen = false;
    } else if (c >= '0' && c <= '9') {
      digit_seen = true;
    } else {
      return false;
    }
  }
  return dots == 3 && digit_seen;
}

constexpr const char* kVersion = METRICS_PLUGIN_VERSION;
static_assert(is_four_part_version(METRICS_PLUGIN_VERSION),
              "the plugin version is four dot-separated numbers");

}  // namespace

plugin::plugin()
    : started(false),
      dispatcher(vq::HostString("dispatcherPlugin")),
      general_settings(vq::HostString("generalSettingsPlugin")) {}

// The sibling plugins go back by name as the handles are destroyed; the host has stopped and
// uninitialised the object before, so nothing is unregistered or unsubscribed here.
plugin::~plugin() = default;

void* plugin::QueryInterface(const interface_id* iid) {
  if (accepted_iid(*iid, {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_D, PLUGIN_IID_C})) {
    return static_cast<IStatsModule*>(this);
  }
  return nullptr;
}

int plugin::Init(IPluginHost* host) {
  vq::HostString error;
  if (!dispatcher.acquire(host, DISPATCHER_IID, error)) {
    logging::error("couldn't access dispatcherPlugin: {}", error.c_str());
    return STATUS_NO_INTERFACE;
  }
  if (!general_settings.acquire(host, GENERAL_SETTINGS_IID, error)) {
    logging::error("couldn't access generalSettingsPlugin: {}", error.c_str());
    return STATUS_NO_INTERFACE;
  }
  // The new store reads the file before the old one writes it; a failed construction leaves the
  // old store in place.
  std::unique_ptr<storage> fresh = std::make_unique<storage>();
  std::swap(store, fresh);
  fresh.reset();
  general_settings->Subscribe(static_cast<IGeneralSettingsEvents*>(this));
  return STATUS_OK;
}

void plugin::UnInit() {
  // Through the table, so that the outer layers' guarded Stop runs.
  this->Stop();
  if (general_settings.held()) {
    general_settings->Unsubscribe(static_cast<IGeneralSettingsEvents*>(this));
  }
  std::unique_ptr<storage> old = std::move(store);
  old.reset();
}

int plugin::Start() {
  // The store goes first: an UnInit whose Stop failed leaves started set with the store gone.
  if (!store) {
    logging::error("{}(): Init() must be called before", "Start");
    return STATUS_FAILED;
  }
  if (started) return STATUS_OK;
  if (!dispatcher.held() || !general_settings.held()) {
    logging::error("cannot start without plugin dependencies");
    return STATUS_FAILED;
  }
  {
    std::lock_guard lock(store->record.mutex);
    store->record.version = kVersion;
  }
  dispatcher->RegisterPlugin(static_cast<IHttpPlugin*>(this));
  started = true;
  logging::trace("successfully started metrics plugin");
  return STATUS_OK;
}

void plugin::Stop() {
  if (!started) return;
  if (dispatcher.held()) dispatcher->UnregisterPlugin(static_cast<IHttpPlugin*>(this));
  started = false;
  logging::trace("stopped metrics plugin");
}

bool plugin::HttpOpA() { return false; }

bool plugin::HttpOpB() { return false; }

void plugin::HttpOpC() {}

}  // namespace metrics
