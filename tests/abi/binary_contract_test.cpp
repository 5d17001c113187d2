// The plugin module as a host sees it: loaded with dlopen, reached through its three exports and
// the host's own copy of the interface tables, nothing of the plugin's sources included.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "elf_symbols.h"
#include "fresh_host_process.h"
#include "host_interfaces.h"
#include "plugin_module.h"
#include "request_cipher.h"
#include "test_host.h"
#include "tests/support/thread_count.h"

namespace {

namespace fs = std::filesystem;
using namespace contract;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

constexpr std::uint32_t kConnStarted = 9;
constexpr std::uint32_t kCacheHits = 13;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

fs::path log_file() { return host_root() / "var/log/tolvane/metrics.log"; }
fs::path metrics_file() { return host_root() / "var/metrics/metrics.json"; }

std::int64_t conn_started(const nlohmann::json& document) {
  return document.at("reverse_proxy").at("downstream").at("conn_started").get<std::int64_t>();
}
std::int64_t cache_hits(const nlohmann::json& document) {
  return document.at("reverse_proxy").at("cache").at("hits").get<std::int64_t>();
}

TEST(DynamicSymbols, ExactlyTheThreeExports) {
  EXPECT_THAT(defined_dynamic_symbols(METRICS_MODULE_PATH),
              ElementsAre("VqCreateObject", "VqDestroyObject", "VqGetInterface"));
}

// Guards this host's own cipher: the published vectors with the bytes of each half reversed.
TEST(HostCipher, MatchesPublishedVectorsWithLittleEndianHalves) {
  EXPECT_EQ("RZf5TnjdmGE=", encipher(std::string(8, '\0'), std::string(8, '\0')));
  EXPECT_EQ("gMP5YZawgSI=", encipher("\x01\x23\x45\x67\x89\xab\xcd\xef", std::string(8, '\x11')));
  EXPECT_EQ("GetMetrics", decipher("k", encipher("k", "GetMetrics")));
}

TEST(BinaryContract, AcceptedIdsShareOneObjectPerName) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  void* a = nullptr;
  void* c = nullptr;
  void* b = nullptr;
  ASSERT_EQ(STATUS_OK, module.create("metrics", &PLUGIN_IID_A, &a));
  ASSERT_EQ(STATUS_OK, module.create("metrics", &PLUGIN_IID_C, &c));
  ASSERT_EQ(STATUS_OK, module.create("metrics", &PLUGIN_IID_B, &b));
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, b);

  // One address serves the whole chain.
  auto* object = static_cast<IStatsModule*>(a);
  for (const auto& iid : {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C, PLUGIN_IID_D}) {
    EXPECT_EQ(a, object->QueryInterface(&iid));
  }
  EXPECT_EQ(nullptr, object->QueryInterface(&DISPATCHER_IID));

  // Names are exact bytes.
  void* other = nullptr;
  ASSERT_EQ(STATUS_OK, module.create("Metrics", &PLUGIN_IID_A, &other));
  EXPECT_NE(a, other);
  module.destroy("Metrics");

  // The object lives until the last of the three creations is matched; its destruction gives
  // the siblings back.
  full_host host;
  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  module.destroy("metrics");
  module.destroy("metrics");
  EXPECT_THAT(host.manager.released, IsEmpty());
  module.destroy("metrics");
  EXPECT_THAT(host.manager.released,
              ElementsAre("logSettingsPlugin", "generalSettingsPlugin", "dispatcherPlugin"));
  module.destroy("metrics");
  module.destroy("never created");
  EXPECT_EQ(3u, host.manager.released.size());
}

TEST(BinaryContract, RefusedIdsAndMissingArguments) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  const struct {
    const char* name;
    interface_id iid;
  } refused[] = {
      {"D", PLUGIN_IID_D},
      {"dispatcher", DISPATCHER_IID},
      {"zero", interface_id{0, 0}},
      {"A with its words swapped", interface_id{PLUGIN_IID_A.high, PLUGIN_IID_A.low}},
      {"high word of A, low word of B", interface_id{PLUGIN_IID_B.low, PLUGIN_IID_A.high}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    void* out = &module;
    EXPECT_EQ(STATUS_NO_INTERFACE, module.create("metrics", &c.iid, &out));
    EXPECT_EQ(static_cast<void*>(&module), out);
    EXPECT_EQ(STATUS_NO_INTERFACE, module.create("metrics", &c.iid, nullptr));
  }
  EXPECT_EQ(STATUS_FAILED, module.create("metrics", &PLUGIN_IID_A, nullptr));
  void* out = &module;
  EXPECT_EQ(STATUS_FAILED, module.create(nullptr, &PLUGIN_IID_A, &out));
  EXPECT_EQ(nullptr, out);
  module.destroy(nullptr);
  EXPECT_EQ(nullptr, module.get_interface(nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, module.get_interface("metrics", &PLUGIN_IID_A, &out));
}

TEST(BinaryContract, LifecycleStatusesAndTheDefaultLogFile) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  full_host without_dispatcher;
  without_dispatcher.manager.offers.erase("dispatcherPlugin");
  full_host host;

  EXPECT_EQ(STATUS_FAILED, object->Start());
  EXPECT_EQ(STATUS_FAILED, object->Init(nullptr));

  // The plugin's own failure is written to the new log file, then logging is taken down.
  EXPECT_EQ(STATUS_NO_INTERFACE, object->Init(&without_dispatcher.host));
  EXPECT_EQ(nullptr, without_dispatcher.log.subscriber);

  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  EXPECT_NE(nullptr, host.log.subscriber);
  EXPECT_NE(nullptr, host.general.subscriber);
  EXPECT_EQ(STATUS_OK, object->Start());
  EXPECT_THAT(host.dispatch.registered, ElementsAre(static_cast<IHttpPlugin*>(object)));
  object->Stop();
  EXPECT_THAT(host.dispatch.unregistered, ElementsAre(static_cast<IHttpPlugin*>(object)));
  object->UnInit();
  EXPECT_EQ(nullptr, host.log.subscriber);
  EXPECT_EQ(nullptr, host.general.subscriber);
  EXPECT_EQ(STATUS_FAILED, object->Start());  // no logger any more: written nowhere
  module.destroy("metrics");

  const auto lines = read_lines(log_file());
  ASSERT_FALSE(lines.empty()) << log_file();
  const std::regex default_pattern(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} metrics \[P:)" +
                                   std::to_string(getpid()) +
                                   R"(\]\[T:\d+\] \[error\] couldn't access dispatcherPlugin: )"
                                   R"(Error 5 getting plugin "dispatcherPlugin")");
  EXPECT_TRUE(std::regex_match(lines[0], default_pattern)) << lines[0];
  for (const auto& line : lines) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("Init() must be called before"))) << line;
  }
}

TEST(BinaryContract, LevelEventsReachTheFileLogger) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  full_host host;
  host.log.fill = [](ilogger_settings& settings) {
    settings.set_pattern("[%l] %v");
    settings.set_level(3);
  };
  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  ASSERT_NE(nullptr, host.log.subscriber);

  host.log.subscriber->OnLogLevelChanged(0);
  EXPECT_EQ(STATUS_OK, object->Start());
  object->Stop();
  host.log.subscriber->OnLogLevelChanged(6);
  EXPECT_EQ(STATUS_OK, object->Start());
  object->Stop();
  object->UnInit();
  module.destroy("metrics");

  std::vector<std::string> lifecycle;
  for (const auto& line : read_lines(log_file())) {
    if (line.find("metrics plugin") != std::string::npos) lifecycle.push_back(line);
  }
  EXPECT_THAT(lifecycle, ElementsAre("[trace] successfully started metrics plugin",
                                     "[trace] stopped metrics plugin"));
}

TEST(BinaryContract, GetMetricsThroughHandle) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  full_host host;
  const std::string key = "contract key";
  host.general.settings.request_key = key.c_str();
  host.general.settings.allow_access = false;
  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  ASSERT_EQ(STATUS_OK, object->Start());
  object->Add(kConnStarted, 3);

  const std::string request =
      R"({"type": "zimro", "data": {"Mirvestan.Metrics": [{"@name": "GetMetrics"}]}})";
  http_request allowed("json=" + encipher(key, request), true);
  http_response reply;
  EXPECT_TRUE(object->Handle("/metrics", &allowed, &reply, nullptr));
  EXPECT_EQ(200u, reply.status);
  EXPECT_THAT(reply.headers,
              ElementsAre(Pair("Content-Length", std::to_string(reply.body.size()))));
  EXPECT_EQ(1, reply.writes);
  const auto document = nlohmann::json::parse(decipher(key, reply.body));
  const auto& result = document.at("Mirvestan.Metrics").at(0);
  EXPECT_EQ("GetMetrics", result.at("@name"));
  EXPECT_EQ(0, result.at("error"));
  EXPECT_EQ(3, conn_started(result.at("output")));

  http_request refused("json=" + encipher(key, request), false);
  http_response denial;
  EXPECT_TRUE(object->Handle("/metrics", &refused, &denial, nullptr));
  EXPECT_EQ(403u, denial.status);
  EXPECT_THAT(denial.headers, ElementsAre(Pair("Content-Length", "0")));
  EXPECT_EQ("", denial.body);

  http_response untouched;
  EXPECT_FALSE(object->Handle("/metrics/", &allowed, &untouched, nullptr));
  EXPECT_EQ(0u, untouched.status);

  object->Stop();
  object->UnInit();
  module.destroy("metrics");
}

TEST(BinaryContract, UnInitSavesTheStoreAndTheNextInitReadsIt) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  full_host host;

  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  object->Add(kConnStarted, 2);
  object->UnInit();
  const std::string saved = read_file(metrics_file());
  ASSERT_GE(saved.size(), 2u) << metrics_file();
  EXPECT_EQ("}\n", saved.substr(saved.size() - 2));
  EXPECT_EQ(2, conn_started(nlohmann::json::parse(saved)));

  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  object->Add(kConnStarted, 1);
  object->UnInit();
  EXPECT_EQ(3, conn_started(nlohmann::json::parse(read_file(metrics_file()))));
  module.destroy("metrics");
}

// Two objects with stores of their own, neither stopped nor uninitialised, when the module goes.
TEST(BinaryContract, UnloadDestroysEveryRegisteredObjectOnce) {
  if (!in_fresh_host_process()) return;
  auto module = std::make_unique<plugin_module>(METRICS_MODULE_PATH);
  IStatsModule* alpha = module->object("alpha");
  IStatsModule* beta = module->object("beta");
  ASSERT_NE(nullptr, alpha);
  ASSERT_NE(nullptr, beta);
  ASSERT_NE(alpha, beta);

  full_host host;
  ASSERT_EQ(STATUS_OK, alpha->Init(&host.host));
  // The logger of the process is alpha's: beta can only have one once beta's UnInit ended it.
  EXPECT_EQ(STATUS_FAILED, beta->Init(&host.host));
  beta->UnInit();
  ASSERT_EQ(STATUS_OK, beta->Init(&host.host));
  alpha->Add(kConnStarted, 5);
  beta->Add(kCacheHits, 7);
  const std::size_t threads_with_logger = metrics::testing::running_threads();

  // Each object saves its store before it gives the general-settings plugin back; the order in
  // which the two objects go is the registry's.
  std::vector<std::pair<std::int64_t, std::int64_t>> saved_at_release;
  host.manager.released.clear();
  host.manager.on_release = [&](const std::string& name) {
    if (name != "generalSettingsPlugin") return;
    const auto saved = nlohmann::json::parse(read_file(metrics_file()));
    saved_at_release.emplace_back(conn_started(saved), cache_hits(saved));
  };
  module->unload();

  EXPECT_THAT(host.manager.released,
              ElementsAre("logSettingsPlugin", "generalSettingsPlugin", "dispatcherPlugin",
                          "logSettingsPlugin", "generalSettingsPlugin", "dispatcherPlugin"));
  EXPECT_THAT(saved_at_release, UnorderedElementsAre(Pair(5, 0), Pair(0, 7)));
  // The logging worker of the standing logger was joined with the module.
  EXPECT_EQ(threads_with_logger - 1,
            metrics::testing::running_threads_settled_at(threads_with_logger - 1));
  EXPECT_THAT(read_lines(log_file()), Contains(HasSubstr("couldn't setup the logger object")));
}

// A store that cannot be saved at unload still has its line written: logging outlives the
// objects, and its worker writes out the queue before it is joined.
TEST(BinaryContract, SaveFailureAtUnloadReachesTheLogFile) {
  if (!in_fresh_host_process()) return;
  auto module = std::make_unique<plugin_module>(METRICS_MODULE_PATH);
  IStatsModule* object = module->object("metrics");
  ASSERT_NE(nullptr, object);
  full_host host;
  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  // The save goes through a temporary file in var/metrics; a regular file there fails it.
  fs::remove_all(host_root() / "var/metrics");
  std::ofstream(host_root() / "var/metrics").close();
  module->unload();
  EXPECT_THAT(read_lines(log_file()), Contains(HasSubstr("~storage(): ")));
  EXPECT_FALSE(fs::exists(metrics_file()));
}

}  // namespace
