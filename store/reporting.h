#pragma once

#include <cstdint>

#include "store/data.h"

// The changes that reporting calls and settings events make to the live record. Counters and
// gauges are single atomic operations without the mutex; texts and features take it. Ids that an
// operation does not own are ignored.
namespace metrics {

void add(safe_data& live, metric_id id, std::int64_t delta);
void set(safe_data& live, metric_id id, std::int64_t value);
void set_string(safe_data& live, metric_id id, const char* text);
void add_string(safe_data& live, metric_id id, const char* text);
void remove_string(safe_data& live, metric_id id, const char* text);
void staging_changed(safe_data& live, bool staging);
void config_reset(safe_data& live);

}  // namespace metrics
