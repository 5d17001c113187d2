#include <gtest/gtest.h>

#include <string>

#include "frame/host/status.h"
#include "frame/plugin.h"
#include "store/data.h"
#include "tests/support/fake_siblings.h"
#include "tests/support/installed_store.h"
#include "tests/support/log_capture.h"

namespace {

using metrics::testing::fake_siblings;
using metrics::testing::installed_store;
using metrics::testing::log_capture;

TEST(PluginQueryInterface, AnswersTheFourPluginIdsWithTheObjectsAddress) {
  metrics::plugin plugin;
  for (const interface_id& iid : {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C, PLUGIN_IID_D}) {
    EXPECT_EQ(static_cast<void*>(&plugin), plugin.QueryInterface(&iid));
  }
}

TEST(PluginQueryInterface, RefusesEveryOtherId) {
  struct refused_case {
    const char* name;
    interface_id iid;
  };
  const refused_case cases[] = {
      {"dispatcher", DISPATCHER_IID},
      {"general settings", GENERAL_SETTINGS_IID},
      {"log settings", LOG_SETTINGS_IID},
      {"all zero", interface_id{0, 0}},
      {"A with its words swapped", interface_id{PLUGIN_IID_A.high, PLUGIN_IID_A.low}},
      {"high word of A, low word of B", interface_id{PLUGIN_IID_B.low, PLUGIN_IID_A.high}},
      {"high word of C, low word of D", interface_id{PLUGIN_IID_D.low, PLUGIN_IID_C.high}},
  };
  metrics::plugin plugin;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nullptr, plugin.QueryInterface(&c.iid));
  }
}

// Everything a reporting call or event can change, to tell whether an inert operation changed it.
std::string state_of(metrics::plugin& plugin) {
  auto& record = plugin.store->record;
  std::string state;
  for (auto member : {&metrics::data::general_cfg_resets, &metrics::data::upstream_4xx,
                      &metrics::data::cache_hits, &metrics::data::product_total}) {
    state += std::to_string((record.*member).load()) + ",";
  }
  state += record.version + "," + record.cache_path;
  for (const auto& feature : record.active_features) state += "," + feature;
  return state;
}

TEST(PluginQueryInterface, InertOperationsChangeNothing) {
  installed_store installed;
  log_capture log;
  fake_siblings host;
  metrics::plugin plugin;
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  plugin.Add(metrics::ids::upstream_4xx, 2);
  plugin.AddString(metrics::ids::active_features, "f");
  const std::string before = state_of(plugin);
  host.log.clear();

  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(plugin.HttpOpA());
    EXPECT_FALSE(plugin.HttpOpB());
    plugin.HttpOpC();
  }
  IGeneralSettingsEvents& events = plugin;
  events.OnSettingsEventA();
  events.OnSettingsEventB();
  events.OnSettingsEventC();
  events.OnSettingsEventD();
  events.OnSettingsEventE();

  EXPECT_EQ(before, state_of(plugin));
  EXPECT_TRUE(host.log.entries().empty());
  plugin.UnInit();
}

// The host reaches the reporting operations through the interface chain and the events through
// the second base; both must land in the one store.
TEST(PluginQueryInterface, ReportsAndEventsReachTheStoreThroughTheirInterfaces) {
  installed_store installed;
  log_capture log;
  fake_siblings host;
  metrics::plugin plugin;
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));

  auto* stats = static_cast<IStatsModule*>(plugin.QueryInterface(&PLUGIN_IID_A));
  ASSERT_NE(nullptr, stats);
  stats->Add(metrics::ids::cache_hits, 4);
  IGeneralSettingsEvents* events = host.settings.subscribed.at(0);
  events->OnConfigReset();

  EXPECT_EQ(4, plugin.store->record.cache_hits.load());
  EXPECT_EQ(1, plugin.store->record.general_cfg_resets.load());
  plugin.UnInit();
}

}  // namespace
