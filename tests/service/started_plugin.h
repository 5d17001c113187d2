#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/host/status.h"
#include "frame/plugin.h"
#include "service/cipher.h"
#include "stand_in_host/form_body.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_siblings.h"
#include "tests/support/installed_store.h"
#include "tests/support/log_capture.h"

namespace metrics::testing {

// What one request through Handle gave.
struct handled_request {
  bool result;
  std::vector<std::string> calls;  // on the response, in order
  std::uint32_t status;            // the last one set, 0 for none
  std::string body;
};

// A started plugin on fake siblings, and the wire form of the service as a peer speaks it.
class started_plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(STATUS_OK, plugin.Init(&host.host));
    ASSERT_EQ(STATUS_OK, plugin.Start());
    host.log.clear();
    log.clear();
  }
  void TearDown() override {
    plugin.Stop();
    plugin.UnInit();
  }

  static std::string key() { return fake_siblings::request_key; }

  // A request document with one call per name.
  static std::string rpc(std::initializer_list<const char*> names) {
    nlohmann::json calls = nlohmann::json::array();
    for (const char* name : names) calls.push_back({{"@name", name}});
    return nlohmann::json{{"type", "zimro"}, {"data", {{"Mirvestan.Metrics", calls}}}}.dump();
  }

  // The body a peer posts: the field "json=" with the escaped cipher text of the request.
  static std::string form_body(const std::string& request, const std::string& with_key = key()) {
    return ::host::form_body(encrypt(with_key, request));
  }

  handled_request send(std::optional<std::string> body, bool access_flag = true,
                       const char* path = "/metrics") {
    fake_http_request request(host.log, std::move(body), access_flag);
    fake_http_response response(host.log);
    const bool result = plugin.Handle(path, &request, &response, nullptr);
    return {result, response.calls, response.statuses.empty() ? 0 : response.statuses.back(),
            response.body};
  }

  // The call results of an enciphered reply.
  static nlohmann::json results_of(const std::string& reply) {
    return nlohmann::json::parse(decrypt(key(), reply)).at("Mirvestan.Metrics");
  }

  installed_store installed;
  log_capture log;
  fake_siblings host;
  metrics::plugin plugin;
};

}  // namespace metrics::testing
