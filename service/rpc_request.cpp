#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "frame/log.h"
#include "service/jsonrpc.h"
#include "service/request_text.h"

namespace {

constexpr std::string_view get_metrics_method = "GetMetrics";
constexpr const char* missing_name_line =
    "{}(): Invalid JSON Request - the method name cannot be missing";

// ASCII folding by hand: the global locale of the host process must not change which names match.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_get_metrics(std::string_view name) {
  if (name.size() != get_metrics_method.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (fold_ascii(name[i]) != fold_ascii(get_metrics_method[i])) return false;
  }
  return true;
}

// False (after logging why) when the request names another type; a missing type is tolerated.
bool has_accepted_type(const nlohmann::json& request) {
  const auto type = request.find("type");
  if (type == request.end()) {
    metrics::logging::error("{}(): The JSON Request is missing the \"type\": \"zimro\" field",
                            "from_json");
    return true;
  }
  if (type->get<std::string>() != "zimro") {
    metrics::logging::error("{}(): Failed to parse JSON request", "from_json");
    return false;
  }
  return true;
}

}  // namespace

void from_json(const nlohmann::json& /*call*/, get_metrics_params& /*params*/) {}

template <>
std::optional<get_metrics_params> safe_get<get_metrics_params>(const nlohmann::json& call) {
  try {
    get_metrics_params params;
    from_json(call, params);
    return params;
  } catch (const nlohmann::json::exception& e) {
    metrics::logging::error("{}(): {}", "safe_get", e.what());
    return std::nullopt;
  }
}

std::vector<rpc_call> from_json(const nlohmann::json& request) {
  if (!has_accepted_type(request)) return {};

  const auto& calls = request.at(nlohmann::json::json_pointer("/data/Mirvestan.Metrics"));
  if (calls.is_null()) return {};
  if (!calls.is_array() && !calls.is_object()) {
    metrics::logging::error(missing_name_line, "from_json");
    return {};
  }

  // Iterating an object visits its member values in byte order of their names.
  std::vector<rpc_call> read;
  for (const auto& call : calls) {
    const auto name_member = call.find("@name");
    if (!call.is_object() || name_member == call.end()) {
      metrics::logging::error(missing_name_line, "from_json");
      return {};
    }
    auto name = name_member->get<std::string>();
    if (is_get_metrics(name)) {
      read.emplace_back(std::in_place_index<1>, safe_get<get_metrics_params>(call));
    } else {
      metrics::logging::error("RPC method '{}' is not implemented", metrics::request_text{name});
      read.emplace_back(std::in_place_index<0>, std::move(name));
    }
  }
  return read;
}

std::vector<rpc_call> parse_commands(std::string_view text) {
  try {
    const auto request =
        nlohmann::json::parse(text.begin(), text.end(), nullptr,
                              /*allow_exceptions=*/true, /*ignore_comments=*/false);
    if (request.is_object() && !request.empty()) return from_json(request);
    metrics::logging::error("{}(): failed to parse JSON request: {}", "parse_commands",
                            metrics::request_text{text});
  } catch (const nlohmann::json::exception& e) {
    // The library's message quotes the bytes it read last.
    metrics::logging::error("{}(): {}", "parse_commands", metrics::request_text{e.what()});
  }
  return {};
}
