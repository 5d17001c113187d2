#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/logger_settings.h"
#include "service/cipher.h"
#include "stand_in_host/form_body.h"
#include "store/data.h"
#include "tests/service/started_plugin.h"
#include "tests/support/temp_dir.h"

namespace {

using metrics::testing::handled_request;
using metrics::testing::log_capture;
using metrics::testing::read_lines;
using metrics::testing::started_plugin;
using metrics::testing::temp_dir;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace ids = metrics::ids;

using PluginRequest = started_plugin;

const char* const kNoReadableCall = R"({"Mirvestan.Metrics":[{"error":3,"output":{}}]})";

// Every counter and gauge with a value of its own, the texts and two features.
void report_everything(metrics::plugin& plugin) {
  plugin.OnConfigReset();
  plugin.Add(ids::general_cfg_resets, 2);
  plugin.Add(ids::proxy_cfg_resets, 4);
  plugin.Add(ids::upstream_4xx, 5);
  plugin.Add(ids::upstream_5xx, 6);
  plugin.Add(ids::upstream_timeouts, 7);
  plugin.Add(ids::upstream_dns_errors, 8);
  plugin.Add(ids::upstream_tcp_resets, 9);
  plugin.Add(ids::conn_started, 10);
  plugin.Add(ids::conn_completed, 11);
  plugin.Add(ids::cache_hits, 12);
  plugin.Add(ids::cache_misses, 13);
  plugin.Add(ids::cache_revalidations, 14);
  plugin.Add(ids::cache_evicted_bytes, 15);
  plugin.Add(ids::update_cfg_resets, 16);
  plugin.Set(ids::product_total, 17);
  plugin.Set(ids::product_aged, 18);
  plugin.Set(ids::signatures_total, 19);
  plugin.Set(ids::signatures_aged, 20);
  plugin.SetString(ids::version, "2.5.0.1");
  plugin.AddString(ids::active_features, "beta");
  plugin.OnStagingChanged(true);
  plugin.AddString(ids::active_features, "Alpha");
}

// The document of report_everything, traffic counters as given; without "data_age".
json expected_document(std::int64_t traffic_scale) {
  const auto t = [&](std::int64_t v) { return v * traffic_scale; };
  return json::parse(
      R"({
    "active_features": ["Alpha", "beta", "staging"],
    "general_settings": {"cfg_resets": 3},
    "reverse_proxy": {
      "cache": {"disk_free_gb": 0, "disk_size_gb": 0, "evicted_bytes": )" +
      std::to_string(t(15)) + R"(, "hits": )" + std::to_string(t(12)) + R"(, "misses": )" +
      std::to_string(t(13)) + R"(, "revalidations": )" + std::to_string(t(14)) + R"(, "used_mb": 0},
      "cfg_resets": 4,
      "downstream": {"conn_completed": )" +
      std::to_string(t(11)) + R"(, "conn_started": )" + std::to_string(t(10)) +
      R"(},
      "upstream": {"200": )" +
      std::to_string(t(27)) + R"(, "4xx": )" + std::to_string(t(5)) + R"(, "5xx": )" +
      std::to_string(t(6)) + R"(, "dns_errors": )" + std::to_string(t(8)) + R"(, "tcp_resets": )" +
      std::to_string(t(9)) + R"(, "timeouts": )" + std::to_string(t(7)) + R"(}
    },
    "update_plugin": {
      "cfg_resets": 16,
      "locations": {"product": {"aged": 18, "total": 17}, "signatures": {"aged": 20, "total": 19}}
    },
    "version": "2.5.0.1"
  })");
}

// The metrics document of a "GetMetrics" result, checked for its shape; "data_age" goes.
json document_of(const json& result) {
  EXPECT_EQ("GetMetrics", result.at("@name"));
  EXPECT_EQ(0, result.at("error"));
  json document = result.at("output");
  const std::int64_t age = document.at("data_age");
  EXPECT_GE(age, 0);
  EXPECT_LE(age, 5);
  document.erase("data_age");
  return document;
}

TEST_F(PluginRequest, ReportsComeBackInTheReplyAndTheReadClosesThePeriod) {
  report_everything(plugin);

  const handled_request first = send(form_body(rpc({"GetMetrics"})));
  EXPECT_TRUE(first.result);
  EXPECT_THAT(first.calls,
              ElementsAre("AddHeader Content-Length: " + std::to_string(first.body.size()),
                          "Write " + std::to_string(first.body.size()), "SetStatus 200"));
  const json results = results_of(first.body);
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(expected_document(1), document_of(results[0]));

  // Traffic counters start again from zero; kept counters, gauges, texts and features stay.
  const handled_request second = send(form_body(rpc({"GetMetrics"})));
  ASSERT_EQ(200u, second.status);
  EXPECT_EQ(expected_document(0), document_of(results_of(second.body)[0]));
}

// Catches a text of a sibling's that is not UTF-8 costing the figures: the read has already
// reset the traffic counters when the document is rendered, so a rendering that fails loses them.
TEST_F(PluginRequest, TextsThatAreNotUtf8StillDeliverTheFiguresOfTheirPeriod) {
  plugin.Add(ids::conn_started, 7);
  plugin.SetString(ids::version, "1.0\xFF");
  plugin.AddString(ids::active_features, "caf\xC3");

  const handled_request reply = send(form_body(rpc({"GetMetrics"})));
  ASSERT_EQ(200u, reply.status);
  const json document = results_of(reply.body).at(0).at("output");
  EXPECT_EQ(7, document["reverse_proxy"]["downstream"]["conn_started"]);
  EXPECT_EQ("1.0\xEF\xBF\xBD", document["version"]);
  EXPECT_EQ(json::array({"caf\xEF\xBF\xBD"}), document["active_features"]);
}

TEST_F(PluginRequest, TwoReadsInOneRequestAreTwoSnapshots) {
  report_everything(plugin);
  const handled_request reply = send(form_body(rpc({"GetMetrics", "GetMetrics"})));
  ASSERT_EQ(200u, reply.status);
  const json results = results_of(reply.body);
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(expected_document(1), document_of(results[0]));
  EXPECT_EQ(expected_document(0), document_of(results[1]));
  EXPECT_EQ(0, results[1]["output"]["data_age"]);
}

TEST_F(PluginRequest, UnknownMethodIsAnsweredInItsPlaceBeforeTheRead) {
  plugin.Add(ids::cache_hits, 3);
  const handled_request reply = send(form_body(rpc({"Foo", "GetMetrics"})));
  ASSERT_EQ(200u, reply.status);
  const json results = results_of(reply.body);
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(json::parse(R"({"error":1,"name":"Foo","output":{}})"), results[0]);
  EXPECT_EQ(3, document_of(results[1])["reverse_proxy"]["cache"]["hits"]);
}

TEST_F(PluginRequest, RequestWithoutReadableCallGetsTheSingleError) {
  const std::string other_key = "another key entirely";
  struct unreadable_case {
    const char* what;
    std::string body;
  };
  const unreadable_case cases[] = {
      {"no JSON", form_body("GetMetrics please")},
      {"empty object", form_body("{}")},
      {"empty call list", form_body(R"({"type":"zimro","data":{"Mirvestan.Metrics":[]}})")},
      {"wrong type", form_body(R"({"type":"other","data":{"Mirvestan.Metrics":[]}})")},
      {"no data", form_body(R"({"type":"zimro"})")},
      {"call without a name", form_body(R"({"data":{"Mirvestan.Metrics":[{"name":"x"}]}})")},
      {"enciphered with another key", form_body(rpc({"GetMetrics"}), other_key)},
  };
  plugin.Add(ids::cache_hits, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const handled_request reply = send(c.body);
    EXPECT_TRUE(reply.result);
    ASSERT_EQ(200u, reply.status);
    EXPECT_EQ(kNoReadableCall, decrypt(key(), reply.body));
  }
  // None of them read the figures.
  EXPECT_EQ(3, plugin.store->record.cache_hits.load());
}

TEST_F(PluginRequest, DebugLevelShowsRequestAndEncipheredReplyButNeverTheKey) {
  const std::string request = rpc({"GetMetrics"});
  const handled_request reply = send(form_body(request));
  ASSERT_EQ(200u, reply.status);
  EXPECT_THAT(log.matching("RPC "), ElementsAre("debug|RPC request \"" + request + "\"",
                                                "debug|RPC response \"" + reply.body + "\""));
  const std::string plain_reply = decrypt(key(), reply.body);
  for (const auto& line : log.lines()) {
    EXPECT_THAT(line, Not(HasSubstr(key())));
    EXPECT_THAT(line, Not(HasSubstr(plain_reply)));
  }

  log_capture at_info(spdlog::level::info);
  ASSERT_EQ(200u, send(form_body(request)).status);
  EXPECT_THAT(at_info.lines(), IsEmpty());
}

// The shapes a form encoder or a peer may give the same cipher text.
TEST_F(PluginRequest, EveryFormOfTheCipherTextDeciphersAlike) {
  // A request whose cipher text holds each of the symbols that forms escape.
  std::string request = rpc({"GetMetrics"});
  std::string cipher_text = encrypt(key(), request);
  while (cipher_text.find_first_of("+") == std::string::npos ||
         cipher_text.find_first_of("/") == std::string::npos ||
         cipher_text.find_first_of("=") == std::string::npos) {
    request.insert(request.size() - 1, " ");
    cipher_text = encrypt(key(), request);
  }
  std::string lower_escapes = ::host::form_body(cipher_text);
  for (auto* escape : {"%2B", "%2F", "%3D"}) {
    for (auto at = lower_escapes.find(escape); at != std::string::npos;
         at = lower_escapes.find(escape, at)) {
      lower_escapes.replace(at, 3,
                            escape == std::string("%2B")   ? "%2b"
                            : escape == std::string("%2F") ? "%2f"
                                                           : "%3d");
    }
  }
  const auto broken = [&](const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < cipher_text.size(); i += 10) {
      text += cipher_text.substr(i, 10) + separator;
    }
    return text;
  };
  struct form_case {
    const char* what;
    std::string body;
  };
  const form_case cases[] = {
      {"escaped", ::host::form_body(cipher_text)},
      {"escaped with a final &", ::host::form_body(cipher_text) + "&"},
      {"escapes in lower case", lower_escapes},
      {"not escaped at all", "json=" + cipher_text},
      {"without the field name", cipher_text},
      {"after another field", "a=1&json=" + cipher_text},
      {"lines broken by CR LF", "json=" + broken("\r\n")},
      {"broken by blanks and tabs", "json=" + broken(" \t")},
      {"broken by escaped line feeds", "json=" + broken("%0A")},
      {"a final lone %", "json=" + cipher_text + "%"},
      {"a final % and one byte", "json=" + cipher_text + "%4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const handled_request reply = send(c.body);
    ASSERT_EQ(200u, reply.status);
    EXPECT_EQ("GetMetrics", results_of(reply.body).at(0).at("@name"));
  }
  EXPECT_THAT(log.matching("error|"), IsEmpty());
}

TEST_F(PluginRequest, UndecipherableBodiesAreLoggedAsReceivedAndAnswered500) {
  const std::string cipher_text = ::host::form_escaped(encrypt(key(), rpc({"GetMetrics"})));
  const std::string cases[] = {
      "",
      "&",
      "json=" + cipher_text + "%26",
      "json=" + cipher_text + "&other=1",
      "json=%zz" + cipher_text,
      "json=%4z" + cipher_text,
      "json=% 4" + cipher_text,
      "json=%-1" + cipher_text,
      "json=%0x" + cipher_text,
      "json=",
  };
  for (const auto& body : cases) {
    SCOPED_TRACE(body);
    log.clear();
    const handled_request reply = send(body);
    EXPECT_TRUE(reply.result);
    EXPECT_THAT(reply.calls,
                ElementsAre("AddHeader Content-Length: 0", "Write 0", "SetStatus 500"));
    EXPECT_THAT(log.lines(),
                ElementsAre("error|request body couldn't be decrypted (" + body + ")"));
  }
}

// Catches characters that a viewer takes as a line break, a terminal command or a change of the
// reading order passing into the log as well-formed UTF-8.
TEST_F(PluginRequest, UnicodeLineBreaksAndBidirectionalControlsAreLoggedEscaped) {
  const std::string body =
      "json=x"
      "\xC2\x85"      // NEL
      "\xC2\x9B[2J"   // CSI
      "\xE2\x80\xA8"  // LINE SEPARATOR
      "\xE2\x80\xA9"  // PARAGRAPH SEPARATOR
      "\xE2\x80\xAE"  // RIGHT-TO-LEFT OVERRIDE
      "\xE2\x81\xA7"  // RIGHT-TO-LEFT ISOLATE
      "\xE2\x81\xA9"  // POP DIRECTIONAL ISOLATE
      "y";
  EXPECT_EQ(500u, send(body).status);
  EXPECT_THAT(log.lines(),
              ElementsAre("error|request body couldn't be decrypted (json=x\\xC2\\x85\\xC2\\x9B[2J"
                          "\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xE2\\x80\\xAE\\xE2\\x81\\xA7"
                          "\\xE2\\x81\\xA9y)"));
}

// The default logger while it lives: a file in the plugin's own line pattern, at debug level.
class pattern_file_log {
 public:
  explicit pattern_file_log(const std::filesystem::path& file)
      : previous_(spdlog::default_logger()),
        logger_(std::make_shared<spdlog::logger>(
            "metrics", std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string()))) {
    logger_->set_pattern(logger_settings().get_pattern());
    logger_->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger_);
  }
  ~pattern_file_log() { spdlog::set_default_logger(previous_); }
  void flush() { logger_->flush(); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::logger> logger_;
};

// Catches request bytes that end the plugin's log line and start one that looks genuine, or that
// reach whoever tails the log as terminal commands.
TEST_F(PluginRequest, RequestTextsCannotForgeLinesInTheLogFile) {
  const std::string forged = "\n2001-01-01 00:00:00.000 metrics [P:1][T:1] [error] Stop(): forged";
  const std::string clear_screen = "\x1B[2J";
  struct forging_case {
    const char* what;
    std::string body;
  };
  const forging_case cases[] = {
      {"undecipherable body", "json=x" + forged + clear_screen},
      {"deciphered text that is no JSON", form_body("GetMetrics" + forged + clear_screen)},
      {"unknown method", form_body(rpc({(forged + clear_screen).c_str()}))},
  };
  temp_dir dir;
  const auto file = dir.path() / "metrics.log";
  {
    pattern_file_log file_log(file);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_TRUE(send(c.body).result);
    }
    file_log.flush();
  }
  const std::regex genuine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} metrics \[P:)" +
                           std::to_string(getpid()) + R"(\]\[T:\d+\] \[(debug|error)\] [^\x1B]*)");
  const auto lines = read_lines(file);
  ASSERT_FALSE(lines.empty());
  std::size_t carrying_the_forgery = 0;
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_match(line, genuine)) << line;
    if (line.find("Stop(): forged") != std::string::npos) ++carrying_the_forgery;
  }
  // Still logged: the body; the text that is no JSON; the request and then its method's name.
  EXPECT_EQ(4u, carrying_the_forgery);
}

TEST_F(PluginRequest, NullBodyIsRefusedBeforeTheSettingsAreRead) {
  const handled_request reply = send(std::nullopt);
  EXPECT_TRUE(reply.result);
  EXPECT_THAT(reply.calls, ElementsAre("AddHeader Content-Length: 0", "Write 0", "SetStatus 500"));
  EXPECT_THAT(log.lines(), ElementsAre("error|run_policy_methods(): request cannot be null"));
  EXPECT_EQ(0u, host.log.count("GetSettings"));
}

TEST_F(PluginRequest, EmptyKeyDeciphersNothing) {
  host.settings.request_key = "";
  const std::string body = form_body(rpc({"GetMetrics"}));
  const handled_request reply = send(body);
  EXPECT_EQ(500u, reply.status);
  EXPECT_THAT(log.lines(), ElementsAre("error|request body couldn't be decrypted (" + body + ")"));
}

// A null key must not reach the std::string constructor; the request fails in DoWork instead.
TEST_F(PluginRequest, NullKeyFailsTheRequestInDoWork) {
  host.settings.request_key = std::nullopt;
  const handled_request reply = send(form_body(rpc({"GetMetrics"})));
  EXPECT_TRUE(reply.result);
  EXPECT_THAT(reply.calls, ElementsAre("AddHeader Content-Length: 0", "Write 0", "SetStatus 500"));
  EXPECT_THAT(log.lines(), ElementsAre("error|DoWork(): request key is not set"));

  log.clear();
  EXPECT_EQ(500u, send(std::nullopt).status);
  EXPECT_THAT(log.lines(), ElementsAre("error|run_policy_methods(): request cannot be null"));
}

}  // namespace
