#include "fresh_host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace contract {
namespace {

namespace fs = std::filesystem;

constexpr char kCopyMark[] = "METRICS_CONTRACT_HOST_COPY";

// Waits for the child for at most a minute, then kills it.
int wait_for(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 || std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the host copy did not finish within a minute";
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void run_copy() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

  std::string pattern = (fs::temp_directory_path() / "metrics-contract-XXXXXX").string();
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const fs::path root = pattern;
  fs::create_directories(root / "bin");
  const fs::path program = root / "bin" / "contract_host";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
  const fs::path output = root / "output.txt";

  // Built before fork: the child may only make async-signal-safe calls until exec.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(kCopyMark) + "=1");
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                             nullptr};

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(root.c_str()) != 0) _exit(126);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  const int status = wait_for(child);
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the host copy ended with status " << status << "; its output:\n"
      << text.str();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace

bool in_fresh_host_process() {
  if (getenv(kCopyMark) != nullptr) return true;
  run_copy();
  return false;
}

fs::path host_root() { return fs::current_path(); }

}  // namespace contract
