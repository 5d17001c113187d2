#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// The JSON-RPC request and reply documents of the "/metrics" service.

struct get_metrics_params {};

// A call read from a request: the name of a method that is not implemented, or a "GetMetrics"
// call with its parameters (none when they could not be read).
using rpc_call = std::variant<std::string, std::optional<get_metrics_params>>;

struct error_result {
  std::uint32_t error = 0;
  std::optional<std::string> name;
};

struct get_metrics_result {
  std::uint32_t error = 0;
  std::string output = "{}";  // one JSON text
};

using call_result = std::variant<error_result, get_metrics_result>;

std::vector<rpc_call> parse_commands(std::string_view text);
std::vector<rpc_call> from_json(const nlohmann::json& request);

template <typename T>
std::optional<T> safe_get(const nlohmann::json& call);
template <>
std::optional<get_metrics_params> safe_get<get_metrics_params>(const nlohmann::json& call);

void from_json(const nlohmann::json& j, get_metrics_params& params);
void to_json(nlohmann::json& j, const error_result& r);
void to_json(nlohmann::json& j, const get_metrics_result& r);
void to_json(nlohmann::json& j, const std::vector<call_result>& results);

// The compact reply document of results, enciphered with key.
std::string make_response(const std::string& key, const std::vector<call_result>& results);
