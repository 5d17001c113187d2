/*
 * Runs the logging layer, with the exception barrier and a scripted plugin beneath it, against a
 * fake host and reads the results from the host's call log, the plugin's journal and the log file
 * or a capture. Init obtains the log settings plugin, lets it fill a settings object, builds the
 * spdlog logger, subscribes to level events and then enters the wrapped Init. UnInit ends the
 * wrapped plugin, the subscription and the logger, yet keeps the settings plugin until the next
 * Init or the destructor gives it back.
 */
#include "frame/log_enabled_plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/component_name.h"
#include "frame/exception_barrier.h"
#include "tests/support/fake_host.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_count.h"

namespace {

namespace fs = std::filesystem;
using metrics::testing::call_entry;
using metrics::testing::call_log;
using metrics::testing::fake_component_manager;
using metrics::testing::fake_log_settings;
using metrics::testing::fake_plugin_host;
using metrics::testing::log_capture;
using metrics::testing::plugin_offer;
using metrics::testing::read_lines;
using metrics::testing::running_threads;
using metrics::testing::running_threads_settled_at;
using metrics::testing::scripted_plugin;
using metrics::testing::temp_dir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using plugin_object =
    log_enabled_plugin<ex_safe_serv_plugin<scripted_plugin>, metrics::COMPONENT_NAME>;

static_assert(noexcept(std::declval<plugin_object&>().Init(nullptr)));
static_assert(noexcept(std::declval<plugin_object&>().UnInit()));
static_assert(noexcept(std::declval<plugin_object&>().Start()));
static_assert(noexcept(std::declval<plugin_object&>().Stop()));

// A host offering the log-settings plugin, whose settings put the log file into a temporary
// directory with a pattern of level and message. spdlog's state is the process's: every test
// leaves it shut down.
class LogEnabledPlugin : public ::testing::Test {
 protected:
  LogEnabledPlugin() {
    manager.offer("logSettingsPlugin", LOG_SETTINGS_IID, &log_settings);
    log_settings.fill = [this](ilogger_settings& settings) {
      settings.set_path(dir.path().c_str());
      settings.set_pattern("%l|%v");
    };
  }
  ~LogEnabledPlugin() override { spdlog::shutdown(); }

  std::vector<std::string> file_lines() const { return read_lines(dir.path() / "metrics.log"); }
  // The upcast selects the events base within the object; subscriptions are recorded under that
  // address, so expected entries have to be built from it too.
  ILogSettingsEvents* events() { return static_cast<ILogSettingsEvents*>(&plugin); }
  std::size_t count(const std::string& operation) {
    return calls.count(call_entry(operation, events()));
  }

  // Members are destroyed in reverse order: plugin goes first and may still call the manager and
  // write to calls, so both have to be declared above it.
  temp_dir dir;
  call_log calls;
  fake_log_settings log_settings{calls};
  fake_component_manager manager{calls};
  fake_plugin_host host{calls, &manager};
  plugin_object plugin;
};

TEST_F(LogEnabledPlugin, InitBuildsTheLoggerSubscribesThenRunsThePluginsInit) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  EXPECT_THAT(calls.entries(),
              ElementsAre("GetComponentManager", "GetPlugin logSettingsPlugin@manager",
                          "FillSettings", call_entry("Subscribe", events())));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init"));
  ASSERT_TRUE(spdlog::default_logger());
  EXPECT_EQ("metrics", spdlog::default_logger()->name());
  metrics::logging::warn("to the file");
  // UnInit has to come before the read: it shuts spdlog down, which writes out whatever is still
  // queued for the file. With the pattern %l|%v the warning becomes warning|to the file.
  plugin.UnInit();
  EXPECT_THAT(file_lines(), ElementsAre("warning|to the file"));
}

TEST_F(LogEnabledPlugin, FillSettingsStartsFromTheDefaults) {
  logger_settings seen;
  // Keeps the fixture's fill, which the next statement replaces. It is called last, so seen
  // receives the values as they were before any setter ran, and the log file still lands in dir.
  auto direct = log_settings.fill;
  log_settings.fill = [&](ilogger_settings& settings) {
    seen.set_level(settings.get_level());
    seen.set_path(settings.get_path());
    seen.set_pattern(settings.get_pattern());
    seen.set_max_size_mb(settings.get_max_size_mb());
    seen.set_max_files(settings.get_max_files());
    direct(settings);
  };
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  const logger_settings defaults;
  EXPECT_EQ(defaults.level, seen.level);
  EXPECT_EQ(defaults.path, seen.path);
  EXPECT_EQ(defaults.pattern, seen.pattern);
  EXPECT_EQ(defaults.max_size_mb, seen.max_size_mb);
  EXPECT_EQ(defaults.max_files, seen.max_files);
  EXPECT_EQ(spdlog::level::info, spdlog::default_logger()->level());
  plugin.UnInit();
}

// UnInit leaves the log settings plugin held, so the next Init starts by giving it back, even
// though the null host then makes it fail before the wrapped Init.
TEST_F(LogEnabledPlugin, NullHostGivesBackTheHeldPluginAndFails) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  plugin.UnInit();
  calls.clear();
  plugin.journal->clear();
  log_capture log;
  EXPECT_EQ(STATUS_FAILED, plugin.Init(nullptr));
  EXPECT_THAT(calls.entries(), ElementsAre("ReleasePlugin logSettingsPlugin@manager"));
  EXPECT_THAT(log.lines(),
              ElementsAre("error|couldn't access the log settings plugin: Null component manager"));
  EXPECT_THAT(*plugin.journal, IsEmpty());
}

TEST_F(LogEnabledPlugin, NoInterfaceFromTheManagerFailsWithItsText) {
  // Status 5 yields an error text, while status 0 with a null interface yields none, so the second
  // line ends after the colon. Both fail, because no interface was handed out.
  const struct {
    int status;
    const char* line;
  } cases[] = {
      {5,
       "error|couldn't access the log settings plugin: Error 5 getting plugin "
       "\"logSettingsPlugin\""},
      {0, "error|couldn't access the log settings plugin: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    manager.offer("logSettingsPlugin", plugin_offer{LOG_SETTINGS_IID, nullptr, c.status});
    log_capture log;
    EXPECT_EQ(STATUS_FAILED, plugin.Init(&host));
    EXPECT_THAT(log.lines(), ElementsAre(c.line));
    EXPECT_THAT(*plugin.journal, IsEmpty());
    EXPECT_FALSE(calls.contains("FillSettings"));
  }
}

// A rotation size of 0 is refused while the logger is set up. That step lies between obtaining the
// settings plugin and subscribing, so the handle is already held and there is no subscription to
// undo. Two lines result: the cause from setup_logger, then Init's own.
TEST_F(LogEnabledPlugin, SetUpFailureLeavesTheHandleHeldAndNothingSubscribed) {
  log_settings.fill = [](ilogger_settings& settings) { settings.set_max_size_mb(0); };
  log_capture log;
  EXPECT_EQ(STATUS_FAILED, plugin.Init(&host));
  EXPECT_TRUE(plugin.log_settings.held());
  EXPECT_EQ(0u, count("Subscribe"));
  EXPECT_THAT(*plugin.journal, IsEmpty());
  ASSERT_EQ(2u, log.lines().size());
  EXPECT_THAT(log.lines()[0], HasSubstr("error|setup_logger(): "));
  EXPECT_EQ("error|couldn't setup the logger object", log.lines()[1]);
}

// Catches the worker thread started before the file sink failed and left running.
TEST_F(LogEnabledPlugin, SetUpFailureLeavesNoThreadBehind) {
  // A regular file used as a parent directory: creating logs beneath it fails whatever rights the
  // process has.
  fs::path not_a_directory = dir.path() / "file";
  metrics::testing::write_file(not_a_directory, "");
  const struct {
    const char* what;
    std::function<void(ilogger_settings&)> fill;
  } cases[] = {
      {"log directory that cannot be made",
       [&](ilogger_settings& settings) { settings.set_path((not_a_directory / "logs").c_str()); }},
      {"rotation size 0",
       [&](ilogger_settings& settings) {
         settings.set_path(dir.path().c_str());
         settings.set_max_size_mb(0);
       }},
      {"more files than the sink keeps",
       [&](ilogger_settings& settings) {
         settings.set_path(dir.path().c_str());
         settings.set_max_files(1000000);
       }},
  };
  // With no pool at the start, a pool seen after a failed Init must have been left by one of the
  // cases.
  ASSERT_FALSE(spdlog::thread_pool());
  const std::size_t threads = running_threads();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_settings.fill = c.fill;
    log_capture log;
    EXPECT_EQ(STATUS_FAILED, plugin.Init(&host));
    EXPECT_TRUE(log.contains("couldn't setup the logger object"));
    EXPECT_FALSE(spdlog::thread_pool());
    EXPECT_EQ(threads, running_threads_settled_at(threads));
  }
}

TEST_F(LogEnabledPlugin, SecondInitWhileTheLoggerStandsFailsAndTheFirstLoggerKeepsWriting) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  EXPECT_EQ(STATUS_FAILED, plugin.Init(&host));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init"));
  EXPECT_EQ(1u, count("Subscribe"));
  metrics::logging::error("still written");
  plugin.UnInit();
  const auto lines = file_lines();
  // The failed second Init logs through the logger that still stands, so its two lines reach the
  // file ahead of the later one: 2 + 1 = 3.
  ASSERT_EQ(3u, lines.size());
  EXPECT_THAT(lines[0], HasSubstr("error|setup_logger(): "));
  EXPECT_EQ("error|couldn't setup the logger object", lines[1]);
  EXPECT_EQ("error|still written", lines[2]);
}

TEST_F(LogEnabledPlugin, InitAfterUnInitAppendsToTheSameFile) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  metrics::logging::error("first");
  plugin.UnInit();
  EXPECT_FALSE(spdlog::default_logger());
  // Cleared so that the ReleasePlugin found below comes from the second Init, which gives back the
  // handle held since the first.
  calls.clear();
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  metrics::logging::error("second");
  plugin.UnInit();
  EXPECT_THAT(file_lines(), ElementsAre("error|first", "error|second"));
  EXPECT_THAT(calls.entries(), Contains("ReleasePlugin logSettingsPlugin@manager"));
}

TEST_F(LogEnabledPlugin, LevelEventsSetEveryLoggerAndTheFlushLevel) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  auto other = spdlog::create<spdlog::sinks::null_sink_mt>("other");
  events()->OnLogLevelChanged(0);
  EXPECT_EQ(spdlog::level::trace, spdlog::default_logger()->flush_level());
  EXPECT_EQ(spdlog::level::trace, other->level());
  metrics::logging::trace("t");
  metrics::logging::debug("d");
  // Level 6 is off in spdlog, so the error below, level 4, is dropped; the 9 that follows lies
  // past the named levels and is stored as it came.
  events()->OnLogLevelChanged(6);
  metrics::logging::error("silenced");
  events()->OnLogLevelChanged(9);
  EXPECT_EQ(9, static_cast<int>(spdlog::default_logger()->level()));
  plugin.UnInit();
  EXPECT_THAT(file_lines(), ElementsAre("trace|t", "debug|d"));
}

// The layer undoes its own work when the wrapped Init returns a failure: the journal shows UnInit
// with its Stop, the subscription ends and spdlog is shut down. The status comes back unchanged,
// and the error is in the file since it was logged before the shutdown.
TEST_F(LogEnabledPlugin, FailingPluginInitIsWrittenToTheFileThenLoggingEnds) {
  plugin.init_step = [](IPluginHost*) {
    metrics::logging::error("couldn't access dispatcherPlugin: Null component manager");
    return STATUS_NO_INTERFACE;
  };
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(&host));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init", "UnInit", "Stop", "UnInit done"));
  EXPECT_EQ(1u, count("Unsubscribe"));
  EXPECT_FALSE(spdlog::default_logger());
  EXPECT_THAT(file_lines(),
              ElementsAre("error|couldn't access dispatcherPlugin: Null component manager"));
}

TEST_F(LogEnabledPlugin, ThrowingPluginInitIsWrittenToTheFile) {
  // The explicit return type is needed: a lambda that only throws would deduce void. The barrier
  // lies inside the logging layer, so it logs the exception while the file is still open and turns
  // it into STATUS_FAILED.
  plugin.init_step = [](IPluginHost*) -> int { throw std::runtime_error("no root"); };
  EXPECT_EQ(STATUS_FAILED, plugin.Init(&host));
  EXPECT_FALSE(spdlog::default_logger());
  EXPECT_THAT(file_lines(), ElementsAre("error|Init(): no root"));
}

// Init fails before it builds a logger, so UnInit must not shut spdlog down: the capture stays the
// default logger. The wrapped UnInit runs all the same.
TEST_F(LogEnabledPlugin, UnInitWithoutTheLogPluginLeavesLoggingAlone) {
  fake_component_manager empty{calls, "empty"};
  fake_plugin_host bare{calls, &empty};
  log_capture log;
  EXPECT_EQ(STATUS_FAILED, plugin.Init(&bare));
  plugin.UnInit();
  EXPECT_EQ(0u, count("Unsubscribe"));
  EXPECT_EQ("capture", spdlog::default_logger()->name());
  EXPECT_THAT(*plugin.journal, ElementsAre("UnInit", "Stop", "UnInit done"));
}

TEST_F(LogEnabledPlugin, SecondUnInitUnsubscribesAgainAndFindsNothingToShutDown) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  plugin.UnInit();
  plugin.UnInit();
  EXPECT_EQ(2u, count("Unsubscribe"));
  EXPECT_FALSE(spdlog::default_logger());
}

// A returned failure passes through without a log line; an exception is logged and, from Start,
// becomes STATUS_FAILED. The int thrown by Stop is no std::exception and carries no text, hence
// the words unknown exception.
TEST_F(LogEnabledPlugin, StartAndStopPassThroughTheBarrier) {
  log_capture log;
  plugin.start_step = [] { return STATUS_FAILED; };
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  plugin.start_step = []() -> int { throw std::runtime_error("disk full"); };
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  plugin.stop_step = [] { throw 1; };
  plugin.Stop();
  EXPECT_THAT(log.lines(),
              ElementsAre("error|Start(): disk full", "error|Stop(): unknown exception"));
  EXPECT_THAT(*plugin.journal, ElementsAre("Start", "Start", "Stop"));
}

// Level events arrive on one host thread while others log; no line that passes both levels is
// lost.
using LogEnabledPluginConcurrency = LogEnabledPlugin;
TEST_F(LogEnabledPluginConcurrency, LevelEventsWhileOtherThreadsLog) {
  ASSERT_EQ(STATUS_OK, plugin.Init(&host));
  constexpr int kThreads = 4;
  constexpr int kLines = 2000;
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([] {
      for (int i = 0; i < kLines; ++i) metrics::logging::error("line {}", i);
    });
  }
  std::thread events_thread([this] {
    for (int i = 0; i < 500; ++i) events()->OnLogLevelChanged(i % 2 == 0 ? 0 : 4);
  });
  for (auto& thread : loggers) thread.join();
  events_thread.join();
  plugin.UnInit();
  // Error is level 4 and passes both level 0 and level 4, so all 4 * 2000 = 8000 lines must
  // arrive. At no more than 16 bytes each they take about 128 kB, far below the default rotation
  // size of 10 MB, so they stay in one file.
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kLines), file_lines().size());
}

TEST(LogEnabledPluginDestructor, GivesTheLogPluginBackWithoutUnsubscribingOrShuttingDown) {
  temp_dir dir;
  call_log calls;
  fake_log_settings log_settings{calls};
  log_settings.fill = [&](ilogger_settings& settings) { settings.set_path(dir.path().c_str()); };
  fake_component_manager manager{calls};
  manager.offer("logSettingsPlugin", LOG_SETTINGS_IID, &log_settings);
  fake_plugin_host host{calls, &manager};
  auto plugin = std::make_unique<plugin_object>();
  // Copied because the journal has to outlive the plugin: the entry made by the destructor is read
  // after the object is gone.
  auto journal = plugin->journal;
  ASSERT_EQ(STATUS_OK, plugin->Init(&host));
  calls.clear();
  plugin.reset();
  EXPECT_THAT(calls.entries(), ElementsAre("ReleasePlugin logSettingsPlugin@manager"));
  EXPECT_THAT(*journal, ElementsAre("Init", "~plugin"));
  EXPECT_TRUE(spdlog::default_logger());
  // The destructor leaves the logger standing and there is no fixture to end logging, so the test
  // does it, before dir is destroyed.
  spdlog::shutdown();
}

}  // namespace
