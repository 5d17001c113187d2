#include "frame/setup_logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "frame/log.h"
#include "frame/logger_settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using metrics::testing::log_capture;
using metrics::testing::read_lines;
using metrics::testing::temp_dir;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// spdlog's registry is process-wide: every test leaves it without loggers and thread pool.
class SetupLogger : public ::testing::Test {
 protected:
  SetupLogger() { settings.set_path((dir.path() / "logs").c_str()); }
  ~SetupLogger() override { spdlog::shutdown(); }

  fs::path log_file() const { return dir.path() / "logs" / "metrics.log"; }

  temp_dir dir;
  logger_settings settings;
};

TEST_F(SetupLogger, DefaultsWriteInfoLinesInTheDefaultPatternToNameDotLog) {
  ASSERT_TRUE(setup_logger("metrics", &settings));
  auto logger = spdlog::default_logger();
  ASSERT_TRUE(logger);
  EXPECT_EQ("metrics", logger->name());
  EXPECT_EQ(spdlog::level::info, logger->level());
  EXPECT_EQ(spdlog::level::info, logger->flush_level());
  EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::async_logger>(logger));
  EXPECT_TRUE(spdlog::thread_pool());

  metrics::logging::debug("not at info");
  metrics::logging::warn("disk {}", "low");
  spdlog::shutdown();  // the worker writes out the queue and the file is closed

  const auto lines = read_lines(log_file());
  ASSERT_EQ(1u, lines.size());
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} metrics \[P:)" +
                        std::to_string(getpid()) + R"(\]\[T:\d+\] \[warning\] disk low)");
  EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
}

TEST_F(SetupLogger, LevelAndPatternComeFromTheSettings) {
  settings.set_level(4);
  settings.set_pattern("%l %v");
  ASSERT_TRUE(setup_logger("metrics", &settings));
  EXPECT_EQ(spdlog::level::err, spdlog::default_logger()->flush_level());
  metrics::logging::warn("dropped");
  metrics::logging::error("kept");
  spdlog::shutdown();
  EXPECT_THAT(read_lines(log_file()), ElementsAre("error kept"));
}

TEST_F(SetupLogger, AppendsToAnExistingFile) {
  settings.set_pattern("%v");
  fs::create_directories(log_file().parent_path());
  { std::ofstream(log_file()) << "earlier\n"; }
  ASSERT_TRUE(setup_logger("metrics", &settings));
  metrics::logging::error("later");
  spdlog::shutdown();
  EXPECT_THAT(read_lines(log_file()), ElementsAre("earlier", "later"));
}

TEST_F(SetupLogger, RotatesAtTheSizeAndKeepsTheFileCount) {
  settings.set_max_size_mb(1);
  settings.set_max_files(2);
  settings.set_pattern("%v");
  ASSERT_TRUE(setup_logger("metrics", &settings));
  const std::string line(1023, 'x');  // 1 KiB with the line end
  for (int i = 0; i < 4 * 1024; ++i) metrics::logging::error("{}", line);
  spdlog::shutdown();

  // Exactly 1,024 lines of 1 KiB fit below a limit of 1 MiB.
  const auto logs = dir.path() / "logs";
  for (const char* name : {"metrics.log", "metrics.1.log", "metrics.2.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(logs / name));
    EXPECT_EQ(1048576u, fs::file_size(logs / name));
  }
  EXPECT_FALSE(fs::exists(logs / "metrics.3.log"));
}

// Catches the size computed in 32 bits, where 4096 MiB is 0 and the sink refuses it.
TEST_F(SetupLogger, SizeOfFourGibibytesIsKeptWhole) {
  settings.set_max_size_mb(4096);
  settings.set_pattern("%v");
  ASSERT_TRUE(setup_logger("metrics", &settings));
  const std::string line(1023, 'x');
  for (int i = 0; i < 2 * 1024; ++i) metrics::logging::error("{}", line);
  spdlog::shutdown();
  EXPECT_EQ(2u * 1048576u, fs::file_size(log_file()));
  EXPECT_FALSE(fs::exists(dir.path() / "logs" / "metrics.1.log"));
}

TEST_F(SetupLogger, ZeroSizeFailsWithTheSinkText) {
  settings.set_max_size_mb(0);
  log_capture log;
  EXPECT_FALSE(setup_logger("metrics", &settings));
  EXPECT_THAT(log.lines(), ElementsAre(StartsWith("error|setup_logger(): ")));
  EXPECT_TRUE(log.contains("max_size"));
  EXPECT_EQ("capture", spdlog::default_logger()->name());
}

TEST_F(SetupLogger, TakenNameFailsAndTheStandingLoggerStays) {
  settings.set_pattern("%v");
  ASSERT_TRUE(setup_logger("metrics", &settings));
  auto first = spdlog::default_logger();
  EXPECT_FALSE(setup_logger("metrics", &settings));
  EXPECT_EQ(first, spdlog::default_logger());
  metrics::logging::error("still here");
  spdlog::shutdown();
  const auto lines = read_lines(log_file());
  ASSERT_EQ(2u, lines.size());
  EXPECT_THAT(lines[0], StartsWith("setup_logger(): "));
  EXPECT_EQ("still here", lines[1]);
}

TEST_F(SetupLogger, DirectoryIsJoinedWithTheNameUnchanged) {
  settings.set_path((dir.path().string() + "/logs/").c_str());
  ASSERT_TRUE(setup_logger("metrics", &settings));
  auto sink = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(
      spdlog::default_logger()->sinks().at(0));
  ASSERT_TRUE(sink);
  EXPECT_EQ(dir.path().string() + "/logs//metrics.log", sink->filename());
}

TEST(LogFileName, EmptyDirectoryIsTheRoot) {
  EXPECT_EQ("/metrics.log", log_file_name("", "metrics"));
}

}  // namespace
