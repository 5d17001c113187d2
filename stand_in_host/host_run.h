#pragma once

#include "stand_in_host/host_options.h"
#include "stand_in_host/stop_event.h"

namespace host {

// Plays the host around the plugin until stop is requested: the sibling plugins, the plugin's
// lifecycle, the HTTP front and the reporting commands on standard input. Returns the exit
// status; throws std::runtime_error for what keeps it from starting.
int run_host(const host_options& options, stop_event& stop);

}  // namespace host
