/*
 * Drives the reporting functions by metric id and checks which member of the record each call
 * changes. The main test crosses five operations with 24 ids on a seeded record and compares its
 * text form before and after with a table of expected effects, so a wrong mapping shows as an
 * extra or missing entry. The other tests cover running totals, null texts, exact matching of
 * feature names, the staging and configuration reset events, and the calls that must finish while
 * another thread holds the record's mutex.
 */
#include "store/reporting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/store/record_fields.h"

namespace {

using metrics::metric_id;
using metrics::safe_data;
using metrics::testing::changed_fields;
using metrics::testing::fields_of;
using metrics::testing::kAtomicFields;

enum class op { add, set, set_string, add_string, remove_string };

// Labels for the failure trace. They repeat the arguments that apply passes, so the two have to be
// changed together.
const char* name_of(op o) {
  switch (o) {
    case op::add:
      return "add(-42)";
    case op::set:
      return "set(9)";
    case op::set_string:
      return "set_string(\"new\")";
    case op::add_string:
      return "add_string(\"new\")";
    case op::remove_string:
      return "remove_string(\"old\")";
  }
  return "?";
}

// The arguments are chosen to show against the seeded values: 40 - 42 gives -2, which also takes a
// counter below zero, 9 differs from 40, and "new" differs from "old". With an id the operation
// does not own, the call has to leave the record as it was.
void apply(op o, safe_data& live, metric_id id) {
  switch (o) {
    case op::add:
      metrics::add(live, id, -42);
      break;
    case op::set:
      metrics::set(live, id, 9);
      break;
    case op::set_string:
      metrics::set_string(live, id, "new");
      break;
    case op::add_string:
      metrics::add_string(live, id, "new");
      break;
    case op::remove_string:
      metrics::remove_string(live, id, "old");
      break;
  }
}

// Every counter and gauge at 40, both texts "old", the set {"old"}.
void seed(safe_data& live) {
  // A start other than 0 tells adding from setting: a gauge that wrongly added 9 would read 49,
  // and a counter that wrongly took the value would read -42.
  for (const auto& f : kAtomicFields) {
    (live.*f.member).store(40);
  }
  live.version = "old";
  live.cache_path = "old";
  live.active_features = {"old"};
}

// One permitted change: after the operation on id, the entry named field in fields_of reads as the
// text after, and no other entry differs.
struct effect {
  op operation;
  metric_id id;
  const char* field;
  const char* after;
};

// The metric table: which operation owns which id. Every pairing not listed changes nothing.
const effect kEffects[] = {
    {op::add, 2, "general_cfg_resets", "-2"},
    {op::add, 3, "proxy_cfg_resets", "-2"},
    {op::add, 4, "upstream_4xx", "-2"},
    {op::add, 5, "upstream_5xx", "-2"},
    {op::add, 6, "upstream_timeouts", "-2"},
    {op::add, 7, "upstream_dns_errors", "-2"},
    {op::add, 8, "upstream_tcp_resets", "-2"},
    {op::add, 9, "conn_started", "-2"},
    {op::add, 10, "conn_completed", "-2"},
    {op::add, 13, "cache_hits", "-2"},
    {op::add, 14, "cache_misses", "-2"},
    {op::add, 15, "cache_revalidations", "-2"},
    {op::add, 16, "cache_evicted_bytes", "-2"},
    {op::add, 17, "update_cfg_resets", "-2"},
    {op::set, 18, "product_total", "9"},
    {op::set, 19, "product_aged", "9"},
    {op::set, 20, "signatures_total", "9"},
    {op::set, 21, "signatures_aged", "9"},
    {op::set_string, 0, "version", "new"},
    {op::set_string, 11, "cache_path", "new"},
    {op::add_string, 1, "active_features", "new|old"},
    {op::remove_string, 1, "active_features", ""},
};

// Ids 0 to 21 span the table, and 12 lies among them without an entry, so it must change nothing.
// 22 is the first id past the table, and the largest 32-bit value stands for a negative id
// converted to unsigned.
std::vector<metric_id> all_ids() {
  std::vector<metric_id> ids;
  for (metric_id id = 0; id <= 22; ++id) {
    ids.push_back(id);
  }
  ids.push_back(4294967295u);  // -1 from the host
  return ids;
}

TEST(Reporting, EachOperationChangesOnlyTheMemberOfItsOwnIds) {
  for (op o : {op::add, op::set, op::set_string, op::add_string, op::remove_string}) {
    for (metric_id id : all_ids()) {
      SCOPED_TRACE(std::string(name_of(o)) + " id " + std::to_string(id));
      // A fresh record for each pairing keeps one operation's effect out of the next comparison.
      safe_data live;
      seed(live);
      const auto before = fields_of(live);

      apply(o, live, id);

      std::map<std::string, std::string> expected;
      // With no matching entry the map stays empty, and the comparison then demands that nothing
      // changed. For example, add on id 4 expects upstream_4xx at "-2", while add on id 18, a
      // gauge, expects an empty map.
      for (const auto& e : kEffects) {
        if (e.operation == o && e.id == id) {
          expected[e.field] = e.after;
        }
      }
      EXPECT_EQ(expected, changed_fields(before, fields_of(live)));
    }
  }
}

TEST(Reporting, AddAccumulatesAndWrapsInTwosComplement) {
  safe_data live;
  metrics::add(live, metrics::ids::upstream_4xx, -2);
  EXPECT_EQ(-2, live.upstream_4xx.load());
  metrics::add(live, metrics::ids::upstream_4xx, 5);
  EXPECT_EQ(3, live.upstream_4xx.load());

  // One above the largest 64-bit value has to come out as the smallest, so the counter neither
  // saturates nor stops.
  live.cache_evicted_bytes.store(std::numeric_limits<std::int64_t>::max());
  metrics::add(live, metrics::ids::cache_evicted_bytes, 1);
  EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), live.cache_evicted_bytes.load());
}

TEST(Reporting, SetStringWithNullTextEmptiesTheText) {
  safe_data live;
  // Both texts start filled, because a null that was merely ignored would go unnoticed on empty
  // ones.
  live.version = "1.0";
  live.cache_path = "/cache";
  metrics::set_string(live, metrics::ids::version, nullptr);
  metrics::set_string(live, metrics::ids::cache_path, nullptr);
  EXPECT_EQ("", live.version);
  EXPECT_EQ("", live.cache_path);
}

// The adds run in order, then the removes, and expected is the set left at the end.
struct feature_case {
  const char* name;
  std::vector<const char*> adds;
  std::vector<const char*> removes;
  metrics::feature_set expected;
};

TEST(Reporting, FeatureSetKeepsEachNameOnceAndRemovesOnlyExactMatches) {
  const feature_case cases[] = {
      {"same text twice is kept once", {"cache", "cache"}, {}, {"cache"}},
      {"removing an added text", {"cache"}, {"cache"}, {}},
      {"removing a missing text", {"cache"}, {"proxy"}, {"cache"}},
      {"removal needs the same length", {"cache"}, {"cach", "caches"}, {"cache"}},
      {"removal needs the same bytes", {"cache"}, {"Cache"}, {"cache"}},
      {"null texts are ignored", {nullptr, "cache"}, {nullptr}, {"cache"}},
      {"the empty text is a name", {""}, {}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    safe_data live;
    // The removal cases stand one byte either side of the stored name: "cach" is a prefix of
    // "cache" and "caches" extends it, so comparing only the shorter length would wrongly remove
    // it. "Cache" has the right length but differs in case.
    for (const char* text : c.adds) {
      metrics::add_string(live, metrics::ids::active_features, text);
    }
    for (const char* text : c.removes) {
      metrics::remove_string(live, metrics::ids::active_features, text);
    }
    EXPECT_EQ(c.expected, live.active_features);
  }
}

TEST(Reporting, StagingEventAddsAndRemovesTheStagingFeature) {
  safe_data live;
  metrics::staging_changed(live, true);
  // The event may repeat without a change of state: a second true must not add a second element,
  // and a second false must accept that the name is already gone.
  metrics::staging_changed(live, true);
  EXPECT_EQ(metrics::feature_set{"staging"}, live.active_features);

  metrics::staging_changed(live, false);
  EXPECT_TRUE(live.active_features.empty());
  metrics::staging_changed(live, false);
  EXPECT_TRUE(live.active_features.empty());

  // The same element as the one reported through id 1.
  metrics::add_string(live, metrics::ids::active_features, "staging");
  metrics::staging_changed(live, false);
  EXPECT_TRUE(live.active_features.empty());
}

TEST(Reporting, EachConfigResetRaisesGeneralResetsByOne) {
  safe_data live;
  // This event raises the same member that add reaches through id 2.
  metrics::config_reset(live);
  metrics::config_reset(live);
  EXPECT_EQ(2, live.general_cfg_resets.load());
}

// A reporting thread must never wait for the store mutex on the counter, gauge and null-text
// paths: run them while another thread holds it.
TEST(Reporting, LockFreePathsCompleteWhileTheStoreMutexIsHeld) {
  safe_data live;
  // Taken before the task starts, so a call in it that locks this mutex is certain to block.
  std::unique_lock lock(live.mutex);
  auto done = std::async(std::launch::async, [&live] {
    metrics::add(live, metrics::ids::cache_hits, 1);
    metrics::set(live, metrics::ids::product_total, 7);
    metrics::config_reset(live);
    metrics::add_string(live, metrics::ids::active_features, nullptr);
    metrics::remove_string(live, metrics::ids::active_features, nullptr);
  });
  // The time limit turns a blocked call into a failed expectation. The result is kept rather than
  // checked here, because the mutex has to be released first.
  const bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Unlocking comes before the wait: a task stuck on the mutex could otherwise never end, and the
  // wait would hang with it.
  lock.unlock();
  done.wait();
  EXPECT_TRUE(finished);
  EXPECT_EQ(1, live.cache_hits.load());
  EXPECT_EQ(7, live.product_total.load());
  EXPECT_EQ(1, live.general_cfg_resets.load());
}

}  // namespace
