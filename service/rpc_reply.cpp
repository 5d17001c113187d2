#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "service/cipher.h"
#include "service/compact_json.h"
#include "service/jsonrpc.h"

namespace {

// Codes go out as the library's signed 64-bit integers holding the unsigned 32-bit value.
std::int64_t code_value(std::uint32_t code) { return static_cast<std::int64_t>(code); }

std::string compact_dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
}

// A "GetMetrics" result as it stands in the compact reply, if its document is in the order of the
// library's objects: then it is copied without blanks and line ends, sparing its parse into a tree.
bool append_metrics_result(std::string& text, const get_metrics_result& r) {
  const std::size_t mark = text.size();
  text += R"({"@name":"GetMetrics","error":)";
  text += std::to_string(code_value(r.error));
  text += R"(,"output":)";
  if (append_compact_json(text, r.output)) {
    text += '}';
    return true;
  }
  text.resize(mark);
  return false;
}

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

// The text that the compact dump of the hooks' reply value writes, put together result by result.
// The tree of all results would have met every parse error of an output before the dump's type
// error for a name, so that error waits for the end.
std::string make_response(const std::string& key, const std::vector<call_result>& results) {
  // A compact document is never longer than its text; 48 bytes hold a result's other members.
  std::size_t expected_size = 32;
  for (const auto& result : results) {
    const auto* metrics = std::get_if<get_metrics_result>(&result);
    expected_size += 48 + (metrics != nullptr ? metrics->output.size() : 0);
  }
  std::string text;
  text.reserve(expected_size);
  text += R"({"Mirvestan.Metrics":[)";
  std::exception_ptr dump_error;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i != 0) text += ',';
    const auto* metrics = std::get_if<get_metrics_result>(&results[i]);
    if (metrics != nullptr && append_metrics_result(text, *metrics)) continue;
    const nlohmann::json value =
        std::visit([](const auto& r) { return nlohmann::json(r); }, results[i]);
    try {
      text += compact_dump(value);
    } catch (const nlohmann::json::type_error&) {
      if (!dump_error) dump_error = std::current_exception();
    }
  }
  if (dump_error) std::rethrow_exception(dump_error);
  text += "]}";
  return encrypt(key, text);
}
