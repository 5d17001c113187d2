#include <cstdint>
#include <utility>

#include "service/cipher.h"
#include "service/jsonrpc.h"

namespace {

// Codes go out as the library's signed 64-bit integers holding the unsigned 32-bit value.
std::int64_t code_value(std::uint32_t code) { return static_cast<std::int64_t>(code); }

}  // namespace

void to_json(nlohmann::json& j, const error_result& r) {
  j = nlohmann::json::object();
  if (r.name) j["name"] = *r.name;
  j["error"] = code_value(r.error);
  j["output"] = nlohmann::json::object();
}

void to_json(nlohmann::json& j, const get_metrics_result& r) {
  j = nlohmann::json::object();
  j["@name"] = "GetMetrics";
  j["error"] = code_value(r.error);
  // Parsed again so that the document is written in the reply's compact form.
  j["output"] = nlohmann::json::parse(r.output, nullptr, /*allow_exceptions=*/true,
                                      /*ignore_comments=*/false);
}

void to_json(nlohmann::json& j, const std::vector<call_result>& results) {
  auto replies = nlohmann::json::array();
  for (const auto& result : results) {
    std::visit([&replies](const auto& r) { replies.push_back(nlohmann::json(r)); }, result);
  }
  j = nlohmann::json::object();
  j["Mirvestan.Metrics"] = std::move(replies);
}

std::string make_response(const std::string& key, const std::vector<call_result>& results) {
  nlohmann::json reply;
  to_json(reply, results);
  return encrypt(
      key, reply.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict));
}
