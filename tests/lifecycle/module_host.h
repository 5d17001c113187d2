#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/data.h"
#include "tests/support/fake_host.h"

namespace metrics::testing {

// The sibling plugins a host offers, made of the recording fakes: a dispatcher, general settings
// holding request_key, and log settings that put the plugin's log file into log_dir. The plugin
// keeps pointers into the object: it outlives the plugin object and is never moved.
class module_siblings {
 public:
  module_siblings(const std::filesystem::path& log_dir, const std::string& request_key);
  module_siblings(const module_siblings&) = delete;
  module_siblings& operator=(const module_siblings&) = delete;

  // What Start registered and Init subscribed; null before.
  IHttpPlugin* handler() const;
  ILogSettingsEvents* level_events() const;
  IGeneralSettingsEvents* settings_events() const;

  call_log log;
  fake_dispatcher dispatcher{log};
  fake_general_settings general_settings{log};
  fake_log_settings log_settings{log};
  fake_component_manager manager{log};
  fake_plugin_host host{log, &manager};

 private:
  std::string log_dir_;
};

// What one request got back.
struct http_reply {
  bool handled = false;
  std::vector<std::uint32_t> statuses;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request; with body_throws the host's GetBody throws std::runtime_error instead.
http_reply send_request(IHttpPlugin& plugin, const char* path, std::optional<std::string> body,
                        bool access_flag, bool body_throws = false);

// The form body of a request with one "GetMetrics" call, enciphered with key, escaped as a
// client sends it.
std::string get_metrics_body(const std::string& key);

// The metrics document of the one "GetMetrics" result of a reply; throws std::runtime_error
// when the reply is not a single 200 with such a result.
nlohmann::json metrics_document(const std::string& key, const http_reply& reply);

// The counters that each "GetMetrics" resets, and where the metrics document shows them.
struct traffic_counter {
  metric_id id;
  const char* pointer;
};
inline constexpr std::size_t traffic_counter_count = 11;
extern const std::array<traffic_counter, traffic_counter_count> traffic_counters;

}  // namespace metrics::testing
