#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <nlohmann/json.hpp>

#include "service/cipher.h"
#include "store/data.h"
#include "tests/service/started_plugin.h"

namespace {

using metrics::testing::call_log;
using metrics::testing::fake_http_request;
using metrics::testing::fake_http_response;
using metrics::testing::handled_request;
using metrics::testing::started_plugin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ids = metrics::ids;

using PluginHttp = started_plugin;

const std::vector<std::string> kReply500 = {"AddHeader Content-Length: 0", "Write 0",
                                            "SetStatus 500"};

TEST_F(PluginHttp, OtherPathsAreDeclinedWithoutTouchingAnything) {
  for (const char* path : {"/metrics/", "/metrics?x", "/METRICS", "", "/metric", "metrics"}) {
    SCOPED_TRACE(path);
    const handled_request reply = send(form_body(rpc({"GetMetrics"})), true, path);
    EXPECT_FALSE(reply.result);
    EXPECT_THAT(reply.calls, IsEmpty());
  }
  EXPECT_FALSE(plugin.CanHandle(nullptr));
  EXPECT_THAT(host.log.entries(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(PluginHttp, AccessFlagAdmitsWithoutReadingTheSettings) {
  const handled_request reply = send(form_body(rpc({"GetMetrics"})), true);
  ASSERT_TRUE(reply.result);
  const auto size = std::to_string(reply.body.size());
  EXPECT_THAT(host.log.entries(),
              ElementsAre("GetAccessFlag", "GetBody", "GetSettings",
                          "AddHeader Content-Length: " + size, "Write " + size, "SetStatus 200"));
}

TEST_F(PluginHttp, SettingsAdmitARequestWithoutTheFlag) {
  host.settings.allow_access = true;
  const handled_request reply = send(form_body(rpc({"GetMetrics"})), false);
  EXPECT_TRUE(reply.result);
  EXPECT_EQ(200u, reply.status);
  EXPECT_THAT(host.log.entries(),
              testing::IsSupersetOf({"GetAccessFlag", "GetSettings", "GetBody"}));
  EXPECT_EQ(2u, host.log.count("GetSettings"));
}

TEST_F(PluginHttp, RefusedAccessIsAnEmpty403WithoutReadingTheBody) {
  const handled_request reply = send(form_body(rpc({"GetMetrics"})), false);
  EXPECT_TRUE(reply.result);
  EXPECT_THAT(host.log.entries(),
              ElementsAre("GetAccessFlag", "GetSettings", "AddHeader Content-Length: 0", "Write 0",
                          "SetStatus 403"));
  EXPECT_THAT(log.lines(), IsEmpty());
}

// Where a host operation throws decides who logs it and what Handle answers.
TEST_F(PluginHttp, ThrowingHostOperationsAreAnswered500) {
  struct throw_case {
    const char* what;
    bool access_flag;
    bool get_body;
    bool get_access_flag;
    bool get_settings;
    const char* line;
    bool result;
  };
  const throw_case cases[] = {
      {"body fetch", true, true, false, false, "error|DoWork(): GetBody failed", true},
      {"access flag", true, false, true, false, "error|Handle(): GetAccessFlag failed", false},
      {"settings of the access check", false, false, false, true,
       "error|Handle(): GetSettings failed", false},
      {"settings of the pipeline", true, false, false, true, "error|DoWork(): GetSettings failed",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    host.settings.throw_on_get_settings = c.get_settings;
    fake_http_request request(host.log, form_body(rpc({"GetMetrics"})), c.access_flag);
    request.throw_on_get_body = c.get_body;
    request.throw_on_get_access_flag = c.get_access_flag;
    fake_http_response response(host.log);
    EXPECT_EQ(c.result, plugin.Handle("/metrics", &request, &response, nullptr));
    EXPECT_EQ(kReply500, response.calls);
    EXPECT_THAT(log.lines(), ElementsAre(c.line));
  }
}

// A reply that fails part way is followed by a 500 on the same response: DoWork's own for a
// failed 200, Handle's for a failed 500 of DoWork.
TEST_F(PluginHttp, FailingRepliesEndInA500) {
  struct reply_failure_case {
    const char* what;
    bool decipherable;
    int add_header_failures;
    int write_failures;
    std::vector<std::string> calls;  // before the final 500, "<n>" standing for the reply's size
    std::vector<std::string> failures;
  };
  const reply_failure_case cases[] = {
      {"200 whose header fails",
       true,
       1,
       0,
       {"AddHeader Content-Length: <n>"},
       {"error|DoWork(): AddHeader failed"}},
      {"200 whose body fails",
       true,
       0,
       1,
       {"AddHeader Content-Length: <n>", "Write <n>"},
       {"error|DoWork(): Write failed"}},
      {"200 and DoWork's 500 whose headers fail",
       true,
       2,
       0,
       {"AddHeader Content-Length: <n>", "AddHeader Content-Length: 0"},
       {"error|DoWork(): AddHeader failed", "error|Handle(): AddHeader failed"}},
      {"200 and DoWork's 500 whose bodies fail",
       true,
       0,
       2,
       {"AddHeader Content-Length: <n>", "Write <n>", "AddHeader Content-Length: 0", "Write 0"},
       {"error|DoWork(): Write failed", "error|Handle(): Write failed"}},
      {"DoWork's 500 whose header fails",
       false,
       1,
       0,
       {"AddHeader Content-Length: 0"},
       {"error|Handle(): AddHeader failed"}},
      {"DoWork's 500 whose body fails",
       false,
       0,
       1,
       {"AddHeader Content-Length: 0", "Write 0"},
       {"error|Handle(): Write failed"}},
  };
  const std::string body = form_body(rpc({"GetMetrics"}));
  const std::string reply_size = std::to_string(send(body).body.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    fake_http_request request(host.log, c.decipherable ? body : "json=", true);
    fake_http_response response(host.log);
    response.add_header_failures = c.add_header_failures;
    response.write_failures = c.write_failures;
    EXPECT_TRUE(plugin.Handle("/metrics", &request, &response, nullptr));

    std::vector<std::string> expected;
    for (std::string call : c.calls) {
      if (const auto at = call.find("<n>"); at != std::string::npos) {
        call.replace(at, 3, reply_size);
      }
      expected.push_back(call);
    }
    expected.insert(expected.end(), kReply500.begin(), kReply500.end());
    EXPECT_EQ(expected, response.calls);
    EXPECT_EQ(std::vector<std::uint32_t>{500}, response.statuses);
    EXPECT_EQ("", response.body);
    EXPECT_EQ(c.failures, log.matching(" failed"));
  }
}

using detail = boost::error_info<struct detail_tag, std::string>;
struct boost_only_error : boost::exception {};
struct std_and_boost_error : std::runtime_error, boost::exception {
  std_and_boost_error() : std::runtime_error("both kinds") {}
};

// Overrides that throw from the virtual slots Handle goes through.
struct throwing_plugin : metrics::plugin {
  bool CanHandle(const char* path) override {
    if (throw_in == 1) throw std::runtime_error("path filter failed");
    return metrics::plugin::CanHandle(path);
  }
  bool CheckAccess(const char* path, bool flag) override {
    if (throw_in == 2) throw boost_only_error() << detail("access check failed");
    if (throw_in == 3) throw std_and_boost_error();
    return metrics::plugin::CheckAccess(path, flag);
  }
  bool DoWork(const char*, IHttpRequest*, IHttpResponse*, void*) override {
    ++work;
    throw 42;
  }
  int throw_in = 0;
  int work = 0;
};

std::string without_line_end(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_F(PluginHttp, HandleTellsExceptionsApartAndBlamesOnlyDoWork) {
  const std::string boost_text = without_line_end(
      boost::diagnostic_information(boost_only_error() << detail("access check failed"), true));
  struct kind_case {
    int throw_in;
    std::string line;
    bool result;
    int work;
  };
  const kind_case cases[] = {
      {1, "error|Handle(): path filter failed", false, 0},
      {2, "error|Handle(): " + boost_text, false, 0},
      {3, "error|Handle(): both kinds", false, 0},
      {0, "error|Handle(): unknown exception", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    throwing_plugin thrower;
    ASSERT_EQ(STATUS_OK, thrower.Init(&host.host));
    thrower.throw_in = c.throw_in;
    call_log calls;
    fake_http_request request(calls, "body", true);
    fake_http_response response(calls);
    log.clear();
    EXPECT_EQ(c.result, thrower.Handle("/metrics", &request, &response, nullptr));
    EXPECT_EQ(c.work, thrower.work);
    EXPECT_EQ(kReply500, response.calls);
    EXPECT_THAT(log.lines(), ElementsAre(c.line));
    thrower.UnInit();
  }
}

// DoWork has no Boost case: anything that is not a standard exception is unknown to it.
TEST_F(PluginHttp, DoWorkLogsABoostExceptionAsUnknown) {
  struct boost_request : IHttpRequest {
    const char* GetBody() override { throw boost_only_error() << detail("no body"); }
    bool GetAccessFlag() override { return true; }
  } request;
  fake_http_response response(host.log);
  EXPECT_TRUE(plugin.Handle("/metrics", &request, &response, nullptr));
  EXPECT_EQ(kReply500, response.calls);
  EXPECT_THAT(log.lines(), ElementsAre("error|DoWork(): unknown exception"));
}

// Reporters and readers run at once; every counted event must show up in exactly one reply.
TEST_F(PluginHttp, ConcurrencyEveryEventIsReadExactlyOnce) {
  constexpr int kReporters = 4;
  constexpr int kReaders = 3;
  constexpr int kReadsEach = 40;
  std::atomic<bool> reading{true};
  std::atomic<std::int64_t> hits_added{0};
  std::atomic<std::int64_t> hits_read{0};
  std::atomic<std::int64_t> timeouts_read{0};
  std::atomic<int> failed_requests{0};
  const std::string body = form_body(rpc({"GetMetrics"}));

  const auto read_once = [&] {
    fake_http_request request(host.log, body, true);
    fake_http_response response(host.log);
    plugin.Handle("/metrics", &request, &response, nullptr);
    if (response.statuses != std::vector<std::uint32_t>{200}) {
      ++failed_requests;
      return;
    }
    for (const auto& result : results_of(response.body)) {
      const auto& output = result.at("output");
      hits_read += output["reverse_proxy"]["cache"]["hits"].get<std::int64_t>();
      timeouts_read += output["reverse_proxy"]["upstream"]["timeouts"].get<std::int64_t>();
    }
  };

  // Reporters keep going for as long as requests are read, so that the two overlap throughout.
  std::vector<std::thread> reporters;
  for (int r = 0; r < kReporters; ++r) {
    reporters.emplace_back([&] {
      std::int64_t added = 0;
      while (reading) {
        plugin.Add(ids::cache_hits, 1);
        plugin.Add(ids::upstream_timeouts, 3);
        ++added;
      }
      hits_added += added;
    });
  }
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < kReadsEach; ++i) read_once();
    });
  }
  for (auto& t : readers) t.join();
  reading = false;
  for (auto& t : reporters) t.join();
  read_once();

  EXPECT_EQ(0, failed_requests.load());
  EXPECT_GT(hits_added.load(), 0);
  EXPECT_EQ(hits_added.load(), hits_read.load());
  EXPECT_EQ(3 * hits_added.load(), timeouts_read.load());
}

}  // namespace
