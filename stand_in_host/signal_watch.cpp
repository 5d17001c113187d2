#include "stand_in_host/signal_watch.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

signal_watch::signal_watch(stop_event& stop) : stop_(stop) {
  const sigset_t set = stop_signals();
  if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
    throw std::runtime_error(std::string("couldn't block the stop signals: ") + std::strerror(rc));
  }
  thread_ = std::thread([this] { watch(); });
}

signal_watch::~signal_watch() {
  closing_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void signal_watch::watch() {
  const sigset_t set = stop_signals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0 || closing_) {
      return;
    }
    stop_.request(signal == SIGINT ? "SIGINT" : "SIGTERM");
  }
}

}  // namespace host
