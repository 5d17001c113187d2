/*
 * Runs the probe program as real child processes inside a throwaway installation, then checks what
 * it printed and what it left in the metrics file. Separate processes matter because the
 * installation root is looked up once per process, from the place the program runs in. One helper
 * waits for the probe and returns its output as lines; the other starts it in the background and
 * hands back a pid, which the concurrency test must reap itself. The expected figures follow from
 * the probe printing a store's restored hits before it sets new ones.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/store/numbered_record.h"
#include "tests/support/temp_dir.h"

namespace {

using metrics::testing::numbered_file;
using metrics::testing::numbered_file_number;
using metrics::testing::read_file;
using metrics::testing::read_lines;
using metrics::testing::temp_dir;
using metrics::testing::write_file;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// An installation made of the probe program alone, in <temp>/opt/bin, run as a child process so
// that its stores find <temp>/opt as the installation root through the process's own entry.
class storage_process : public ::testing::Test {
 protected:
  // Declaration order matters: installation is built from temp, and file from installation.
  temp_dir temp;
  fs::path installation = temp.path() / "opt";
  fs::path file = installation / "var/metrics/metrics.json";

  void SetUp() override {
    fs::create_directories(installation / "bin");
    fs::copy_file(METRICS_STORAGE_PROBE, installation / "bin/storage_probe");
  }

  // The lines the probe printed, or a failure when it did not exit with 0.
  std::vector<std::string> run(const std::string& mode, const std::string& argument) {
    // Both output streams go into the one pipe, so an unexpected message on either shows up as an
    // extra line and breaks the exact comparisons.
    const auto command =
        (installation / "bin/storage_probe").string() + " " + mode + " '" + argument + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before closing; a probe with more output than the pipe holds
    // would otherwise be cut off while still writing.
    for (size_t n; (n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::vector<std::string> lines;
    std::istringstream is(output);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
  }

  // Starts the probe without waiting for it; what it prints goes to output.
  pid_t start(const std::string& mode, const std::string& argument, const fs::path& output) {
    // The actions run in the child in the order added: stdout is opened on the file first, then
    // stderr is made a copy of it. The other way round, stderr would stay on the parent's stream.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto program = (installation / "bin/storage_probe").string();
    // The strings are only lent for the call; the casts are there because the argument array is
    // declared with non-const pointers. It must end with a null entry.
    std::array<char*, 4> argv = {const_cast<char*>(program.c_str()),
                                 const_cast<char*>(mode.c_str()),
                                 const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(err, 0) << "cannot start " << program;
    // A failed start gives -1, which callers must reject before waiting: waitpid() takes -1 to
    // mean any child.
    return err == 0 ? pid : -1;
  }
};

TEST_F(storage_process, FirstStartCreatesTheFileBelowTheRootAndTheNextStartRestoresIt) {
  EXPECT_THAT(run("save", "7"), ElementsAre("warning|storage(): couldn't open " + file.string() +
                                                ": (2) No such file or directory",
                                            "file|" + file.string(), "hits|0"));
  const auto text = read_file(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
  EXPECT_EQ(nlohmann::json::parse(text)["reverse_proxy"]["cache"]["hits"], 7);

  // The second process prints the 7 saved by the first before setting 8, and logs no warning
  // because the file now exists.
  EXPECT_THAT(run("save", "8"), ElementsAre("file|" + file.string(), "hits|7"));
}

TEST_F(storage_process, RootIsFoundOncePerProcessAndKeptWhenTheInstallationMoves) {
  const auto moved = temp.path() / "moved";
  const auto lines = run("two-stores", moved.string());
  // Both stores name the old path although the directory was renamed between them, so the second
  // did not look the root up again.
  EXPECT_THAT(lines, Contains("file|" + file.string()).Times(2));
  EXPECT_THAT(lines, Contains(HasSubstr(moved.string())).Times(0));
}

TEST_F(storage_process, RootThatCannotBeResolvedFailsTheStoreAndIsTriedAgainByTheNext) {
  const auto lines = run("retry", installation.string());
  // The lines are the exception, the warning, the file and the hits. Had the first store been
  // built, "constructed" would stand in place of the exception.
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0],
            "exception|filesystem error: cannot make canonical path: No such file or "
            "directory [" +
                installation.string() + "]");
  EXPECT_EQ(lines[1], "warning|storage(): couldn't open " + file.string() +
                          ": (2) No such file or directory");
  EXPECT_EQ(lines[2], "file|" + file.string());
}

// Two hosts on one installation, each saving over and over while a reader samples the file: every
// read finds one complete save, no save fails, and no temporary file is left.
TEST_F(storage_process, ConcurrentSavesNeverTearTheFile) {
  // Must stay at or below 1000000 so that the savers' numbers cannot overlap: pid 1234 saves
  // 1234000000 to 1234000299.
  constexpr int kSaves = 300;
  fs::create_directories(file.parent_path());
  // A complete file is there before either saver starts, so the reader never meets a missing one
  // and the first stores have no reason to warn.
  write_file(file, numbered_file(0));
  std::array<pid_t, 2> savers{};
  std::array<fs::path, 2> outputs;
  std::array<bool, 2> exited{};
  for (std::size_t i = 0; i < savers.size(); ++i) {
    outputs[i] = temp.path() / ("saver-" + std::to_string(i) + ".out");
    savers[i] = start("saves", std::to_string(kSaves), outputs[i]);
    ASSERT_GT(savers[i], 0);
  }

  int reads = 0;
  int torn = 0;
  std::string first_torn;
  for (auto running = savers.size(); running > 0;) {
    const auto text = read_file(file);
    ++reads;
    // A negative number means the text is not one whole numbered save. Only the first such text is
    // kept for the message.
    if (numbered_file_number(text) < 0 && torn++ == 0) first_torn = text;
    running = 0;
    for (std::size_t i = 0; i < savers.size(); ++i) {
      if (exited[i]) continue;
      int status = 0;
      // With WNOHANG, 0 means the child is still running. Once reaped, a pid must not be waited
      // for again, which is what exited records.
      if (::waitpid(savers[i], &status, WNOHANG) == 0) {
        ++running;
        continue;
      }
      exited[i] = true;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
  }

  EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first:\n" << first_torn;
  for (const auto& output : outputs) EXPECT_THAT(read_lines(output), IsEmpty()) << output;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, ElementsAre("metrics.json"));
  // The save that completed last decides: the last one of either saver.
  const auto last = [](pid_t pid) { return std::int64_t{pid} * 1000000 + kSaves - 1; };
  EXPECT_THAT(numbered_file_number(read_file(file)), AnyOf(last(savers[0]), last(savers[1])));
}

}  // namespace
