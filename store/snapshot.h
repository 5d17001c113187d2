#pragma once

#include "store/data.h"

namespace metrics {

// Moves the figures of the current period into out (a fresh record) and starts a new period.
void take_snapshot(safe_data& live, data& out);

}  // namespace metrics
