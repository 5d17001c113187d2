#include "service/http_reply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_host.h"

namespace {

using metrics::testing::call_log;
using metrics::testing::fake_http_response;
using ::testing::ElementsAre;

TEST(SimpleHttpHeader, KeepsCopiesOfNameAndValue) {
  std::string name = "Content-Length";
  std::string value = "12";
  SimpleHttpHeader header(name, value);
  name = "changed";
  value = "changed";
  IHeader& as_host_sees_it = header;
  EXPECT_STREQ("Content-Length", as_host_sees_it.GetName());
  EXPECT_STREQ("12", as_host_sees_it.GetValue());
}

// The host relies on the length header coming first and the status last, with one write between.
TEST(SendResponse, HeaderThenOneWriteThenStatus) {
  struct reply_case {
    std::uint32_t status;
    std::string body;
    const char* length;
  };
  const reply_case cases[] = {
      {200, "abc", "Content-Length: 3"},
      {403, "", "Content-Length: 0"},
      {500, "", "Content-Length: 0"},
      {200, std::string(12345, 'x'), "Content-Length: 12345"},
      {200, std::string("a\0b", 3), "Content-Length: 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    call_log log;
    fake_http_response response(log);
    send_response(&response, c.status, c.body);
    EXPECT_THAT(response.calls, ElementsAre(std::string("AddHeader ") + c.length,
                                            "Write " + std::to_string(c.body.size()),
                                            "SetStatus " + std::to_string(c.status)));
    EXPECT_EQ(c.body, response.body);
  }
}

}  // namespace
