#include "store/reporting.h"

#include <array>
#include <string>
#include <string_view>

namespace metrics {
namespace {

// Id to the counter that Add changes, a lookup rather than a jump so that a report stays a bounds
// check, a load and the atomic add. Every slot is spelled out: GCC 12 emits value-initialised
// null member pointers of a constexpr array as offset 0, which is general_cfg_resets.
constexpr std::array<counter data::*, ids::update_cfg_resets + 1> kCounterOf = {
    nullptr,                     // 0 version
    nullptr,                     // 1 active_features
    &data::general_cfg_resets,   // 2
    &data::proxy_cfg_resets,     // 3
    &data::upstream_4xx,         // 4
    &data::upstream_5xx,         // 5
    &data::upstream_timeouts,    // 6
    &data::upstream_dns_errors,  // 7
    &data::upstream_tcp_resets,  // 8
    &data::conn_started,         // 9
    &data::conn_completed,       // 10
    nullptr,                     // 11 cache_path
    nullptr,                     // 12 unassigned
    &data::cache_hits,           // 13
    &data::cache_misses,         // 14
    &data::cache_revalidations,  // 15
    &data::cache_evicted_bytes,  // 16
    &data::update_cfg_resets,    // 17
};

// The gauges, from id product_total on.
constexpr std::array<counter data::*, 4> kGaugeOf = {
    &data::product_total,     // 18
    &data::product_aged,      // 19
    &data::signatures_total,  // 20
    &data::signatures_aged,   // 21
};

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

constexpr std::string_view kStaging = "staging";

// Looked up before anything is built, so that a name already present allocates nothing.
void insert_feature(feature_set& features, std::string_view name) {
  const auto at = features.lower_bound(name);
  if (at == features.end() || *at != name) features.emplace_hint(at, name);
}

void erase_feature(feature_set& features, std::string_view name) {
  const auto at = features.find(name);
  if (at != features.end()) features.erase(at);
}

}  // namespace

void add(safe_data& live, metric_id id, std::int64_t delta) {
  if (id < kCounterOf.size() && kCounterOf[id] != nullptr) {
    (live.*kCounterOf[id]).fetch_add(delta);
  }
}

void set(safe_data& live, metric_id id, std::int64_t value) {
  // Ids below the gauges wrap around to large slots.
  const metric_id slot = id - ids::product_total;
  if (slot < kGaugeOf.size()) {
    (live.*kGaugeOf[slot]).store(value, std::memory_order_relaxed);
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
    insert_feature(live.active_features, text);
  }
}

void remove_string(safe_data& live, metric_id id, const char* text) {
  if (text == nullptr) {
    return;
  }
  std::lock_guard lock(live.mutex);
  if (id == ids::active_features) {
    erase_feature(live.active_features, text);
  }
}

void staging_changed(safe_data& live, bool staging) {
  std::lock_guard lock(live.mutex);
  if (staging) {
    insert_feature(live.active_features, kStaging);
  } else {
    erase_feature(live.active_features, kStaging);
  }
}

void config_reset(safe_data& live) { live.general_cfg_resets.fetch_add(1); }

}  // namespace metrics
