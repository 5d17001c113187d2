// A huge line on metrics-host's standard input: reported once, never kept, and the commands
// after it still apply.
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace e2e {
namespace {

TEST(HostCommands, HugeLineIsSkippedWithoutBeingKept) {
  installation where;
  running_host host(where, {"--allow-access"});
  host.report("add 4 1");  // lines 1 and 2, the marker
  const long before = peak_resident_kib(host);
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < 50; ++i) {
    host.process().write(block);
  }
  host.report("\nadd 4 2");  // the huge line is line 3
  const std::string err = host.process().err();
  const std::string reported = "metrics-host: line 3: longer than 4096 bytes; skipped\n";
  const auto at = err.find(reported);
  EXPECT_NE(at, std::string::npos) << err.substr(0, 2000);
  EXPECT_EQ(err.find("longer than", at + reported.size()), std::string::npos)
      << "reported more than once";
  EXPECT_LT(err.size(), 4096u) << "the line came back on standard error";
  const long after = peak_resident_kib(host);
  EXPECT_LT(after - before, 8L * 1024) << "from " << before << " KiB";
  EXPECT_EQ(metrics_document(host).at(nlohmann::json::json_pointer("/reverse_proxy/upstream/4xx")),
            3);
}

}  // namespace
}  // namespace e2e
