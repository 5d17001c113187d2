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

// The calls of a deciphered request, in request order; empty (the reason logged) when none can be
// read. Only exceptions that are not the JSON library's leave it.
std::vector<rpc_call> parse_commands(std::string_view text);
// The reader behind parse_commands; throws the JSON library's errors for members of the wrong kind
// or an unreachable call list. Not a conversion hook: it takes the request alone.
std::vector<rpc_call> from_json(const nlohmann::json& request);

// A call's parameters, or none (logged) when the JSON library throws while reading them.
template <typename T>
std::optional<T> safe_get(const nlohmann::json& call);
template <>
std::optional<get_metrics_params> safe_get<get_metrics_params>(const nlohmann::json& call);

// Conversion hooks, beside the types so that the library finds them by argument-dependent lookup.
void from_json(const nlohmann::json& j, get_metrics_params& params);
void to_json(nlohmann::json& j, const error_result& r);
void to_json(nlohmann::json& j, const get_metrics_result& r);
void to_json(nlohmann::json& j, const std::vector<call_result>& results);

// The compact reply document of results, enciphered with key. Throws the JSON library's parse error
// for an output that is no JSON text, its type error 316 for invalid UTF-8, and the cipher's
// errors.
std::string make_response(const std::string& key, const std::vector<call_result>& results);
