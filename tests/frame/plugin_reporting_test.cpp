#include <gtest/gtest.h>

#include <functional>
#include <set>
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
namespace ids = metrics::ids;

struct report_case {
  const char* name;
  std::function<void(metrics::plugin&)> report;
  std::function<bool(const metrics::data&)> landed;
};

const report_case kReports[] = {
    {"Add", [](metrics::plugin& p) { p.Add(ids::upstream_5xx, -3); },
     [](const metrics::data& d) { return d.upstream_5xx.load() == -3; }},
    {"Set", [](metrics::plugin& p) { p.Set(ids::signatures_aged, 9); },
     [](const metrics::data& d) { return d.signatures_aged.load() == 9; }},
    {"SetString", [](metrics::plugin& p) { p.SetString(ids::cache_path, "/cache"); },
     [](const metrics::data& d) { return d.cache_path == "/cache"; }},
    {"AddString", [](metrics::plugin& p) { p.AddString(ids::active_features, "f"); },
     [](const metrics::data& d) { return d.active_features == metrics::feature_set{"f"}; }},
    {"RemoveString",
     [](metrics::plugin& p) {
       p.AddString(ids::active_features, "f");
       p.AddString(ids::active_features, "g");
       p.RemoveString(ids::active_features, "f");
     },
     [](const metrics::data& d) { return d.active_features == metrics::feature_set{"g"}; }},
    {"OnStagingChanged", [](metrics::plugin& p) { p.OnStagingChanged(true); },
     [](const metrics::data& d) { return d.active_features == metrics::feature_set{"staging"}; }},
    {"OnConfigReset",
     [](metrics::plugin& p) {
       p.OnConfigReset();
       p.OnConfigReset();
     },
     [](const metrics::data& d) { return d.general_cfg_resets.load() == 2; }},
};

class PluginReporting : public ::testing::Test {
 protected:
  installed_store installed;
  log_capture log;
  fake_siblings host;
};

TEST_F(PluginReporting, EachReportLandsInTheStoreAfterInit) {
  for (const auto& c : kReports) {
    SCOPED_TRACE(c.name);
    metrics::plugin plugin;
    ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
    c.report(plugin);
    EXPECT_TRUE(c.landed(plugin.store->record));
    plugin.UnInit();
  }
}

// Sibling plugins may report around the lifecycle; without a store a report is dropped quietly.
TEST_F(PluginReporting, ReportsWithoutAStoreAreDropped) {
  for (const auto& c : kReports) {
    SCOPED_TRACE(c.name);
    metrics::plugin plugin;
    c.report(plugin);
    ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
    plugin.UnInit();
    c.report(plugin);
    EXPECT_EQ(nullptr, plugin.store);
    // The file saved by UnInit holds nothing of the reports made before Init.
    EXPECT_EQ(0, installed.read()["reverse_proxy"]["upstream"]["5xx"].get<std::int64_t>());
    EXPECT_EQ(0, installed.read()["general_settings"]["cfg_resets"].get<std::int64_t>());
  }
  EXPECT_TRUE(log.matching("error|").empty());
}

}  // namespace
