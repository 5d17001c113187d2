// The reply's shortcut for the metrics document: whatever text it copies must be exactly what the
// JSON library's compact dump of that text writes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "service/compact_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string copied = "prefix";
  if (!append_compact_json(copied, text)) {
    // A text it declines is left to the library, and the output stays as it was.
    if (copied != "prefix") __builtin_trap();
    return 0;
  }
  std::string dumped;
  try {
    dumped =
        nlohmann::json::parse(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception&) {
    // It copied a text the library would refuse.
    __builtin_trap();
  }
  if (copied != "prefix" + dumped) __builtin_trap();
  return 0;
}
