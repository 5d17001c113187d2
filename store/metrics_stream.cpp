/*
 * Reads metrics JSON into the live record and renders it back, holding the record's mutex only
 * while fields are restored or copied.
 */
#include "store/metrics_stream.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "frame/log.h"
#include "store/document.h"

template <>
std::istream& load<metrics::safe_data>(std::istream& is, metrics::safe_data& data) {
  try {
    const auto value =
        nlohmann::json::parse(is, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    // Without this, {} would pass from_json, restarting the period and zeroing the config reset
    // counts.
    if (value.is_null() || ((value.is_object() || value.is_array()) && value.empty())) {
      throw nlohmann::json::other_error::create(501, "Failed to parse metrics JSON", nullptr);
    }
    std::lock_guard lock(data.mutex);
    metrics::from_json(value, data);
  } catch (const nlohmann::json::exception& e) {
    metrics::logging::error("{}(): {}", "load<metrics::safe_data>", e.what());
    // The caller learns of the failure through failbit; fields restored before a throw stay
    // changed.
    is.setstate(std::ios::failbit);
  }
  return is;
}

std::string metrics_file_text(metrics::safe_data& data) {
  // Only the copy holds the lock; rendering walks the cache directory and must not block
  // reporting threads.
  const metrics::data copy = [&data] {
    std::lock_guard lock(data.mutex);
    return metrics::data(data);
  }();
  std::string text = metrics::to_string(copy, true);
  text += '\n';
  return text;
}

template <>
std::ostream& save<metrics::safe_data>(std::ostream& os, metrics::safe_data& data) {
  // The text is rendered in full before anything is inserted, so a throw there leaves os
  // unwritten.
  os << metrics_file_text(data) << std::flush;
  return os;
}
