#include "store/data.h"

namespace metrics {

data::data(const data& other) : data() {
  general_cfg_resets.store(other.general_cfg_resets.load());
  proxy_cfg_resets.store(other.proxy_cfg_resets.load());
  upstream_4xx.store(other.upstream_4xx.load());
  upstream_5xx.store(other.upstream_5xx.load());
  upstream_timeouts.store(other.upstream_timeouts.load());
  upstream_dns_errors.store(other.upstream_dns_errors.load());
  upstream_tcp_resets.store(other.upstream_tcp_resets.load());
  conn_started.store(other.conn_started.load());
  conn_completed.store(other.conn_completed.load());
  cache_hits.store(other.cache_hits.load());
  cache_misses.store(other.cache_misses.load());
  cache_revalidations.store(other.cache_revalidations.load());
  cache_evicted_bytes.store(other.cache_evicted_bytes.load());
  update_cfg_resets.store(other.update_cfg_resets.load());
  product_total.store(other.product_total.load());
  product_aged.store(other.product_aged.load());
  signatures_total.store(other.signatures_total.load());
  signatures_aged.store(other.signatures_aged.load());
  period_start = other.period_start;
  cache_path = other.cache_path;
  version = other.version;
  active_features = other.active_features;
}

}  // namespace metrics
