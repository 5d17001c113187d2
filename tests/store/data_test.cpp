/*
 * Checks the layout and the copying of the record that holds the metrics. Two tables drive the
 * tests: kAtomicFields lists the counters by member pointer, for addresses and stores, and
 * fields_of gives the members as names and text, for comparing whole records.
 */
#include "store/data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/store/record_fields.h"

namespace {

using metrics::testing::fields_of;
using metrics::testing::kAtomicFields;

std::uintptr_t address_of(const metrics::data& d, metrics::counter metrics::data::*member) {
  return reinterpret_cast<std::uintptr_t>(&(d.*member));
}

// False sharing between reporting threads: every atomic must start a line of its own, in order.
void expect_one_line_each(const metrics::data& d) {
  for (std::size_t i = 0; i < std::size(kAtomicFields); ++i) {
    SCOPED_TRACE(kAtomicFields[i].name);
    // 64 bytes is the line size assumed here; an address divisible by it starts a line.
    EXPECT_EQ(0u, address_of(d, kAtomicFields[i].member) % 64);
    if (i > 0) {
      // A distance of exactly 64 also pins the order of the table and rules out gaps between the
      // counters.
      EXPECT_EQ(
          64u, address_of(d, kAtomicFields[i].member) - address_of(d, kAtomicFields[i - 1].member));
    }
  }
}

TEST(Data, EachAtomicHasItsOwnCacheLineOnTheStack) {
  metrics::data d;
  expect_one_line_each(d);
}

TEST(Data, EachAtomicHasItsOwnCacheLineOnTheHeap) {
  // The heap is tested apart from the stack because the allocation itself has to honour the type's
  // alignment.
  auto live = std::make_unique<metrics::safe_data>();
  expect_one_line_each(*live);
}

TEST(Data, DefaultRecordIsEmptyAndStartsNow) {
  const auto before = std::chrono::steady_clock::now();
  const metrics::data d;
  const auto after = std::chrono::steady_clock::now();
  for (const auto& [name, value] : fields_of(d)) {
    SCOPED_TRACE(name);
    // Counters read "0" and texts are empty; either is accepted for any field.
    EXPECT_TRUE(value == "0" || value.empty());
  }
  EXPECT_LE(before, d.period_start);
  EXPECT_GE(after, d.period_start);
}

TEST(Data, CopyEqualsSourceMemberByMemberAndLeavesItAlone) {
  metrics::data source;
  // The counters get 1000003, 2000006 and so on, all different, so a copy that swaps two members
  // is noticed.
  std::int64_t value = 1;
  for (const auto& f : kAtomicFields) {
    (source.*f.member).store(value++ * 1000003);
  }
  source.period_start -= std::chrono::seconds(42);
  source.cache_path = "/var/cache/proxy";
  source.version = "1.2.3.4";
  source.active_features = {"staging", "Alpha"};
  const auto original = fields_of(source);

  const metrics::data copy(source);

  EXPECT_EQ(original, fields_of(copy));
  EXPECT_EQ(source.period_start, copy.period_start);
  // Compared again after the copy, to show that the source was not changed.
  EXPECT_EQ(original, fields_of(source));
}

TEST(Data, CopyOfLiveRecordTakesNoLock) {
  metrics::safe_data live;
  live.upstream_4xx.store(5);
  // If copying locked the mutex, this thread would lock it a second time while still holding it.
  std::lock_guard lock(live.mutex);  // a saver copies while holding the store mutex
  const metrics::data copy(live);
  EXPECT_EQ(5, copy.upstream_4xx.load());
}

}  // namespace
