#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using metrics::testing::read_file;
using metrics::testing::temp_dir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// An installation made of the probe program alone, in <temp>/opt/bin, run as a child process so
// that its stores find <temp>/opt as the installation root through the process's own entry.
class storage_process : public ::testing::Test {
 protected:
  temp_dir temp;
  fs::path installation = temp.path() / "opt";
  fs::path file = installation / "var/metrics/metrics.json";

  void SetUp() override {
    fs::create_directories(installation / "bin");
    fs::copy_file(METRICS_STORAGE_PROBE, installation / "bin/storage_probe");
  }

  // The lines the probe printed, or a failure when it did not exit with 0.
  std::vector<std::string> run(const std::string& mode, const std::string& argument) {
    const auto command =
        (installation / "bin/storage_probe").string() + " " + mode + " '" + argument + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::vector<std::string> lines;
    std::istringstream is(output);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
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

  EXPECT_THAT(run("save", "8"), ElementsAre("file|" + file.string(), "hits|7"));
}

TEST_F(storage_process, RootIsFoundOncePerProcessAndKeptWhenTheInstallationMoves) {
  const auto moved = temp.path() / "moved";
  const auto lines = run("two-stores", moved.string());
  EXPECT_THAT(lines, Contains("file|" + file.string()).Times(2));
  EXPECT_THAT(lines, Contains(HasSubstr(moved.string())).Times(0));
}

TEST_F(storage_process, RootThatCannotBeResolvedFailsTheStoreAndIsTriedAgainByTheNext) {
  const auto lines = run("retry", installation.string());
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0],
            "exception|filesystem error: cannot make canonical path: No such file or "
            "directory [" +
                installation.string() + "]");
  EXPECT_EQ(lines[1], "warning|storage(): couldn't open " + file.string() +
                          ": (2) No such file or directory");
  EXPECT_EQ(lines[2], "file|" + file.string());
}

}  // namespace
