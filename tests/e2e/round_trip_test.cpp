// Figures reported to metrics-host reach the plugin, come back through metrics-query and curl,
// and survive a restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "host_fixture.h"
#include "service/cipher.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using pointer = json::json_pointer;

// Lines to report, the JSON pointer of the member they change and its value in the next document.
struct report_case {
  const char* lines;
  const char* member;
  json expected;
};

// Run in order on one host; each read closes a counting period, so every traffic counter case
// starts from 0, while the kept counters and the texts carry over.
const report_case kReports[] = {
    {"add 4 3", "/reverse_proxy/upstream/4xx", 3},
    {"add 9 2\nadd 9 -1", "/reverse_proxy/downstream/conn_started", 1},
    {"add 14 5\nadd 15 6", "/reverse_proxy/upstream/200", 11},
    {"set 18 42", "/update_plugin/locations/product/total", 42},
    {"setstr 0 7.7.7.7", "/version", "7.7.7.7"},
    {"addstr 1 beta feature", "/active_features", json::array({"beta feature"})},
    {"rmstr 1 beta feature", "/active_features", json::array()},
    {"staging on", "/active_features", json::array({"staging"})},
    {"staging off", "/active_features", json::array()},
    {"reset\nreset", "/general_settings/cfg_resets", 2},
    {"add 3 4", "/reverse_proxy/cfg_resets", 4},
    {"add 17 1", "/update_plugin/cfg_resets", 1},
};

// The expected values are the net effect of a case's lines: 2 and then -1 on ID 9 leave 1, while
// IDs 14 and 15 feed the same member, so 5 and 6 give 11. A new case has to allow for the kept
// counters and texts that earlier ones left behind.
TEST(HostRoundTrip, EachReportingCommandReachesItsMetric) {
  installation where;
  running_host host(where, {"--allow-access"});
  for (const report_case& c : kReports) {
    SCOPED_TRACE(c.lines);
    host.report(c.lines);
    EXPECT_EQ(metrics_document(host).at(pointer(c.member)), c.expected);
  }
  EXPECT_EQ(host.stop(SIGTERM), 0);
}

TEST(HostRoundTrip, ReadClosesThePeriodOfTrafficCountersOnly) {
  installation where;
  running_host host(where, {"--allow-access"});
  // One metric of each kind: 13 is a traffic counter, 20 a gauge and 2 a counter kept across
  // reads. Only the first may drop to 0 in the second document.
  host.report("add 13 7\nset 20 9\nadd 2 1");
  const json first = metrics_document(host);
  const json second = metrics_document(host);
  EXPECT_EQ(first.at(pointer("/reverse_proxy/cache/hits")), 7);
  EXPECT_EQ(second.at(pointer("/reverse_proxy/cache/hits")), 0);
  for (const json& doc : {first, second}) {
    EXPECT_EQ(doc.at(pointer("/update_plugin/locations/signatures/total")), 9);
    EXPECT_EQ(doc.at(pointer("/general_settings/cfg_resets")), 1);
  }
}

TEST(HostRoundTrip, CurlWithThePrintedBodyGetsTheEncipheredDocument) {
  installation where;
  running_host host(where, {"--allow-access"});
  host.report("add 5 4");
  const http_result reply = curl_post(host, "/metrics", get_metrics_body(where));
  // An ASSERT, because a refused request has no document to decipher and the parsing below would
  // throw instead of reporting the status.
  ASSERT_EQ(reply.status, 200);
  // Deciphers the body in the test itself, so the format on the wire is checked without relying on
  // metrics-query.
  const json document = json::parse(decrypt(kKey, reply.body));
  const json& result = document.at("Mirvestan.Metrics").at(0);
  EXPECT_EQ(result.at("@name"), "GetMetrics");
  EXPECT_EQ(result.at("error"), 0);
  EXPECT_EQ(result.at(pointer("/output/reverse_proxy/upstream/5xx")), 4);
}

TEST(HostRoundTrip, RestartRestoresTrafficCountersAndContinuesTheDataAge) {
  installation where;
  {
    // The inner scope ends this host before another one starts on the same installation and its
    // metrics file.
    running_host host(where, {"--allow-access"});
    host.report("add 4 3\nadd 13 11\nset 20 5");
    // Lets the data grow at least two whole seconds old, with 100 ms to spare, for the check of
    // the saved data_age.
    std::this_thread::sleep_for(2100ms);
    ASSERT_EQ(host.stop(SIGTERM), 0) << host.process().err();
  }
  const json saved = read_json_file(where.metrics_file);
  EXPECT_EQ(saved.at(pointer("/reverse_proxy/upstream/4xx")), 3);
  EXPECT_GE(saved.at("data_age").get<int>(), 2);

  running_host host(where, {"--allow-access"});
  const json restored = metrics_document(host);
  // No document was read before the stop, so the counting period was still open and its 3 and 11
  // must come back instead of 0.
  EXPECT_EQ(restored.at(pointer("/reverse_proxy/upstream/4xx")), 3);
  EXPECT_EQ(restored.at(pointer("/reverse_proxy/cache/hits")), 11);
  EXPECT_EQ(restored.at(pointer("/update_plugin/locations/signatures/total")), 5);
  // An age that started again from 0 with the new process would fall below the saved one.
  EXPECT_GE(restored.at("data_age").get<int>(), saved.at("data_age").get<int>());
}

struct stop_case {
  const char* name;
  // 0 is free for this use because no signal has that number.
  int signal;  // 0: close standard input
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class HostStop : public ::testing::TestWithParam<stop_case> {};

TEST_P(HostStop, SavesTheFiguresAndExitsCleanly) {
  installation where;
  // Access isn't allowed here, as the figures are checked in the saved file and never requested.
  // The option matters only to the EndOfInput case.
  running_host host(where, {"--exit-on-eof"});
  host.report("add 10 6");
  if (GetParam().signal == 0) {
    host.process().close_stdin();
  } else {
    host.process().signal(GetParam().signal);
  }
  // The file may be read only after the exit, since the host saves on its way out; a failed exit
  // ends the test here.
  ASSERT_EQ(host.process().wait(), 0) << host.process().err();
  EXPECT_EQ(
      read_json_file(where.metrics_file).at(pointer("/reverse_proxy/downstream/conn_completed")),
      6);
}

INSTANTIATE_TEST_SUITE_P(Ways, HostStop,
                         ::testing::Values(stop_case{"SIGTERM", SIGTERM},
                                           stop_case{"SIGINT", SIGINT}, stop_case{"EndOfInput", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostInput, EndWithoutExitOnEofKeepsServing) {
  installation where;
  running_host host(where, {"--allow-access"});
  host.report("add 4 2");
  host.process().close_stdin();
  // The host must still be running 300 ms after its input ended; the figure reported before that
  // must then still be served.
  EXPECT_FALSE(host.process().wait(300ms));
  EXPECT_EQ(metrics_document(host).at(pointer("/reverse_proxy/upstream/4xx")), 2);
}

// Yields an empty text when the file can't be opened, so a missing log shows up as a failed search
// in the callers.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostLog, FileLandsInTheGivenDirectoryWithTheDefaultPattern) {
  installation where;
  running_host host(where, {"--allow-access", "--log-level", "0"});
  metrics_document(host);
  // The log is read only after the host has ended, when nothing more can be added to it.
  ASSERT_EQ(host.stop(SIGTERM), 0);

  const std::string log = read_text(where.log_dir / "metrics.log");
  EXPECT_NE(log.find("successfully started metrics plugin"), std::string::npos) << log;
  EXPECT_NE(log.find("RPC request"), std::string::npos) << log;
  EXPECT_EQ(log.find(kKey), std::string::npos) << "the key reached the log";
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} metrics \[P:\d+\]\[T:\d+\] \[[a-z ]+\] .*)");
  std::istringstream lines(log);
  // Each line has to match as a whole, so a message that spilled over to a second line without the
  // prefix would fail too.
  for (std::string l; std::getline(lines, l);) {
    EXPECT_TRUE(std::regex_match(l, line)) << l;
  }
}

TEST(HostLog, WithoutLogDirLandsBelowTheInstallationRoot) {
  installation where;
  // A directory apart from the expected log location, handed to the host as its working directory:
  // a log path resolved against it would create elsewhere/var.
  const auto elsewhere = where.root / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  running_host host(host_arguments(where, {"--allow-access"}, false), where.key_file,
                    elsewhere.string());
  metrics_document(host);
  ASSERT_EQ(host.stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(where.root / "var/log/tolvane/metrics.log"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "var"));
}

TEST(HostLog, LevelCommandReachesThePluginLogger) {
  installation where;
  running_host host(where, {"--allow-access"});
  metrics_document(host);  // at the default level: no request line
  host.report("level 1");
  metrics_document(host);
  ASSERT_EQ(host.stop(SIGTERM), 0);

  const std::string log = read_text(where.log_dir / "metrics.log");
  const auto first = log.find("RPC request");
  ASSERT_NE(first, std::string::npos) << log;
  // Two documents were read but only the one after "level 1" may leave a request line. Searching
  // from first + 1 finds any second one.
  EXPECT_EQ(log.find("RPC request", first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
