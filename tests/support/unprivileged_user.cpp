#include "tests/support/unprivileged_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <system_error>

namespace metrics::testing {
namespace {

constexpr uid_t kUnprivileged = 65534;

bool hand_over(const std::filesystem::path& work_dir) {
  if (::lchown(work_dir.c_str(), kUnprivileged, kUnprivileged) != 0) return false;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(work_dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (::lchown(it->path().c_str(), kUnprivileged, kUnprivileged) != 0) return false;
  }
  return !ec;
}

[[noreturn]] void run_child(const std::filesystem::path& work_dir,
                            const std::function<void()>& checks) {
  if (!hand_over(work_dir)) {
    std::perror(("cannot hand " + work_dir.string() + " over").c_str());
    ::_exit(2);
  }
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 ||
      ::setuid(kUnprivileged) != 0) {
    std::perror("cannot become the unprivileged user");
    ::_exit(2);
  }
  checks();
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void as_unprivileged_user(const std::filesystem::path& work_dir,
                          const std::function<void()>& checks) {
  if (::geteuid() != 0) {
    checks();
    return;
  }
  // Nothing buffered may be written twice, once by each process.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) run_child(work_dir, checks);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the checks failed as user " << kUnprivileged << " (above), status " << status;
}

}  // namespace metrics::testing
