// Text reports that store nothing must not allocate: they run under the store mutex, and an
// allocation there could throw on a call that changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "store/data.h"
#include "store/reporting.h"
#include "tests/allocation/replaced_allocator.h"

namespace {

using metrics::safe_data;
using metrics::testing::allocation_count;
namespace ids = metrics::ids;

// Longer than any text a std::string keeps without the heap.
constexpr const char* kLongName = "a feature name that does not fit in the string itself";

struct report_case {
  const char* name;
  std::function<void(safe_data&)> report;
};

TEST(ReportingAllocation, TextReportsThatStoreNothingAllocateNothing) {
  const report_case cases[] = {
      {"AddString of a present short text",
       [](safe_data& live) { metrics::add_string(live, ids::active_features, "cache"); }},
      {"AddString of a present long text",
       [](safe_data& live) { metrics::add_string(live, ids::active_features, kLongName); }},
      {"AddString of a long text with another id",
       [](safe_data& live) { metrics::add_string(live, ids::cache_hits, kLongName); }},
      {"RemoveString of a missing long text",
       [](safe_data& live) {
         metrics::remove_string(live, ids::active_features, "another name too long to be kept");
       }},
      {"RemoveString of a present long text",
       [](safe_data& live) { metrics::remove_string(live, ids::active_features, kLongName); }},
      {"staging on while present", [](safe_data& live) { metrics::staging_changed(live, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    safe_data live;
    metrics::add_string(live, ids::active_features, "cache");
    metrics::add_string(live, ids::active_features, kLongName);
    metrics::staging_changed(live, true);
    std::size_t allocated;
    {
      allocation_count count;
      c.report(live);
      allocated = count.value();
    }
    EXPECT_EQ(0u, allocated);
  }
}

// The count sees the allocations it is there to see.
TEST(ReportingAllocation, StoringANewTextIsCounted) {
  safe_data live;
  std::size_t allocated;
  {
    allocation_count count;
    metrics::add_string(live, ids::active_features, kLongName);
    allocated = count.value();
  }
  EXPECT_GE(allocated, 1u);
  EXPECT_EQ(1u, live.active_features.count(kLongName));
}

}  // namespace
