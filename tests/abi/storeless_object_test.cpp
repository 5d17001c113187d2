// An object without a store, reached through the host's own tables: never initialised,
// uninitialised, and uninitialised after a Stop whose unregistration threw (the dispatcher still
// holds it and it still counts as started). Whatever the host calls must be answered without
// reaching the missing store or settings plugin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "fresh_host_process.h"
#include "host_interfaces.h"
#include "metrics_exchange.h"
#include "plugin_module.h"
#include "test_host.h"

namespace {

using namespace contract;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

constexpr std::uint32_t kConnStarted = 9;
const std::string kKey = "storeless key";

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct storeless_case {
  const char* name;
  std::function<void(IStatsModule&, full_host&)> reach;
};

const storeless_case kCases[] = {
    {"NeverInitialised", [](IStatsModule&, full_host&) {}},
    {"Uninitialised",
     [](IStatsModule& object, full_host& host) {
       ASSERT_EQ(STATUS_OK, object.Init(&host.host));
       ASSERT_EQ(STATUS_OK, object.Start());
       object.Stop();
       object.UnInit();
     }},
    {"UninitialisedAfterAFailedStop",
     [](IStatsModule& object, full_host& host) {
       ASSERT_EQ(STATUS_OK, object.Init(&host.host));
       ASSERT_EQ(STATUS_OK, object.Start());
       host.dispatch.refuse_unregister = true;
       object.UnInit();
       ASSERT_THAT(host.dispatch.unregistered, ::testing::IsEmpty());
     }},
};

void PrintTo(const storeless_case& c, std::ostream* out) { *out << c.name; }

class StorelessObject : public ::testing::TestWithParam<storeless_case> {};

TEST_P(StorelessObject, RequestsGet500AndStartFails) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  full_host host;
  host.general.settings.request_key = kKey.c_str();
  ASSERT_NO_FATAL_FAILURE(GetParam().reach(*object, host));
  const std::size_t registrations = host.dispatch.registered.size();

  for (const bool access_flag : {true, false}) {
    SCOPED_TRACE(access_flag ? "with the access flag" : "without it");
    http_request request(get_metrics_body(kKey), access_flag);
    http_response reply;
    EXPECT_TRUE(object->Handle("/metrics", &request, &reply, nullptr));
    EXPECT_EQ(500u, reply.status);
    EXPECT_THAT(reply.headers, ElementsAre(Pair("Content-Length", "0")));
    EXPECT_EQ("", reply.body);
  }
  http_request request(get_metrics_body(kKey), true);
  http_response reply;
  EXPECT_TRUE(object->DoWork("/metrics", &request, &reply, nullptr));
  EXPECT_EQ(500u, reply.status);
  EXPECT_FALSE(object->CheckAccess("/metrics", false));
  object->Add(kConnStarted, 4);

  EXPECT_EQ(STATUS_FAILED, object->Start());
  EXPECT_EQ(registrations, host.dispatch.registered.size());

  // The report above went nowhere: a store made now starts from the file alone.
  host.dispatch.refuse_unregister = false;
  ASSERT_EQ(STATUS_OK, object->Init(&host.host));
  ASSERT_EQ(STATUS_OK, object->Start());
  http_response fresh;
  ASSERT_TRUE(object->Handle("/metrics", &request, &fresh, nullptr));
  EXPECT_EQ(0, metrics_document(kKey, fresh)
                   .at(nlohmann::json::json_pointer("/reverse_proxy/downstream/conn_started")));
  object->Stop();
  object->UnInit();
  module.destroy("metrics");
}

// Before the first Init the process logger is the built-in one, which writes to standard output.
TEST(StorelessObjectLog, RefusalsBeforeInitAreLogged) {
  if (!in_fresh_host_process()) return;
  plugin_module module(METRICS_MODULE_PATH);
  IStatsModule* object = module.object("metrics");
  ASSERT_NE(nullptr, object);
  http_request request(get_metrics_body(kKey), true);
  http_response reply;
  object->Handle("/metrics", &request, &reply, nullptr);
  object->DoWork("/metrics", &request, &reply, nullptr);
  object->Start();
  std::fflush(stdout);
  const std::string output = read_text(host_root() / "output.txt");
  EXPECT_THAT(output, HasSubstr("[error] Handle(): Init() must be called before"));
  EXPECT_THAT(output, HasSubstr("[error] DoWork(): Init() must be called before"));
  EXPECT_THAT(output, HasSubstr("[error] Start(): Init() must be called before"));
  module.destroy("metrics");
}

INSTANTIATE_TEST_SUITE_P(Paths, StorelessObject, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
