#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "frame/log.h"
#include "frame/plugin.h"
#include "service/cipher.h"
#include "service/jsonrpc.h"
#include "service/normalize_body.h"
#include "store/document.h"
#include "store/snapshot.h"

namespace metrics {
namespace {

// No readable call in the request: one error result without a name.
constexpr std::uint32_t kUnreadableRequest = 3;
constexpr std::uint32_t kNotImplemented = 1;

}  // namespace

std::string plugin::run_policy_methods(const char* body) {
  if (body == nullptr) {
    logging::error("{}(): request cannot be null", "run_policy_methods");
    return {};
  }
  const GeneralSettings settings = general_settings->GetSettings();
  // One read of the pointer serves both keys. A null key would be undefined behaviour in the
  // std::string constructor, so it is refused here.
  const char* const request_key = settings.request_key;
  if (request_key == nullptr) throw std::logic_error("request key is not set");
  const std::string key(request_key);
  const std::string text(body);

  std::string plain;
  if (!text.empty()) {
    try {
      std::string cipher_text = text;
      normalize_body(cipher_text);
      plain = decrypt(key, cipher_text);
    } catch (...) {
      // Any failure here means the body is unreadable; reported just below.
    }
  }
  if (plain.empty()) {
    logging::error("request body couldn't be decrypted ({})", body);
    return {};
  }
  logging::debug("RPC request \"{}\"", plain);

  const std::vector<rpc_call> calls = parse_commands(plain);
  std::vector<call_result> results;
  if (calls.empty()) {
    results.emplace_back(error_result{kUnreadableRequest, std::nullopt});
  } else {
    results.reserve(calls.size());
    for (const rpc_call& call : calls) {
      if (const auto* name = std::get_if<std::string>(&call)) {
        results.emplace_back(not_implemented(*name));
      } else {
        results.emplace_back(get_metrics(std::get<std::optional<get_metrics_params>>(call)));
      }
    }
  }

  std::string reply = make_response(std::string(request_key), results);
  logging::debug("RPC response \"{}\"", reply);
  return reply;
}

get_metrics_result plugin::get_metrics(const std::optional<get_metrics_params>& params) {
  if (!params) return get_metrics_result{kUnreadableRequest, "{}"};
  data snapshot;
  take_snapshot(store->record, snapshot);
  return get_metrics_result{0, to_string(snapshot, false)};
}

error_result plugin::not_implemented(const std::string& name) {
  return error_result{kNotImplemented, name};
}

}  // namespace metrics
