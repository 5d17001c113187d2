// An object that has no store (never initialised, uninitialised, or uninitialised after a Stop
// that failed and left it marked started) must answer what reaches it without touching the
// store, and a request without reading it or the settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "frame/exception_barrier.h"
#include "frame/host/status.h"
#include "frame/plugin.h"
#include "service/cipher.h"
#include "store/data.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"
#include "tests/support/installed_store.h"
#include "tests/support/log_capture.h"

namespace {

using metrics::testing::fake_http_request;
using metrics::testing::fake_http_response;
using metrics::testing::fake_siblings;
using metrics::testing::installed_store;
using metrics::testing::log_capture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ids = metrics::ids;

using guarded_plugin = ex_safe_serv_plugin<metrics::plugin>;

// A request the pipeline would answer: the store is what it lacks.
std::string get_metrics_body() {
  // The document carries the expected type and one known call, and it is enciphered with the fake
  // siblings' request key. A 500 can then be put down to the missing store and not to the content
  // of the request.
  return "json=" + encrypt(fake_siblings::request_key,
                           R"({"type":"zimro","data":{"Mirvestan.Metrics":)"
                           R"([{"@name":"GetMetrics"}]}})");
}

// The whole list is compared in order, so a refusal has to set a zero length, write an empty body
// and set the status last, with nothing before, between or after.
const std::vector<std::string> kReply500 = {"AddHeader Content-Length: 0", "Write 0",
                                            "SetStatus 500"};

// One way to end up without a store. reach drives a fresh plugin into the state, and the two flags
// say what must be seen there afterwards: the value of plugin.started, and whether CheckAccess can
// still ask the settings plugin.
struct storeless_case {
  const char* name;
  std::function<void(guarded_plugin&, fake_siblings&)> reach;
  bool started;
  // UnInit keeps the sibling plugins: the settings plugin still answers for the access switch.
  bool settings_held;
};

// started and settings_held vary separately: a plugin that was never initialised has neither, a
// clean shutdown leaves the settings plugin held, and a failed one leaves both.
const storeless_case kStorelessCases[] = {
    {"never initialised", [](guarded_plugin&, fake_siblings&) {}, false, false},
    {"uninitialised",
     [](guarded_plugin& plugin, fake_siblings& host) {
       ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
       ASSERT_EQ(STATUS_OK, plugin.Start());
       // Stopping first is what separates this state from the next one: started is false again by
       // the time UnInit runs.
       plugin.Stop();
       plugin.UnInit();
     },
     false, true},
    {"uninitialised after a failed Stop",
     [](guarded_plugin& plugin, fake_siblings& host) {
       ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
       ASSERT_EQ(STATUS_OK, plugin.Start());
       // The plugin is still started when UnInit is called, and the dispatcher now throws when
       // asked to unregister it. The store goes nevertheless while started stays true, which is
       // the combination the tests need.
       host.dispatcher.throw_on_unregister = true;
       plugin.UnInit();
     },
     true, true},
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the bytes of the struct.
void PrintTo(const storeless_case& c, std::ostream* out) { *out << c.name; }

// Runs each test below once per storeless state. Members are destroyed in reverse order, so the
// plugin goes first, while the host whose siblings it may still hold is alive.
class PluginWithoutStore : public ::testing::TestWithParam<storeless_case> {
 protected:
  void SetUp() override {
    // A failed ASSERT inside reach leaves just the lambda. This wrapper makes it end SetUp too, so
    // no test runs in a half-reached state.
    ASSERT_NO_FATAL_FAILURE(GetParam().reach(plugin, host));
    ASSERT_EQ(nullptr, plugin.store);
    ASSERT_EQ(GetParam().started, plugin.started);
    // Reaching the state logs lines and calls siblings. Both logs start empty here so that the
    // tests can compare complete contents and exact counts.
    log.clear();
    host.log.clear();
  }

  installed_store installed;
  log_capture log;
  fake_siblings host;
  guarded_plugin plugin;
};

TEST_P(PluginWithoutStore, RequestsAreAnswered500AndLogged) {
  for (const bool access_flag : {true, false}) {
    SCOPED_TRACE(access_flag ? "with the access flag" : "without the access flag");
    log.clear();
    // With the settings admitting, a request without the flag is not one that access control would
    // refuse, so both passes must give the same 500.
    host.settings.allow_access = true;
    fake_http_request request(host.log, get_metrics_body(), access_flag);
    fake_http_response response(host.log);
    EXPECT_TRUE(plugin.Handle("/metrics", &request, &response, nullptr));
    EXPECT_EQ(kReply500, response.calls);
    EXPECT_THAT(log.lines(), ElementsAre("error|Handle(): Init() must be called before"));
  }
  // host.log is not cleared inside the loop, so these zeros cover both passes.
  EXPECT_EQ(0u, host.log.count("GetSettings"));
  EXPECT_EQ(0u, host.log.count("GetBody"));
}

TEST_P(PluginWithoutStore, DoWorkIsAnswered500WithoutReadingTheRequestOrTheSettings) {
  fake_http_request request(host.log, get_metrics_body(), true);
  fake_http_response response(host.log);
  // Calls DoWork directly, without Handle in front, so it has to notice the missing store itself;
  // the logged prefix shows which of the two did.
  EXPECT_TRUE(plugin.DoWork("/metrics", &request, &response, nullptr));
  EXPECT_EQ(kReply500, response.calls);
  EXPECT_THAT(log.lines(), ElementsAre("error|DoWork(): Init() must be called before"));
  EXPECT_EQ(0u, host.log.count("GetBody"));
  EXPECT_EQ(0u, host.log.count("GetSettings"));
}

// Without a settings plugin only the request's own flag admits; one that UnInit kept still
// decides by its switch.
TEST_P(PluginWithoutStore, CheckAccessAdmitsByTheFlagOrTheSettingsPluginStillHeld) {
  for (const bool allow_access : {true, false}) {
    SCOPED_TRACE(allow_access ? "the settings admit" : "the settings refuse");
    host.settings.allow_access = allow_access;
    host.log.clear();
    EXPECT_TRUE(plugin.CheckAccess("/metrics", true));
    // Without the flag the answer is true in one combination: the settings plugin is held and
    // admits. A plugin that was never initialised refuses for both values of allow_access.
    EXPECT_EQ(GetParam().settings_held && allow_access, plugin.CheckAccess("/metrics", false));
    // Two CheckAccess calls were made in this pass but one query at most is expected, because the
    // call with the flag set must not ask the settings.
    EXPECT_EQ(GetParam().settings_held ? 1u : 0u, host.log.count("GetSettings"));
  }
}

TEST_P(PluginWithoutStore, StartFailsAndLogs) {
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_THAT(log.lines(), ElementsAre("error|Start(): Init() must be called before"));
  // A failed Start must not leave the plugin registered with the dispatcher. In the third state
  // started is already true, and Start has to fail there as well.
  EXPECT_EQ(0u, host.log.count(metrics::testing::call_entry(
                    "RegisterPlugin", static_cast<const IHttpPlugin*>(&plugin))));
}

TEST_P(PluginWithoutStore, ReportsAndEventsDoNothing) {
  plugin.Add(ids::cache_hits, 1);
  plugin.Set(ids::product_total, 2);
  plugin.SetString(ids::version, "v");
  plugin.AddString(ids::active_features, "f");
  plugin.RemoveString(ids::active_features, "f");
  plugin.OnStagingChanged(true);
  plugin.OnConfigReset();
  // None of the calls may create a store on demand, and being ignored is silent: no log line and
  // no call to a sibling.
  EXPECT_EQ(nullptr, plugin.store);
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_THAT(host.log.entries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, PluginWithoutStore, ::testing::ValuesIn(kStorelessCases),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in parameter
                           // names, so the blanks are dropped: "never initialised" becomes
                           // "neverinitialised". The shortened names must stay distinct.
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             // The cast matters because isalnum is undefined for a negative char.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
