#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "store/data.h"

// The metrics document: the JSON form of a record, with the derived values of the moment.
namespace metrics {

void to_json(nlohmann::json& j, const data& d);
// Restores the period start, counters and gauges; throws the JSON library's errors and leaves
// what it stored before. The caller holds the store mutex.
void from_json(const nlohmann::json& j, data& d);
// Indent 2 when pretty, else 0 (line ends kept). Bytes of a text that are not UTF-8 become
// U+FFFD, so that every record renders.
std::string to_string(const data& d, bool pretty);
std::int64_t value_or(const nlohmann::json& obj, const char* key, std::int64_t def);

}  // namespace metrics
