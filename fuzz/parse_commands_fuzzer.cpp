// A deciphered request text through the JSON-RPC reader, and the reply to what it read: the reply
// document must always render, strictly, with one result per call. (The cipher that make_response
// adds has a target of its own; leaving it out here keeps the executions fast.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/quiet_logger.h"
#include "service/jsonrpc.h"

namespace {

// Stand-ins for the executors: what the pipeline would answer for each call, without a store.
call_result answer(const rpc_call& call) {
  if (const auto* name = std::get_if<std::string>(&call)) return error_result{1, *name};
  const bool readable = std::get<std::optional<get_metrics_params>>(call).has_value();
  return get_metrics_result{readable ? 0u : 3u, "{}"};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  metrics::fuzzing::install_quiet_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<rpc_call> calls = parse_commands(text);

  std::vector<call_result> results;
  for (const auto& call : calls) results.push_back(answer(call));
  if (results.empty()) results.push_back(error_result{3, std::nullopt});

  nlohmann::json reply;
  to_json(reply, results);
  const auto document = nlohmann::json::parse(
      reply.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict));
  if (document.size() != 1 || document.at("Mirvestan.Metrics").size() != results.size()) {
    __builtin_trap();
  }
  return 0;
}
