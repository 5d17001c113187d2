/*
 * Kills processes while they save a metrics file and checks that the file left behind is always
 * one complete save. For each round the test forks a child that saves numbered records in a loop,
 * kills it after a random delay, and reads the record's number back from the file. Parent and
 * children share only the files on disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "store/metrics_file.h"
#include "tests/store/metrics_root.h"
#include "tests/store/numbered_record.h"

namespace {

using metrics::testing::fill_numbered;
using metrics::testing::metrics_root;
using metrics::testing::numbered_file_number;
using metrics::testing::read_file;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The death signal keeps a child from outliving a killed test, and _exit skips the exit handlers
// inherited through fork.
[[noreturn]] void save_forever(const fs::path& file, std::int64_t first) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  try {
    metrics::safe_data record;
    for (std::int64_t n = first; n < first + 100000; ++n) {
      fill_numbered(record, n);
      save_file(file, record);
    }
  } catch (...) {
    ::_exit(2);
  }
  ::_exit(0);
}

using storage_crash = metrics_root;

TEST_F(storage_crash, SaveKilledAtAnyPointLeavesOneCompleteFile) {
  constexpr int kills = 200;
  fs::create_directories(dir);
  {
    // Gives the first round a complete file even if its child dies before saving anything.
    metrics::safe_data record;
    fill_numbered(record, 0);
    save_file(file, record);
  }

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 6000);
  int interrupted = 0;
  std::set<std::int64_t> seen;
  for (int i = 1; i <= kills; ++i) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // Child 3 counts from 3000000 and saves at most 100000 records, so no two children write the
    // same number.
    if (child == 0) save_forever(file, std::int64_t{i} * 1000000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself, status " << status;
    // Each save first removes what killed ones left, so at most the last one's file is there.
    const auto left = leftovers().size();
    ASSERT_LE(left, 1u) << "after kill " << i;
    if (left == 1) ++interrupted;

    const auto text = read_file(file);
    const auto n = numbered_file_number(text);
    ASSERT_GE(n, 0) << "after kill " << i << ", not one complete save:\n" << text;
    seen.insert(n);
  }
  std::cout << kills << " saving children killed, " << interrupted
            << " of them in the middle of a save; every file parsed and was one complete save ("
            << seen.size() << " different ones)\n";
  // Guards against a run that passes without having interrupted a save.
  EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
  EXPECT_GT(seen.size(), 1u) << "no save completed between kills";

  save_file(file, record);
  EXPECT_THAT(leftovers(), IsEmpty());
}

}  // namespace
