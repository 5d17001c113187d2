#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "store/data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace metrics::testing {

// Every counter and gauge of the record, in declaration order.
inline constexpr std::array<counter data::*, 18> all_figures = {
    &data::general_cfg_resets,  &data::proxy_cfg_resets,  &data::upstream_4xx,
    &data::upstream_5xx,        &data::upstream_timeouts, &data::upstream_dns_errors,
    &data::upstream_tcp_resets, &data::conn_started,      &data::conn_completed,
    &data::cache_hits,          &data::cache_misses,      &data::cache_revalidations,
    &data::cache_evicted_bytes, &data::update_cfg_resets, &data::product_total,
    &data::product_aged,        &data::signatures_total,  &data::signatures_aged};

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
    for (auto figure : all_figures) {
      if ((record.*figure).load() != 0) return false;
    }
    return true;
  }
};

}  // namespace metrics::testing
