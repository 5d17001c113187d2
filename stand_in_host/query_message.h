#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The messages of metrics-query: the JSON-RPC request and the results read from a deciphered
// reply (stand_in_host/form_body.h makes the form body that carries the request).
namespace host {

// The most of a reply that metrics-query keeps. The reply to a GetMetrics call is about a
// kilobyte: a peer that sends far more is no metrics host.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// {"type":"zimro","data":{"Mirvestan.Metrics":[{"@name":method}]}}
std::string request_document(const std::string& method);

// A deciphered text that is no reply document.
struct reply_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One call's result: its error code, the method name when the reply has one, and its output.
struct call_result {
  std::int64_t error = 0;
  std::string name;
  nlohmann::json output;
};

// The results of a deciphered reply, in order. Throws reply_error.
std::vector<call_result> read_reply(const std::string& plain);

}  // namespace host
