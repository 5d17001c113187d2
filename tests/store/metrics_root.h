#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
  // A save's temporary file as the lines of logged() name it, its random part masked.
  std::filesystem::path tmp = dir / "metrics.json.<random>.tmp";
  // The glob that every temporary file of a save matches.
  std::filesystem::path any_tmp = dir / "metrics.json.*.tmp";
  log_capture log;
  safe_data record;

  // The log lines with the random part of every temporary file's name masked.
  std::vector<std::string> logged() const {
    static const std::regex random_part(R"(metrics\.json\.[0-9a-f]{12}\.tmp)");
    auto lines = log.lines();
    for (auto& line : lines)
      line = std::regex_replace(line, random_part, "metrics.json.<random>.tmp");
    return lines;
  }
  // The names in the metrics directory beside metrics.json: temporary files left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.path() != file) names.push_back(entry.path().filename().string());
    }
    return names;
  }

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
