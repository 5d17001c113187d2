// metrics-host: a stand-in for the update server's host service around the metrics plugin.
#include <signal.h>

#include "stand_in_host/host_options.h"
#include "stand_in_host/host_run.h"
#include "stand_in_host/signal_watch.h"
#include "stand_in_host/stop_event.h"
#include "stand_in_host/tool_main.h"

int main(int argc, char** argv) {
  // First, before any thread exists, so that every thread has the stop signals blocked.
  host::stop_event stop;
  host::signal_watch signals(stop);
  // A client that hangs up must not end the host.
  signal(SIGPIPE, SIG_IGN);

  return host::run_tool("metrics-host", argc, argv, host::parse_host_options, host::host_usage,
                        [&](const host::host_options& options) { return run_host(options, stop); });
}
