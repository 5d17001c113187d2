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
#include "store/metrics_stream.h"
#include "tests/store/metrics_root.h"

namespace {

using metrics::testing::kAtomicFields;
using metrics::testing::metrics_root;
using metrics::testing::read_file;
namespace fs = std::filesystem;

// A record whose every figure and text follows from n, so that the complete file written for it
// can be rebuilt. The period starts now: the age stays 0 while a save takes under a second.
void fill(metrics::safe_data& record, std::int64_t n) {
  for (const auto& field : kAtomicFields) (record.*field.member) = n;
  record.version = "1.0.0." + std::to_string(n);
  record.active_features = {"feature-" + std::to_string(n)};
  record.period_start = std::chrono::steady_clock::now();
}

std::string complete_file(std::int64_t n) {
  metrics::safe_data record;
  fill(record, n);
  std::ostringstream os;
  save(os, record);
  return os.str();
}

[[noreturn]] void save_forever(const fs::path& file, std::int64_t first) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  try {
    metrics::safe_data record;
    for (std::int64_t n = first; n < first + 100000; ++n) {
      fill(record, n);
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
    metrics::safe_data record;
    fill(record, 0);
    save_file(file, record);
  }

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 6000);
  int interrupted = 0;
  std::set<std::int64_t> seen;
  for (int i = 1; i <= kills; ++i) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) save_forever(file, std::int64_t{i} * 1000000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself, status " << status;
    if (fs::exists(tmp)) ++interrupted;

    const auto text = read_file(file);
    nlohmann::json saved;
    ASSERT_NO_THROW(saved = nlohmann::json::parse(text)) << "after kill " << i << ":\n" << text;
    const auto n = saved["reverse_proxy"]["upstream"]["4xx"].get<std::int64_t>();
    ASSERT_EQ(text, complete_file(n)) << "after kill " << i << ": not one complete save";
    seen.insert(n);
  }
  std::cout << kills << " saving children killed, " << interrupted
            << " of them in the middle of a save; every file parsed and was one complete save ("
            << seen.size() << " different ones)\n";
  EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
  EXPECT_GT(seen.size(), 1u) << "no save completed between kills";
}

}  // namespace
