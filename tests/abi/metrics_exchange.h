#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "test_host.h"

// A host's side of one "GetMetrics" exchange with the module.
namespace contract {

// The form body of a request with one "GetMetrics" call, enciphered with key.
std::string get_metrics_body(const std::string& key);

// The metrics document of the one result of a 200 reply; throws std::runtime_error otherwise.
nlohmann::json metrics_document(const std::string& key, const http_response& reply);

}  // namespace contract
