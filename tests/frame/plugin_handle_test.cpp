/*
 * Tests the handle that fetches a plugin from the host's component manager and gives it back. An
 * acquire asks the host for its manager, releases what is still held, then asks the manager for
 * the plugin by name and id; reset and the destructor release by name to the remembered manager.
 * The call log shared by the fakes shows the order of these steps.
 */
#include "frame/plugin_handle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "frame/host/status.h"
#include "tests/support/fake_host.h"

namespace {

using metrics::plugin_handle;
using metrics::testing::call_log;
using metrics::testing::fake_component_manager;
using metrics::testing::fake_dispatcher;
using metrics::testing::fake_plugin_host;
using metrics::testing::plugin_offer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A host whose manager "m1" offers the dispatcher, a second manager "m2" offering nothing yet, and
// a handle for the dispatcher (destroyed first, while both managers still stand).
class PluginHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { manager.offer("dispatcherPlugin", DISPATCHER_IID, &dispatcher); }

  call_log log;
  fake_dispatcher dispatcher{log};
  fake_component_manager manager{log, "m1"};
  fake_component_manager other{log, "m2"};
  fake_plugin_host host{log, &manager};
  // A marker text: finding it unchanged after an acquire shows that no error was written.
  vq::HostString error{"untouched"};
  plugin_handle<IDispatcher> handle{"dispatcherPlugin"};
};

TEST_F(PluginHandleTest, AcquireHoldsWhatTheManagerHandsOut) {
  EXPECT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  EXPECT_TRUE(handle.held());
  EXPECT_EQ(static_cast<IDispatcher*>(&dispatcher), handle.get());
  EXPECT_EQ(0, manager.wrong_iids);
  EXPECT_STREQ("untouched", error.c_str());
  EXPECT_THAT(log.entries(), ElementsAre("GetComponentManager", "GetPlugin dispatcherPlugin@m1"));

  handle->RegisterPlugin(nullptr);
  EXPECT_EQ(1u, dispatcher.registered.size());
}

TEST_F(PluginHandleTest, NullHostIsANullComponentManager) {
  EXPECT_FALSE(handle.acquire(nullptr, DISPATCHER_IID, error));
  EXPECT_STREQ("Null component manager", error.c_str());
  EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(PluginHandleTest, HostWithoutManagerFails) {
  host.manager = nullptr;
  EXPECT_FALSE(handle.acquire(&host, DISPATCHER_IID, error));
  EXPECT_FALSE(handle.held());
  EXPECT_STREQ("Null component manager", error.c_str());
  EXPECT_THAT(log.entries(), ElementsAre("GetComponentManager"));
}

// The status only decides whether the manager is kept and the error written; the interface alone
// decides whether the handle is held.
TEST(PluginHandle, StatusAndInterfaceDecideSeparately) {
  // hands_out and status are what the manager answers, the fields after them what must follow. For
  // status 5 with an interface the plugin is held, an error is written all the same, and reset
  // gives nothing back because no manager was kept.
  struct outcome_case {
    const char* name;
    int status;
    bool hands_out;
    bool held;
    bool released;
    const char* error;
  };
  const outcome_case cases[] = {
      {"success", 0, true, true, true, "untouched"},
      {"failure", 5, false, false, false, "Error 5 getting plugin \"dispatcherPlugin\""},
      {"no interface status", STATUS_NO_INTERFACE, false, false, false,
       "Error -2147024264 getting plugin \"dispatcherPlugin\""},
      {"failure with interface", 5, true, true, false,
       "Error 5 getting plugin \"dispatcherPlugin\""},
      {"success without interface", 0, false, false, false, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    call_log log;
    fake_dispatcher dispatcher{log};
    fake_component_manager manager{log, "m1"};
    fake_plugin_host host{log, &manager};
    vq::HostString error{"untouched"};
    manager.offer(
        "dispatcherPlugin",
        plugin_offer{DISPATCHER_IID, c.hands_out ? static_cast<IDispatcher*>(&dispatcher) : nullptr,
                     c.status});
    plugin_handle<IDispatcher> handle{"dispatcherPlugin"};

    EXPECT_EQ(c.held, handle.acquire(&host, DISPATCHER_IID, error));
    EXPECT_EQ(c.held, handle.held());
    EXPECT_STREQ(c.error, error.c_str());

    // Empties the handle even when there is no manager to tell.
    handle.reset();
    EXPECT_FALSE(handle.held());
    // Only a plugin handed out with success goes back to the manager.
    EXPECT_EQ(c.released ? 1u : 0u, log.count("ReleasePlugin dispatcherPlugin@m1"));
  }
}

TEST_F(PluginHandleTest, ResetGivesBackByNameToTheManagerThatHandedOut) {
  ASSERT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  // The host now names another manager, yet the plugin must return to m1, which handed it out.
  host.manager = &other;
  log.clear();

  handle.reset();
  // The second reset finds the handle empty and makes no call, so the plugin is not given back
  // twice.
  handle.reset();
  EXPECT_FALSE(handle.held());
  EXPECT_THAT(log.entries(), ElementsAre("ReleasePlugin dispatcherPlugin@m1"));
}

// A manager that answered success without an interface is not the one a later plugin goes back
// to: that plugin came with a failure status, so it goes back to nobody.
TEST_F(PluginHandleTest, AStaleManagerGetsNoRelease) {
  manager.offer("dispatcherPlugin", plugin_offer{DISPATCHER_IID, nullptr, 0});
  other.offer("dispatcherPlugin",
              plugin_offer{DISPATCHER_IID, static_cast<IDispatcher*>(&dispatcher), 5});
  // The manager m1 is kept here because its status was 0, although nothing is held. The next
  // acquire has to forget it: otherwise reset would send the plugin from m2 to m1.
  ASSERT_FALSE(handle.acquire(&host, DISPATCHER_IID, error));
  host.manager = &other;
  ASSERT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  log.clear();

  handle.reset();
  EXPECT_FALSE(handle.held());
  EXPECT_THAT(log.entries(), IsEmpty());
}

// The log shows the order inside a second acquire: the host is asked for its manager first, then
// the old plugin goes back to m1, and only then is m2 asked for the new one.
TEST_F(PluginHandleTest, ReacquiringGivesBackBeforeAskingTheNewManager) {
  other.offer("dispatcherPlugin", DISPATCHER_IID, &dispatcher);
  ASSERT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  host.manager = &other;

  EXPECT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  handle.reset();
  EXPECT_THAT(log.entries(),
              ElementsAre("GetComponentManager", "GetPlugin dispatcherPlugin@m1",
                          "GetComponentManager", "ReleasePlugin dispatcherPlugin@m1",
                          "GetPlugin dispatcherPlugin@m2", "ReleasePlugin dispatcherPlugin@m2"));
}

// The old plugin is released before the missing manager ends the call, so a failed acquire does
// not leave the handle with its former plugin.
TEST_F(PluginHandleTest, ReacquiringWithoutHostStillGivesBack) {
  ASSERT_TRUE(handle.acquire(&host, DISPATCHER_IID, error));
  log.clear();

  EXPECT_FALSE(handle.acquire(nullptr, DISPATCHER_IID, error));
  EXPECT_STREQ("Null component manager", error.c_str());
  EXPECT_THAT(log.entries(), ElementsAre("ReleasePlugin dispatcherPlugin@m1"));
}

TEST_F(PluginHandleTest, DestructorGivesBack) {
  {
    plugin_handle<IDispatcher> scoped{"dispatcherPlugin"};
    ASSERT_TRUE(scoped.acquire(&host, DISPATCHER_IID, error));
    log.clear();
  }
  EXPECT_THAT(log.entries(), ElementsAre("ReleasePlugin dispatcherPlugin@m1"));
}

TEST_F(PluginHandleTest, ManagerAskedWithAnotherIdHandsOutNothing) {
  // The id differs from the offered one, so the manager counts a mismatch and hands out no
  // interface.
  EXPECT_FALSE(handle.acquire(&host, GENERAL_SETTINGS_IID, error));
  EXPECT_EQ(1, manager.wrong_iids);
}

TEST_F(PluginHandleTest, ExceptionOfTheManagerLeavesAcquire) {
  // The last field makes the manager throw. acquire lets the exception through, and the handle
  // stays empty, so its destructor has nothing to give back.
  manager.offer("dispatcherPlugin", plugin_offer{DISPATCHER_IID, nullptr, 0, true});
  EXPECT_THROW(handle.acquire(&host, DISPATCHER_IID, error), std::runtime_error);
  EXPECT_FALSE(handle.held());
}

}  // namespace
