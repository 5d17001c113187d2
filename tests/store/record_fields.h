#pragma once

#include <map>
#include <string>

#include "store/data.h"

// The members of a record, named as in the metric table, for tests that compare records or look
// for what an operation changed.
namespace metrics::testing {

struct atomic_field {
  const char* name;
  metric_id id;
  counter data::*member;
};

// The eighteen atomics in declaration order.
inline const atomic_field kAtomicFields[] = {
    {"general_cfg_resets", 2, &data::general_cfg_resets},
    {"proxy_cfg_resets", 3, &data::proxy_cfg_resets},
    {"upstream_4xx", 4, &data::upstream_4xx},
    {"upstream_5xx", 5, &data::upstream_5xx},
    {"upstream_timeouts", 6, &data::upstream_timeouts},
    {"upstream_dns_errors", 7, &data::upstream_dns_errors},
    {"upstream_tcp_resets", 8, &data::upstream_tcp_resets},
    {"conn_started", 9, &data::conn_started},
    {"conn_completed", 10, &data::conn_completed},
    {"cache_hits", 13, &data::cache_hits},
    {"cache_misses", 14, &data::cache_misses},
    {"cache_revalidations", 15, &data::cache_revalidations},
    {"cache_evicted_bytes", 16, &data::cache_evicted_bytes},
    {"update_cfg_resets", 17, &data::update_cfg_resets},
    {"product_total", 18, &data::product_total},
    {"product_aged", 19, &data::product_aged},
    {"signatures_total", 20, &data::signatures_total},
    {"signatures_aged", 21, &data::signatures_aged},
};

// Every member but period_start as text; the feature set joined by '|'.
inline std::map<std::string, std::string> fields_of(const data& d) {
  std::map<std::string, std::string> fields;
  for (const auto& f : kAtomicFields) {
    fields[f.name] = std::to_string((d.*f.member).load());
  }
  fields["version"] = d.version;
  fields["cache_path"] = d.cache_path;
  std::string features;
  for (const auto& name : d.active_features) {
    features += (features.empty() ? "" : "|") + name;
  }
  fields["active_features"] = features;
  return fields;
}

// The entries of after that differ from before (both from fields_of).
inline std::map<std::string, std::string> changed_fields(
    const std::map<std::string, std::string>& before,
    const std::map<std::string, std::string>& after) {
  std::map<std::string, std::string> changed;
  for (const auto& [name, value] : after) {
    if (before.at(name) != value) {
      changed[name] = value;
    }
  }
  return changed;
}

}  // namespace metrics::testing
