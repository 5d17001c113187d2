#include "store/reporting.h"

#include <string>

namespace metrics {
namespace {

// The counter that Add changes for an id; null for gauges, texts and unassigned ids.
counter* counter_for(data& d, metric_id id) noexcept {
  switch (id) {
    case ids::general_cfg_resets:
      return &d.general_cfg_resets;
    case ids::proxy_cfg_resets:
      return &d.proxy_cfg_resets;
    case ids::upstream_4xx:
      return &d.upstream_4xx;
    case ids::upstream_5xx:
      return &d.upstream_5xx;
    case ids::upstream_timeouts:
      return &d.upstream_timeouts;
    case ids::upstream_dns_errors:
      return &d.upstream_dns_errors;
    case ids::upstream_tcp_resets:
      return &d.upstream_tcp_resets;
    case ids::conn_started:
      return &d.conn_started;
    case ids::conn_completed:
      return &d.conn_completed;
    case ids::cache_hits:
      return &d.cache_hits;
    case ids::cache_misses:
      return &d.cache_misses;
    case ids::cache_revalidations:
      return &d.cache_revalidations;
    case ids::cache_evicted_bytes:
      return &d.cache_evicted_bytes;
    case ids::update_cfg_resets:
      return &d.update_cfg_resets;
    default:
      return nullptr;
  }
}

// The gauge that Set changes for an id; null for every other id.
counter* gauge_for(data& d, metric_id id) noexcept {
  switch (id) {
    case ids::product_total:
      return &d.product_total;
    case ids::product_aged:
      return &d.product_aged;
    case ids::signatures_total:
      return &d.signatures_total;
    case ids::signatures_aged:
      return &d.signatures_aged;
    default:
      return nullptr;
  }
}

std::string* text_for(data& d, metric_id id) noexcept {
  switch (id) {
    case ids::version:
      return &d.version;
    case ids::cache_path:
      return &d.cache_path;
    default:
      return nullptr;
  }
}

constexpr const char kStaging[] = "staging";

}  // namespace

void add(safe_data& live, metric_id id, std::int64_t delta) {
  if (counter* c = counter_for(live, id)) {
    c->fetch_add(delta);
  }
}

void set(safe_data& live, metric_id id, std::int64_t value) {
  if (counter* g = gauge_for(live, id)) {
    g->store(value, std::memory_order_relaxed);
  }
}

void set_string(safe_data& live, metric_id id, const char* text) {
  std::string* target = text_for(live, id);
  std::lock_guard lock(live.mutex);
  if (target != nullptr) {
    target->assign(text != nullptr ? text : "");
  }
}

void add_string(safe_data& live, metric_id id, const char* text) {
  if (text == nullptr) {
    return;
  }
  std::lock_guard lock(live.mutex);
  if (id == ids::active_features) {
    live.active_features.emplace(text);
  }
}

void remove_string(safe_data& live, metric_id id, const char* text) {
  if (text == nullptr) {
    return;
  }
  std::lock_guard lock(live.mutex);
  if (id == ids::active_features) {
    live.active_features.erase(text);
  }
}

void staging_changed(safe_data& live, bool staging) {
  std::lock_guard lock(live.mutex);
  if (staging) {
    live.active_features.emplace(kStaging);
  } else {
    live.active_features.erase(kStaging);
  }
}

void config_reset(safe_data& live) { live.general_cfg_resets.fetch_add(1); }

}  // namespace metrics
