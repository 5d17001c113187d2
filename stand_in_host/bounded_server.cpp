#include "stand_in_host/bounded_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "stand_in_host/connection_stream.h"

namespace host {

namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// How often a waiting connection looks whether the server is stopping.
constexpr int kPollMilliseconds = 10;
// How long a peer that is refused may go on sending before the connection is closed on it.
constexpr seconds kLingerTime{2};

std::chrono::microseconds duration(time_t sec, time_t usec) {
  return seconds(sec) + std::chrono::microseconds(usec);
}

// 1 when readable, 0 when not within the poll interval, -1 on an error.
int poll_readable(socket_t sock) {
  pollfd p{sock, POLLIN, 0};
  const int ready = poll(&p, 1, kPollMilliseconds);
  return ready < 0 && errno == EINTR ? 0 : ready;
}

}  // namespace

bool bounded_server::process_and_close_socket(socket_t sock) {
  connection_stream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                           duration(write_timeout_sec_, write_timeout_usec_));
  bool served = false;
  for (std::size_t left = keep_alive_max_count_;
       left > 0 && (stream.has_buffered() || next_request_arrives(sock)); --left) {
    stream.begin_request();
    bool peer_closes = false;
    served = process_request(stream, left == 1, peer_closes, nullptr);
    if (!served || peer_closes || stream.exhausted()) {
      break;
    }
  }
  if (stream.exhausted()) {
    let_peer_finish(sock);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

bool bounded_server::next_request_arrives(socket_t sock) const {
  const auto deadline = steady_clock::now() + seconds(keep_alive_timeout_sec_);
  while (svr_sock_ != INVALID_SOCKET) {
    const int ready = poll_readable(sock);
    if (ready != 0) {
      return ready > 0;
    }
    if (steady_clock::now() > deadline) {
      return false;
    }
  }
  return false;
}

// Closing with the peer's bytes unread would reset the connection, and the peer could lose the
// reply that refused them.
void bounded_server::let_peer_finish(socket_t sock) const {
  shutdown(sock, SHUT_WR);
  const auto deadline = steady_clock::now() + kLingerTime;
  char dropped[16384];
  while (svr_sock_ != INVALID_SOCKET && steady_clock::now() < deadline) {
    const int ready = poll_readable(sock);
    if (ready < 0) {
      return;
    }
    if (ready > 0) {
      const ssize_t n = recv(sock, dropped, sizeof(dropped), 0);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        return;
      }
    }
  }
}

}  // namespace host
