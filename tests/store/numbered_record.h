#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "store/data.h"
#include "store/metrics_stream.h"
#include "tests/store/record_fields.h"

namespace metrics::testing {

// A record whose every figure and text follows from n, so that the complete file written for it
// can be rebuilt. The period starts now: the age stays 0 while a save takes under a second.
inline void fill_numbered(safe_data& record, std::int64_t n) {
  for (const auto& field : kAtomicFields) (record.*field.member) = n;
  record.version = "1.0.0." + std::to_string(n);
  record.active_features = {"feature-" + std::to_string(n)};
  record.period_start = std::chrono::steady_clock::now();
}

// The whole metrics file that a save of the record numbered n writes.
inline std::string numbered_file(std::int64_t n) {
  safe_data record;
  fill_numbered(record, n);
  std::ostringstream os;
  save(os, record);
  return os.str();
}

// The number of the save whose whole file text is, or -1 when it is no such file. The age is left
// out: on a busy machine it may have reached a second.
inline std::int64_t numbered_file_number(const std::string& text) {
  const auto saved = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const nlohmann::json::json_pointer number("/reverse_proxy/upstream/4xx");
  if (!saved.is_object() || !saved.contains(number) || !saved[number].is_number_integer()) {
    return -1;
  }
  const auto n = saved[number].get<std::int64_t>();
  static const std::regex age("\"data_age\": [0-9]+");
  const auto without_age = [](const std::string& t) {
    return std::regex_replace(t, age, "\"data_age\": AGE");
  };
  return without_age(text) == without_age(numbered_file(n)) ? n : -1;
}

}  // namespace metrics::testing
