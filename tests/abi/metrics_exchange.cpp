#include "metrics_exchange.h"

#include <stdexcept>

#include "request_cipher.h"

namespace contract {

std::string get_metrics_body(const std::string& key) {
  return "json=" +
         encipher(key,
                  R"({"type": "zimro", "data": {"Mirvestan.Metrics": [{"@name": "GetMetrics"}]}})");
}

nlohmann::json metrics_document(const std::string& key, const http_response& reply) {
  if (reply.status != 200) {
    throw std::runtime_error("reply status " + std::to_string(reply.status));
  }
  const auto results = nlohmann::json::parse(decipher(key, reply.body)).at("Mirvestan.Metrics");
  if (results.size() != 1 || results.at(0).at("error") != 0) {
    throw std::runtime_error("unexpected results " + results.dump());
  }
  return results.at(0).at("output");
}

}  // namespace contract
