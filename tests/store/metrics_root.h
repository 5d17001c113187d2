#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "store/data.h"
#include "tests/store/record_fields.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace metrics::testing {

// A temporary installation root with the paths of its metrics file, a live record and the log.
class metrics_root : public ::testing::Test {
 protected:
  temp_dir root;
  std::filesystem::path dir = root.path() / "var/metrics";
  std::filesystem::path file = dir / "metrics.json";
  std::filesystem::path tmp = dir / "metrics.json.tmp";
  log_capture log;
  safe_data record;

  std::chrono::seconds data_age() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            record.period_start);
  }
  bool all_figures_zero() const {
    for (const auto& field : kAtomicFields) {
      if ((record.*field.member).load() != 0) return false;
    }
    return true;
  }
};

}  // namespace metrics::testing
