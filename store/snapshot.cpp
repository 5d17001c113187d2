#include "store/snapshot.h"

#include <chrono>
#include <mutex>

namespace metrics {
namespace {

// Hands a traffic counter's period total to out; an Add racing the exchange lands wholly in one
// of the two periods.
void move_counter(counter& live, counter& out) { out.store(live.exchange(0)); }

void copy_counter(const counter& live, counter& out) { out.store(live.load()); }

}  // namespace

void take_snapshot(safe_data& live, data& out) {
  std::lock_guard lock(live.mutex);
  out.period_start = live.period_start;
  // The texts go first: running out of memory here must leave every counter of live untouched.
  out.version = live.version;
  out.active_features = live.active_features;
  out.cache_path = live.cache_path;

  move_counter(live.upstream_4xx, out.upstream_4xx);
  move_counter(live.upstream_5xx, out.upstream_5xx);
  move_counter(live.upstream_timeouts, out.upstream_timeouts);
  move_counter(live.upstream_dns_errors, out.upstream_dns_errors);
  move_counter(live.upstream_tcp_resets, out.upstream_tcp_resets);
  move_counter(live.conn_started, out.conn_started);
  move_counter(live.conn_completed, out.conn_completed);
  move_counter(live.cache_hits, out.cache_hits);
  move_counter(live.cache_misses, out.cache_misses);
  move_counter(live.cache_revalidations, out.cache_revalidations);
  move_counter(live.cache_evicted_bytes, out.cache_evicted_bytes);

  copy_counter(live.general_cfg_resets, out.general_cfg_resets);
  copy_counter(live.proxy_cfg_resets, out.proxy_cfg_resets);
  copy_counter(live.product_total, out.product_total);
  copy_counter(live.product_aged, out.product_aged);
  copy_counter(live.signatures_total, out.signatures_total);
  copy_counter(live.signatures_aged, out.signatures_aged);
  copy_counter(live.update_cfg_resets, out.update_cfg_resets);

  live.period_start = std::chrono::steady_clock::now();
}

}  // namespace metrics
