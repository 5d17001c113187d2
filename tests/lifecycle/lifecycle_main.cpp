// gtest's main with one option of its own: --rounds=N, the lifecycle rounds to run (default 1000).
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/lifecycle/lifecycle_rounds.h"

namespace metrics::testing {

int& lifecycle_rounds() {
  static int rounds = 1000;
  return rounds;
}

}  // namespace metrics::testing

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      metrics::testing::lifecycle_rounds() = std::atoi(argv[i] + 9);
    }
  }
  return RUN_ALL_TESTS();
}
