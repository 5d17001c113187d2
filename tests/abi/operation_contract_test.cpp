// Every operation of every table the module implements, called through the host's own copy of
// the tables and checked by its own effect, so that two operations that trade places in the
// plugin's declarations cannot pass unnoticed. The level event has its test beside the log file's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fresh_host_process.h"
#include "host_interfaces.h"
#include "metrics_exchange.h"
#include "plugin_module.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;
using namespace contract;
using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr std::uint32_t kVersion = 0;
constexpr std::uint32_t kActiveFeatures = 1;
constexpr std::uint32_t kConnStarted = 9;
constexpr std::uint32_t kCachePath = 11;
constexpr std::uint32_t kProductTotal = 18;
const std::string kKey = "operation contract key";

const json& at(const json& document, const char* pointer) {
  return document.at(json::json_pointer(pointer));
}

// A created, initialised and started object on a full host, and its figures as a host reads
// them through Handle.
class started_object {
 public:
  started_object() {
    host.general.settings.request_key = kKey.c_str();
    object = module.object("metrics");
    if (object == nullptr) throw std::runtime_error("no object");
    if (object->Init(&host.host) != STATUS_OK) throw std::runtime_error("Init failed");
    if (object->Start() != STATUS_OK) throw std::runtime_error("Start failed");
  }
  ~started_object() {
    object->Stop();
    object->UnInit();
    module.destroy("metrics");
  }

  json document() {
    http_request request(get_metrics_body(kKey), true);
    http_response reply;
    if (!object->Handle("/metrics", &request, &reply, nullptr)) {
      throw std::runtime_error("declined");
    }
    return metrics_document(kKey, reply);
  }
  IGeneralSettingsEvents& events() { return *host.general.subscriber; }

  plugin_module module{METRICS_MODULE_PATH};
  full_host host;
  IStatsModule* object = nullptr;
};

TEST(OperationContract, LifecycleOperations) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  for (const auto& iid : {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C, PLUGIN_IID_D}) {
    EXPECT_EQ(static_cast<void*>(object), object->QueryInterface(&iid));
  }
  EXPECT_EQ(nullptr, object->QueryInterface(&GENERAL_SETTINGS_IID));
  full_host host;

  EXPECT_EQ(STATUS_OK, object->Init(&host.host));
  EXPECT_NE(nullptr, host.general.subscriber);
  EXPECT_NE(nullptr, host.log.subscriber);
  EXPECT_THAT(host.dispatch.registered, IsEmpty());

  EXPECT_EQ(STATUS_OK, object->Start());
  EXPECT_THAT(host.dispatch.registered, ElementsAre(static_cast<IHttpPlugin*>(object)));
  EXPECT_THAT(host.dispatch.unregistered, IsEmpty());

  object->Stop();
  EXPECT_THAT(host.dispatch.unregistered, ElementsAre(static_cast<IHttpPlugin*>(object)));
  EXPECT_NE(nullptr, host.general.subscriber);
  EXPECT_FALSE(fs::exists(host_root() / "var/metrics/metrics.json"));

  object->UnInit();
  EXPECT_EQ(nullptr, host.general.subscriber);
  EXPECT_EQ(nullptr, host.log.subscriber);
  EXPECT_TRUE(fs::exists(host_root() / "var/metrics/metrics.json"));
  EXPECT_THAT(host.manager.released, IsEmpty());

  // The destructor, reached by the last VqDestroyObject, gives the siblings back.
  module.destroy("metrics");
  EXPECT_THAT(host.manager.released,
              ElementsAre("logSettingsPlugin", "generalSettingsPlugin", "dispatcherPlugin"));
}

TEST(OperationContract, HttpOperations) {
  if (!in_fresh_host_process()) return;
  started_object started;
  IStatsModule& object = *started.object;
  GeneralSettings& settings = started.host.general.settings;

  EXPECT_TRUE(object.CanHandle("/metrics"));
  EXPECT_FALSE(object.CanHandle("/metrics/"));

  EXPECT_TRUE(object.CheckAccess("/metrics", true));
  EXPECT_FALSE(object.CheckAccess("/metrics", false));
  settings.allow_access = true;
  EXPECT_TRUE(object.CheckAccess("/metrics", false));
  settings.allow_access = false;

  EXPECT_FALSE(object.HttpOpA());
  EXPECT_FALSE(object.HttpOpB());
  object.HttpOpC();

  // Handle checks access; DoWork serves what it is given.
  http_request without_flag(get_metrics_body(kKey), false);
  http_response refused;
  EXPECT_TRUE(object.Handle("/metrics", &without_flag, &refused, nullptr));
  EXPECT_EQ(403u, refused.status);
  EXPECT_THAT(refused.headers, ElementsAre(Pair("Content-Length", "0")));

  http_response served;
  EXPECT_TRUE(object.DoWork("/metrics", &without_flag, &served, nullptr));
  EXPECT_THAT(served.headers,
              ElementsAre(Pair("Content-Length", std::to_string(served.body.size()))));
  EXPECT_EQ(0, at(metrics_document(kKey, served), "/reverse_proxy/downstream/conn_started"));

  http_response declined;
  EXPECT_FALSE(object.Handle("/other", &without_flag, &declined, nullptr));
  EXPECT_EQ(0u, declined.status);
}

TEST(OperationContract, ReportingOperations) {
  if (!in_fresh_host_process()) return;
  started_object started;
  IStatsModule& object = *started.object;
  const fs::path cache = host_root() / "cache";
  fs::create_directories(cache);
  { std::ofstream(cache / "object"); }
  fs::resize_file(cache / "object", 3u << 20);
  const json before = started.document();
  EXPECT_EQ(0, at(before, "/reverse_proxy/cache/used_mb"));

  object.Add(kConnStarted, 3);
  object.Set(kProductTotal, 7);
  object.SetString(kVersion, "9.8.7.6");
  object.SetString(kCachePath, cache.c_str());
  object.AddString(kActiveFeatures, "beta");
  object.AddString(kActiveFeatures, "gone");
  object.RemoveString(kActiveFeatures, "gone");

  const json after = started.document();
  EXPECT_EQ(3, at(after, "/reverse_proxy/downstream/conn_started"));
  EXPECT_EQ(7, at(after, "/update_plugin/locations/product/total"));
  EXPECT_EQ("9.8.7.6", at(after, "/version"));
  EXPECT_EQ(3, at(after, "/reverse_proxy/cache/used_mb"));
  EXPECT_EQ(json::array({"beta"}), at(after, "/active_features"));
}

// Each event on its own, read back before the next one.
TEST(OperationContract, SettingsEvents) {
  if (!in_fresh_host_process()) return;
  started_object started;
  IGeneralSettingsEvents& events = started.events();
  const auto features = [&] { return at(started.document(), "/active_features"); };
  const auto resets = [&] { return at(started.document(), "/general_settings/cfg_resets"); };

  events.OnStagingChanged(true);
  EXPECT_EQ(json::array({"staging"}), features());
  events.OnConfigReset();
  EXPECT_EQ(1, resets());
  events.OnStagingChanged(false);
  EXPECT_EQ(json::array(), features());

  const json before = started.document();
  events.OnSettingsEventA();
  events.OnSettingsEventB();
  events.OnSettingsEventC();
  events.OnSettingsEventD();
  events.OnSettingsEventE();
  const json after = started.document();
  EXPECT_EQ(at(before, "/active_features"), at(after, "/active_features"));
  EXPECT_EQ(at(before, "/general_settings/cfg_resets"), at(after, "/general_settings/cfg_resets"));
  EXPECT_EQ(at(before, "/version"), at(after, "/version"));
}

}  // namespace
