/*
 * Checks how a snapshot closes a reporting period: traffic counters move to the output and restart
 * at 0, while configuration resets, gauges and texts are copied and stay in the live record. The
 * last test races adds and text changes against repeated snapshots, then balances the totals once
 * the threads have ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "store/reporting.h"
#include "store/snapshot.h"
#include "tests/store/record_fields.h"

namespace {

using metrics::data;
using metrics::safe_data;
using metrics::testing::fields_of;
using metrics::testing::kAtomicFields;
namespace ids = metrics::ids;

// The counters a snapshot sets back to 0. The other atomics, ids 2, 3, 17 and the gauges from 18
// on, keep their values.
const metrics::metric_id kTrafficIds[] = {4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16};
// The traffic ids plus the configuration resets 2, 3 and 17.
const metrics::metric_id kCounterIds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17};

bool is_traffic(metrics::metric_id id) {
  return std::find(std::begin(kTrafficIds), std::end(kTrafficIds), id) != std::end(kTrafficIds);
}

TEST(Snapshot, MovesTrafficCountersAndResetsThemInLive) {
  safe_data live;
  metrics::add(live, ids::upstream_4xx, 3);
  data out;
  metrics::take_snapshot(live, out);
  EXPECT_EQ(3, out.upstream_4xx.load());
  EXPECT_EQ(0, live.upstream_4xx.load());

  // Nothing was added in between, so a first snapshot that copied without resetting would show its
  // 3 again here.
  data second;
  metrics::take_snapshot(live, second);
  for (const auto& f : kAtomicFields) {
    if (is_traffic(f.id)) {
      EXPECT_EQ(0, (second.*f.member).load()) << f.name;
    }
  }
}

TEST(Snapshot, KeepsConfigResetsAndGaugesInLive) {
  safe_data live;
  // Each member gets a value of its own, such as 104 for upstream_4xx, so a copy into the wrong
  // member is noticed.
  for (const auto& f : kAtomicFields) {
    (live.*f.member).store(100 + f.id);
  }
  live.version = "1.0.0.0";
  live.cache_path = "/var/cache";
  live.active_features = {"staging", "Alpha"};
  const auto before = fields_of(live);

  data out;
  metrics::take_snapshot(live, out);

  EXPECT_EQ(before, fields_of(out));
  for (const auto& f : kAtomicFields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(is_traffic(f.id) ? 0 : 100 + f.id, (live.*f.member).load());
  }
  EXPECT_EQ("1.0.0.0", live.version);
  EXPECT_EQ("/var/cache", live.cache_path);
  EXPECT_EQ((metrics::feature_set{"Alpha", "staging"}), live.active_features);
}

TEST(Snapshot, HandsOverThePeriodAndStartsANewOne) {
  safe_data live;
  // Moving the start back makes the closed period's start clearly different from the new one.
  live.period_start -= std::chrono::seconds(30);
  const auto closed_start = live.period_start;
  data out;
  const auto before = std::chrono::steady_clock::now();
  metrics::take_snapshot(live, out);
  const auto after = std::chrono::steady_clock::now();

  EXPECT_EQ(closed_start, out.period_start);
  EXPECT_LE(before, live.period_start);
  EXPECT_GE(after, live.period_start);
}

// An Add racing the exchange must land wholly in one period: nothing lost, nothing counted twice.
TEST(SnapshotConcurrency, EveryAddLandsInExactlyOnePeriod) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  safe_data live;
  std::atomic<bool> adding_done{false};
  // Only the reader thread appends, and the main thread looks at it after joining that thread, so
  // no lock is needed.
  std::vector<std::unique_ptr<data>> snapshots;

  std::thread reader([&] {
    while (!adding_done.load()) {
      auto out = std::make_unique<data>();
      metrics::take_snapshot(live, *out);
      snapshots.push_back(std::move(out));
    }
  });
  // Texts and features change under the mutex while snapshots copy them.
  std::thread texts([&] {
    for (int i = 0; !adding_done.load(); ++i) {
      metrics::staging_changed(live, i % 2 == 0);
      metrics::set_string(live, ids::version, i % 2 == 0 ? "even" : "odd");
    }
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&live, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (auto id : kCounterIds) {
          // Thread t adds t + 1, so one round of the four threads adds 1 + 2 + 3 + 4 = 10 to each
          // id.
          metrics::add(live, id, t + 1);
        }
      }
    });
  }
  for (auto& a : adders) {
    a.join();
  }
  // Set only after the adders are joined, so that snapshots keep running for as long as values are
  // added.
  adding_done.store(true);
  reader.join();
  texts.join();

  // 20000 rounds of 10 make 200000 for each counter.
  constexpr std::int64_t kAdded = std::int64_t{kRounds} * (1 + 2 + 3 + 4);
  for (const auto& f : kAtomicFields) {
    if (f.id >= ids::product_total) {
      continue;  // gauges
    }
    SCOPED_TRACE(f.name);
    if (is_traffic(f.id)) {
      // Adds made after the last snapshot are still in the live record, so the sum starts from
      // there.
      std::int64_t sum = (live.*f.member).load();
      for (const auto& s : snapshots) {
        sum += ((*s).*f.member).load();
      }
      EXPECT_EQ(kAdded, sum);
    } else {
      // Snapshots never reset these, so the live value alone holds the full total.
      EXPECT_EQ(kAdded, (live.*f.member).load());
    }
  }
  for (const auto& s : snapshots) {
    // The version is empty in a snapshot taken before the first text was set.
    EXPECT_TRUE(s->version.empty() || s->version == "even" || s->version == "odd");
  }
}

}  // namespace
