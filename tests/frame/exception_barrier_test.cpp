/*
 * Checks that a plugin wrapped in the barrier never lets an exception reach its caller: the
 * exception becomes one log line, and Init and Start then return a failure status. Each test
 * replaces steps of a scripted plugin with lambdas, calls the wrapper, and compares the captured
 * log and the plugin's journal of calls. The order in the journal is part of the check, since a
 * failed Init has to be followed by UnInit, which itself runs Stop.
 */
#include "frame/exception_barrier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>

#include <stdexcept>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/scripted_plugin.h"

namespace {

using metrics::testing::log_capture;
using metrics::testing::scripted_plugin;
using ::testing::ElementsAre;

using barrier = ex_safe_serv_plugin<scripted_plugin>;

// Not derived from std::exception, so a handler for standard exceptions cannot catch it.
struct boost_only : virtual boost::exception {};
// Matches handlers of both kinds, so the text that gets logged shows which one is tried first.
struct both_kinds : std::runtime_error, virtual boost::exception {
  both_kinds() : std::runtime_error("what() text") {}
};
using detail_info = boost::error_info<struct tag_detail, std::string>;
struct plain_struct {};

TEST(ExceptionBarrier, InitFailureStatusIsKeptAndUndoneOnceWithoutLogging) {
  log_capture log;
  barrier plugin;
  plugin.init_step = [](IPluginHost*) { return STATUS_NO_INTERFACE; };
  EXPECT_EQ(STATUS_NO_INTERFACE, plugin.Init(nullptr));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init", "UnInit", "Stop", "UnInit done"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(ExceptionBarrier, InitThrowingIsLoggedThenUndoneAndFails) {
  log_capture log;
  barrier plugin;
  // The return type must be spelled out: a lambda that only throws is deduced to return void and
  // would not fit a step that returns a status.
  plugin.init_step = [&](IPluginHost*) -> int { throw std::runtime_error("no root"); };
  // The line must be written before UnInit runs, so that it reaches the logger UnInit ends.
  plugin.uninit_step = [&] {
    // Records how many lines were logged when UnInit ran: "log: 1" in the journal proves that the
    // error was written first.
    plugin.journal->push_back("log: " + std::to_string(log.lines().size()));
  };
  EXPECT_EQ(STATUS_FAILED, plugin.Init(nullptr));
  EXPECT_THAT(log.lines(), ElementsAre("error|Init(): no root"));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init", "UnInit", "Stop", "log: 1", "UnInit done"));
}

TEST(ExceptionBarrier, SuccessfulInitIsNotUndone) {
  barrier plugin;
  EXPECT_EQ(STATUS_OK, plugin.Init(nullptr));
  EXPECT_THAT(*plugin.journal, ElementsAre("Init"));
}

TEST(ExceptionBarrier, StartFailureStatusPassesWithoutLogging) {
  log_capture log;
  barrier plugin;
  plugin.start_step = [] { return STATUS_FAILED; };
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_TRUE(log.lines().empty());
}

TEST(ExceptionBarrier, StartThrowingFailsWithItsText) {
  log_capture log;
  barrier plugin;
  plugin.start_step = []() -> int { throw std::runtime_error("disk full"); };
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  EXPECT_THAT(log.lines(), ElementsAre("error|Start(): disk full"));
}

// "UnInit done" after the throwing Stop shows that the exception is caught around Stop itself and
// does not unwind the rest of UnInit.
TEST(ExceptionBarrier, StopThrowingInsideUnInitIsLoggedAndUnInitGoesOn) {
  log_capture log;
  barrier plugin;
  plugin.stop_step = [] { throw 5; };
  plugin.UnInit();
  EXPECT_THAT(log.lines(), ElementsAre("error|Stop(): unknown exception"));
  EXPECT_THAT(*plugin.journal, ElementsAre("UnInit", "Stop", "UnInit done"));
}

TEST(ExceptionBarrier, DestructorNeitherStopsNorUnInits) {
  auto plugin = std::make_unique<barrier>();
  // Copies the journal's pointer so that the entries can still be read once the plugin is
  // destroyed.
  auto journal = plugin->journal;
  plugin.reset();
  EXPECT_THAT(*journal, ElementsAre("~plugin"));
}

// How each kind of exception out of UnInit is written.
TEST(ExceptionBarrier, ExceptionKindsAreToldApartStandardFirst) {
  boost_only boost_error;
  boost_error << detail_info("disk gone");
  // Taken from the very object that is thrown below, because the text holds details such as type
  // names that cannot be portably written out here.
  std::string boost_text = boost::diagnostic_information(boost_error, true);
  ASSERT_NE(std::string::npos, boost_text.find("disk gone"));
  ASSERT_EQ('\n', boost_text.back());
  boost_text.pop_back();  // the capture drops the final line end

  struct kind_case {
    const char* name;
    std::function<void()> raise;
    std::string line;
  };
  const kind_case cases[] = {
      {"standard", [] { throw std::logic_error("bad state"); }, "error|UnInit(): bad state"},
      {"boost only", [&] { throw boost_error; }, "error|UnInit(): " + boost_text},
      {"both", [] { throw both_kinds(); }, "error|UnInit(): what() text"},
      {"int", [] { throw 7; }, "error|UnInit(): unknown exception"},
      {"plain struct", [] { throw plain_struct(); }, "error|UnInit(): unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log;
    barrier plugin;
    plugin.uninit_step = c.raise;
    plugin.UnInit();
    EXPECT_THAT(log.lines(), ElementsAre(c.line));
  }
}

// With no logger to write to, the exception must still turn into a failure status. The previous
// logger is put back for the tests that follow.
TEST(ExceptionBarrier, NothingIsWrittenWithoutDefaultLogger) {
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(nullptr);
  barrier plugin;
  plugin.start_step = []() -> int { throw std::runtime_error("disk full"); };
  EXPECT_EQ(STATUS_FAILED, plugin.Start());
  spdlog::set_default_logger(previous);
}

}  // namespace
