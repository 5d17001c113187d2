/*
 * Takes the metrics plugin through its life cycle against fake siblings and a store file. Init
 * acquires the dispatcher, then the general settings, builds a store that reads the file, and
 * subscribes to settings events; Start registers with the dispatcher and Stop unregisters; UnInit
 * stops, unsubscribes and drops the store, which saves it. Both siblings stay held after UnInit,
 * until a later Init or the destructor gives them back. The host's call log and the state of the
 * file show the order of these steps.
 */
#include "frame/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "frame/host/status.h"
#include "store/data.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"
#include "tests/support/installed_store.h"
#include "tests/support/log_capture.h"

namespace {

using metrics::testing::call_entry;
using metrics::testing::fake_component_manager;
using metrics::testing::fake_siblings;
using metrics::testing::installed_store;
using metrics::testing::log_capture;
using metrics::testing::plugin_offer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Members are destroyed in reverse order, so plugin goes first: its destructor may still save to
// the installed file and release through host. second writes to host.log and has to stand below
// host.
class PluginLifecycle : public ::testing::Test {
 protected:
  // Calls are recorded with the address of the interface that was passed, so these helpers cast to
  // the same base before building the expected entry.
  std::string registered() const {
    return call_entry("RegisterPlugin", static_cast<const IHttpPlugin*>(&plugin));
  }
  std::string unregistered() const {
    return call_entry("UnregisterPlugin", static_cast<const IHttpPlugin*>(&plugin));
  }
  std::string subscribed() const {
    return call_entry("Subscribe", static_cast<const IGeneralSettingsEvents*>(&plugin));
  }
  std::string unsubscribed() const {
    return call_entry("Unsubscribe", static_cast<const IGeneralSettingsEvents*>(&plugin));
  }
  // Reads the saved file, not the store in memory, so a count shows up here only after a save.
  std::int64_t file_hits() const { return installed.read()["reverse_proxy"]["cache"]["hits"]; }

  installed_store installed;
  log_capture log;
  fake_siblings host;
  fake_component_manager second{host.log, "m2"};
  metrics::plugin plugin;
};

TEST_F(PluginLifecycle, ConstructionTouchesNothing) {
  EXPECT_FALSE(plugin.started);
  EXPECT_FALSE(plugin.dispatcher.held());
  EXPECT_FALSE(plugin.general_settings.held());
  EXPECT_EQ(nullptr, plugin.store);
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(PluginLifecycle, FirstInitAcquiresDispatcherThenSettingsAndSubscribesTheEventsPart) {
  EXPECT_EQ(STATUS_OK, plugin.Init(&host.host));

  // The events part is a base of its own, at an address other than the object's.
  ASSERT_NE(static_cast<void*>(static_cast<IGeneralSettingsEvents*>(&plugin)),
            static_cast<void*>(&plugin));
  EXPECT_THAT(
      host.log.entries(),
      ElementsAre("GetComponentManager", "GetPlugin dispatcherPlugin@m1", "GetComponentManager",
                  "GetPlugin generalSettingsPlugin@m1", subscribed()));
  EXPECT_EQ(0, host.manager.wrong_iids);
  EXPECT_EQ(&host.dispatcher, plugin.dispatcher.get());
  EXPECT_EQ(&host.settings, plugin.general_settings.get());
  EXPECT_NE(nullptr, plugin.store);
  EXPECT_FALSE(plugin.started);
  EXPECT_THAT(log.matching("error|"), IsEmpty());
}

TEST_F(PluginLifecycle, NullHostFailsWithoutAnyHostCall) {
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(nullptr));
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_THAT(log.lines(),
              ElementsAre("error|couldn't access dispatcherPlugin: Null component manager"));
  EXPECT_FALSE(plugin.general_settings.held());
  EXPECT_EQ(nullptr, plugin.store);
}

TEST_F(PluginLifecycle, RefusedDispatcherLeavesTheSettingsUnasked) {
  host.manager.offer("dispatcherPlugin", plugin_offer{DISPATCHER_IID, nullptr, 5});
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host.host));
  EXPECT_THAT(host.log.entries(),
              ElementsAre("GetComponentManager", "GetPlugin dispatcherPlugin@m1"));
  EXPECT_THAT(log.lines(), ElementsAre("error|couldn't access dispatcherPlugin: Error 5 getting "
                                       "plugin \"dispatcherPlugin\""));
  EXPECT_EQ(nullptr, plugin.store);
}

TEST_F(PluginLifecycle, MissingManagerForTheSettingsKeepsTheDispatcher) {
  // The host is asked for its manager once per sibling; the first request gets m1, the second
  // null.
  host.host.next_answers = {&host.manager, nullptr};
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host.host));
  EXPECT_THAT(log.lines(),
              ElementsAre("error|couldn't access generalSettingsPlugin: Null component manager"));
  EXPECT_TRUE(plugin.dispatcher.held());
  EXPECT_FALSE(plugin.general_settings.held());
  EXPECT_EQ(nullptr, plugin.store);
}

// Success without an interface: the error text was never written, and nothing is given back.
TEST_F(PluginLifecycle, SuccessWithoutInterfaceLogsAnEmptyReasonAndReleasesNothing) {
  host.manager.offer("dispatcherPlugin", plugin_offer{DISPATCHER_IID, nullptr, 0});
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host.host));
  EXPECT_THAT(log.lines(), ElementsAre("error|couldn't access dispatcherPlugin: "));
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host.host));
  EXPECT_EQ(0u, host.log.count("ReleasePlugin dispatcherPlugin@m1"));
}

// A plugin handed out with a failure status is used, but there is no manager to give it back to.
TEST_F(PluginLifecycle, InterfaceHandedOutWithFailureIsUsedAndNeverReleased) {
  host.manager.offer(
      "generalSettingsPlugin",
      plugin_offer{GENERAL_SETTINGS_IID, static_cast<IGeneralSettings*>(&host.settings), 7});
  {
    // Scoped, so the destructor has run before the releases are counted. The dispatcher, offered
    // with status 0, is the contrast: it goes back once.
    metrics::plugin other;
    EXPECT_EQ(STATUS_OK, other.Init(&host.host));
    other.UnInit();
  }
  EXPECT_EQ(0u, host.log.count("ReleasePlugin generalSettingsPlugin@m1"));
  EXPECT_EQ(1u, host.log.count("ReleasePlugin dispatcherPlugin@m1"));
}

TEST_F(PluginLifecycle, ReinitAfterUnInitGivesBothBackToTheirManagerAndRestoresTheFile) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  // UnInit saves the count, and the later Init must read it into a new store: 5 in the file, then
  // 5 in the record.
  plugin.Add(metrics::ids::cache_hits, 5);
  plugin.UnInit();
  ASSERT_EQ(5, file_hits());

  second.offer("dispatcherPlugin", DISPATCHER_IID, &host.dispatcher);
  second.offer("generalSettingsPlugin", GENERAL_SETTINGS_IID, &host.settings);
  // The host names m2 from here on, but both plugins came from m1 and go back there, each just
  // before its replacement is requested.
  host.host.manager = &second;
  host.log.clear();
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  EXPECT_THAT(host.log.entries(),
              ElementsAre("GetComponentManager", "ReleasePlugin dispatcherPlugin@m1",
                          "GetPlugin dispatcherPlugin@m2", "GetComponentManager",
                          "ReleasePlugin generalSettingsPlugin@m1",
                          "GetPlugin generalSettingsPlugin@m2", subscribed()));
  EXPECT_EQ(5, plugin.store->record.cache_hits.load());
  plugin.UnInit();
}

// The new store must read the file before the old one overwrites it.
TEST_F(PluginLifecycle, SecondInitBuildsTheNewStoreBeforeTheOldOneSaves) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  plugin.Add(metrics::ids::cache_hits, 5);
  host.log.clear();
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  // The new store read the file before the save and holds 0; the old one, replaced after that,
  // wrote its 5.
  EXPECT_EQ(0, plugin.store->record.cache_hits.load());
  EXPECT_EQ(5, file_hits());
  // Subscribed again, with no unsubscription in between.
  EXPECT_EQ(1u, host.log.count(subscribed()));
  EXPECT_EQ(0u, host.log.count(unsubscribed()));
}

TEST_F(PluginLifecycle, StartBeforeInitFailsWithoutHostCall) {
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_THAT(log.lines(), ElementsAre("error|Start(): Init() must be called before"));
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_FALSE(plugin.started);
}

TEST_F(PluginLifecycle, StartRegistersOnceAndStopUnregisters) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  host.log.clear();
  log.clear();
  // The second Start returns STATUS_OK without registering or logging again, since started is
  // already set; the second Stop below is cut short in the same way.
  EXPECT_EQ(STATUS_OK, plugin.Start());
  EXPECT_EQ(STATUS_OK, plugin.Start());
  EXPECT_TRUE(plugin.started);
  EXPECT_THAT(host.log.entries(), ElementsAre(registered()));
  EXPECT_THAT(log.lines(), ElementsAre("trace|successfully started metrics plugin"));

  plugin.Stop();
  plugin.Stop();
  EXPECT_FALSE(plugin.started);
  EXPECT_THAT(host.log.entries(), ElementsAre(registered(), unregistered()));
  EXPECT_THAT(log.lines(), ElementsAre("trace|successfully started metrics plugin",
                                       "trace|stopped metrics plugin"));
  plugin.UnInit();
}

TEST_F(PluginLifecycle, StopWhenNotStartedDoesNothing) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  host.log.clear();
  log.clear();
  plugin.Stop();
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(PluginLifecycle, StartWritesItsVersionOverASiblingsAndLaterReportsWin) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  // Start writes the plugin's own version into the store, over what a sibling reported before; a
  // report made after Start replaces it, as the last write wins.
  plugin.SetString(metrics::ids::version, "sibling");
  ASSERT_EQ(STATUS_OK, plugin.Start());
  EXPECT_EQ(METRICS_PLUGIN_VERSION, plugin.store->record.version);
  EXPECT_EQ("1.0.0.0", plugin.store->record.version);
  plugin.SetString(metrics::ids::version, "later");
  EXPECT_EQ("later", plugin.store->record.version);
}

TEST_F(PluginLifecycle, StartWithoutBothSiblingsFails) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  // A later Init that loses the dispatcher keeps the old store but cannot start.
  host.manager.offer("dispatcherPlugin", plugin_offer{DISPATCHER_IID, nullptr, 5});
  // This Init gives the dispatcher back and then fails, before a new store is built. Start
  // therefore gets past its check that Init was called and stops at the check for the siblings,
  // with a different message.
  ASSERT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host.host));
  log.clear();
  host.log.clear();
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_THAT(log.lines(), ElementsAre("error|cannot start without plugin dependencies"));
  EXPECT_THAT(host.log.entries(), IsEmpty());
}

TEST_F(PluginLifecycle, UnInitAfterStartUnregistersUnsubscribesThenSaves) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  ASSERT_EQ(STATUS_OK, plugin.Start());
  // With the file gone, the observer, run at each host call, tells when it is written: false at
  // both calls means that the save follows the unregistration and the unsubscription.
  installed.remove_file();
  host.log.clear();
  std::vector<bool> file_seen;
  host.log.observer = [&](const std::string&) { file_seen.push_back(installed.file_exists()); };

  plugin.UnInit();
  EXPECT_THAT(host.log.entries(), ElementsAre(unregistered(), unsubscribed()));
  EXPECT_THAT(file_seen, ElementsAre(false, false));
  EXPECT_TRUE(installed.file_exists());
  EXPECT_EQ(nullptr, plugin.store);
  EXPECT_FALSE(plugin.started);
  // The siblings stay held until the next Init or the destructor.
  EXPECT_TRUE(plugin.dispatcher.held());
  EXPECT_TRUE(plugin.general_settings.held());

  // The observer refers to the local file_seen, while the fixture's plugin makes its release calls
  // after the test body has ended, so it must be removed before then.
  host.log.observer = nullptr;
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
}

TEST_F(PluginLifecycle, UnInitStopsThroughTheTableOfVirtualOperations) {
  // UnInit must call Stop virtually, so that an override in a derived class runs. The call is made
  // even though the plugin was not started; Stop itself finds that there is nothing to do.
  struct counting_plugin : metrics::plugin {
    void Stop() override {
      ++stops;
      metrics::plugin::Stop();
    }
    int stops = 0;
  } counted;
  ASSERT_EQ(STATUS_OK, counted.Init(&host.host));
  counted.UnInit();
  EXPECT_EQ(1, counted.stops);
}

// There is no store and no held settings plugin yet, so nothing can be unsubscribed or saved.
TEST_F(PluginLifecycle, UnInitOfACreatedObjectDoesNothing) {
  plugin.UnInit();
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_FALSE(installed.file_exists());
}

TEST_F(PluginLifecycle, SecondUnInitUnsubscribesAgainAndNothingElse) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  plugin.UnInit();
  installed.remove_file();
  host.log.clear();
  // The settings plugin is still held, so it gets the call again. The store is null and the plugin
  // stopped, so nothing is saved or unregistered.
  plugin.UnInit();
  EXPECT_THAT(host.log.entries(), ElementsAre(unsubscribed()));
  EXPECT_FALSE(installed.file_exists());
}

// Init leaves started and the registration alone while it releases and reacquires the siblings;
// the dispatcher thus goes back once although the plugin stays registered with it.
TEST_F(PluginLifecycle, InitWhileStartedKeepsTheRegistration) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  ASSERT_EQ(STATUS_OK, plugin.Start());
  ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
  EXPECT_TRUE(plugin.started);
  EXPECT_EQ(1u, host.log.count(registered()));
  EXPECT_EQ(1u, host.log.count("ReleasePlugin dispatcherPlugin@m1"));
  plugin.UnInit();
}

TEST_F(PluginLifecycle, DestroyingACreatedObjectTouchesNothing) {
  { metrics::plugin created; }
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_FALSE(installed.file_exists());
}

// The destructor does not unsubscribe; it saves the store, then releases the settings and last the
// dispatcher. The observer found the file at both releases, so the save came first, and the 3
// added hits are in it.
TEST_F(PluginLifecycle, DestroyingAnInitialisedObjectSavesThenGivesBackSettingsThenDispatcher) {
  std::vector<bool> file_seen;
  {
    metrics::plugin initialised;
    ASSERT_EQ(STATUS_OK, initialised.Init(&host.host));
    initialised.Add(metrics::ids::cache_hits, 3);
    host.log.clear();
    host.log.observer = [&](const std::string&) { file_seen.push_back(installed.file_exists()); };
  }
  host.log.observer = nullptr;
  EXPECT_THAT(host.log.entries(), ElementsAre("ReleasePlugin generalSettingsPlugin@m1",
                                              "ReleasePlugin dispatcherPlugin@m1"));
  EXPECT_THAT(file_seen, ElementsAre(true, true));
  EXPECT_EQ(3, file_hits());
}

TEST_F(PluginLifecycle, StartWithoutAnyLoggerStillFails) {
  // With no default logger the error line has nowhere to go and must be dropped without using the
  // null pointer; the status alone reports the failure.
  spdlog::set_default_logger(nullptr);
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
