/*
 * Checks writing a metrics record to a stream and reading it back. A save has to return its stream
 * and end in a line feed, and a load has to report a refused document through failbit. The last
 * test saves while another thread rewrites the texts under the record's mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "store/metrics_stream.h"
#include "tests/support/log_capture.h"

namespace {

TEST(metrics_stream, SaveWritesTheIndentedDocumentAndOneLineFeed) {
  metrics::safe_data record;
  record.cache_hits = 10;
  std::ostringstream os;
  EXPECT_EQ(&save(os, record), &os);

  const auto text = os.str();
  ASSERT_EQ(text.back(), '\n');
  // These 23 characters fix the two-space indent and active_features as the first key.
  EXPECT_EQ(text.substr(0, 23), "{\n  \"active_features\": ");
  EXPECT_EQ(nlohmann::json::parse(text)["reverse_proxy"]["cache"]["hits"], 10);
}

TEST(metrics_stream, LoadSetsFailbitOnlyWhenTheFileIsRefused) {
  metrics::testing::log_capture log;
  metrics::safe_data record;
  std::istringstream good(R"({"reverse_proxy": {"cache": {"hits": 4}}})");
  EXPECT_EQ(&load(good, record), &good);
  EXPECT_FALSE(good.fail());
  EXPECT_EQ(record.cache_hits.load(), 4);

  std::istringstream refused("[]");
  EXPECT_TRUE(load(refused, record).fail());
  // The 4 comes from the good document: refusing an empty array changes nothing here.
  EXPECT_EQ(record.cache_hits.load(), 4);
}

TEST(metrics_stream_Concurrency, SaveCopiesTheTextsAsOneStateWhileTheyChange) {
  metrics::safe_data record;
  record.version = "v0";
  record.active_features = {"f0"};
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    for (int i = 0; !done.load(); ++i) {
      record.cache_hits.fetch_add(1);
      std::lock_guard lock(record.mutex);
      record.version = "v" + std::to_string(i);
      record.active_features = {"f" + std::to_string(i)};
    }
  });

  for (int i = 0; i < 200; ++i) {
    std::ostringstream os;
    save(os, record);
    const auto saved = nlohmann::json::parse(os.str());
    const auto version = saved["version"].get<std::string>();
    // Version "v17" gives "17", so the features must be ["f17"]; a save that copied the two under
    // separate locks could pair v17 with f18.
    ASSERT_EQ(saved["active_features"], nlohmann::json::array({"f" + version.substr(1)}))
        << "version and features from different moments";
  }
  done = true;
  reporter.join();
}

}  // namespace
