// metrics-host: a stand-in for the update server's host service around the metrics plugin.
#include <signal.h>

#include <exception>
#include <iostream>

#include "stand_in_host/arguments.h"
#include "stand_in_host/host_options.h"
#include "stand_in_host/host_run.h"
#include "stand_in_host/signal_watch.h"
#include "stand_in_host/stop_event.h"

int main(int argc, char** argv) {
  // First, before any thread exists, so that every thread has the stop signals blocked.
  host::stop_event stop;
  host::signal_watch signals(stop);
  // A client that hangs up must not end the host.
  signal(SIGPIPE, SIG_IGN);

  try {
    const host::host_options options = host::parse_host_options(argc, argv);
    if (options.help) {
      std::cout << host::host_usage();
      return 0;
    }
    return host::run_host(options, stop);
  } catch (const host::usage_error& e) {
    std::cerr << "metrics-host: " << e.what() << "\n" << host::host_usage();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "metrics-host: " << e.what() << std::endl;
    return 1;
  }
}
