#include <cstdint>
#include <utility>

#include "service/cipher.h"
#include "service/jsonrpc.h"

namespace {

// Codes go out as the library's signed 64-bit integers holding the unsigned 32-bit value.
std::int64_t code_value(std::uint32_t code) { return static_cast<std::int64_t>(code); }

}  // namespace

// Each hook builds its value apart and moves it into j last: the library's converting constructor
// does not destroy a partly built value when a hook throws, so j must stay untouched until then.
void to_json(nlohmann::json& j, const error_result& r) {
  auto reply = nlohmann::json::object();
  if (r.name) reply["name"] = *r.name;
  reply["error"] = code_value(r.error);
  reply["output"] = nlohmann::json::object();
  j = std::move(reply);
}

void to_json(nlohmann::json& j, const get_metrics_result& r) {
  // Parsed again so that the document is written in the reply's compact form.
  auto output = nlohmann::json::parse(r.output, nullptr, /*allow_exceptions=*/true,
                                      /*ignore_comments=*/false);
  auto reply = nlohmann::json::object();
  reply["@name"] = "GetMetrics";
  reply["error"] = code_value(r.error);
  reply["output"] = std::move(output);
  j = std::move(reply);
}

void to_json(nlohmann::json& j, const std::vector<call_result>& results) {
  auto replies = nlohmann::json::array();
  for (const auto& result : results) {
    std::visit([&replies](const auto& r) { replies.push_back(nlohmann::json(r)); }, result);
  }
  auto reply = nlohmann::json::object();
  reply["Mirvestan.Metrics"] = std::move(replies);
  j = std::move(reply);
}

std::string make_response(const std::string& key, const std::vector<call_result>& results) {
  nlohmann::json reply;
  to_json(reply, results);
  return encrypt(
      key, reply.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict));
}
