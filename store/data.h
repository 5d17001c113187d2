#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace metrics {

// The number that names the counter, gauge or text a reporting call changes.
using metric_id = std::uint32_t;

namespace ids {
inline constexpr metric_id version = 0;
inline constexpr metric_id active_features = 1;
inline constexpr metric_id general_cfg_resets = 2;
inline constexpr metric_id proxy_cfg_resets = 3;
inline constexpr metric_id upstream_4xx = 4;
inline constexpr metric_id upstream_5xx = 5;
inline constexpr metric_id upstream_timeouts = 6;
inline constexpr metric_id upstream_dns_errors = 7;
inline constexpr metric_id upstream_tcp_resets = 8;
inline constexpr metric_id conn_started = 9;
inline constexpr metric_id conn_completed = 10;
inline constexpr metric_id cache_path = 11;
// 12 is unassigned.
inline constexpr metric_id cache_hits = 13;
inline constexpr metric_id cache_misses = 14;
inline constexpr metric_id cache_revalidations = 15;
inline constexpr metric_id cache_evicted_bytes = 16;
inline constexpr metric_id update_cfg_resets = 17;
inline constexpr metric_id product_total = 18;
inline constexpr metric_id product_aged = 19;
inline constexpr metric_id signatures_total = 20;
inline constexpr metric_id signatures_aged = 21;
}  // namespace ids

using counter = std::atomic<std::int64_t>;
// Byte-wise ordered names; the transparent order lets a text be looked up without a copy.
using feature_set = std::set<std::string, std::less<>>;
static_assert(counter::is_always_lock_free);

// The metrics record. Each counter and gauge has a cache line of its own so that reporting
// threads never share one; the texts and the feature set are guarded by safe_data's mutex.
struct data {
  alignas(64) counter general_cfg_resets{0};
  alignas(64) counter proxy_cfg_resets{0};
  alignas(64) counter upstream_4xx{0};
  alignas(64) counter upstream_5xx{0};
  alignas(64) counter upstream_timeouts{0};
  alignas(64) counter upstream_dns_errors{0};
  alignas(64) counter upstream_tcp_resets{0};
  alignas(64) counter conn_started{0};
  alignas(64) counter conn_completed{0};
  alignas(64) counter cache_hits{0};
  alignas(64) counter cache_misses{0};
  alignas(64) counter cache_revalidations{0};
  alignas(64) counter cache_evicted_bytes{0};
  alignas(64) counter update_cfg_resets{0};
  alignas(64) counter product_total{0};
  alignas(64) counter product_aged{0};
  alignas(64) counter signatures_total{0};
  alignas(64) counter signatures_aged{0};
  std::chrono::steady_clock::time_point period_start = std::chrono::steady_clock::now();
  std::string cache_path;
  std::string version;
  feature_set active_features;

  data() = default;
  // Reads every counter atomically and takes no lock: a caller copying the live record holds
  // the store mutex. Resets nothing.
  data(const data& other);
  data& operator=(const data&) = delete;
};

static_assert(alignof(data) == 64);

// The live record with the mutex that guards period_start, the texts and the feature set.
struct safe_data : data {
  std::mutex mutex;
};

}  // namespace metrics
