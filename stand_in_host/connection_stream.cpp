#include "stand_in_host/connection_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stand_in_host/request_limits.h"

namespace host {

namespace {

// "\n\r\n": the empty line that ends a request's head.
constexpr std::uint32_t kEndOfHead = 0x0A0D0A;

// Whether the socket is ready within the time, or has an error or hang-up for the next call to
// report.
bool ready_within(socket_t sock, short events, std::chrono::microseconds timeout) {
  pollfd p{sock, events, 0};
  const int milliseconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
  int ready = 0;
  do {
    ready = poll(&p, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void address_of(bool peer, socket_t sock, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? getpeername(sock, generic, &length) : getsockname(sock, generic, &length)) != 0) {
    return;
  }
  char host[NI_MAXHOST];
  if (getnameinfo(generic, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) {
    ip = host;
  }
  if (address.ss_family == AF_INET) {
    port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  } else if (address.ss_family == AF_INET6) {
    port = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
}

}  // namespace

connection_stream::connection_stream(socket_t sock, std::chrono::microseconds read_timeout,
                                     std::chrono::microseconds write_timeout)
    : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

bool connection_stream::is_readable() const {
  return has_buffered() || ready_within(sock_, POLLIN, read_timeout_);
}

bool connection_stream::is_writable() const { return ready_within(sock_, POLLOUT, write_timeout_); }

ssize_t connection_stream::read(char* ptr, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t allowed = std::min(size, budget_left());
  if (allowed == 0) {
    exhausted_ = true;
    return 0;
  }
  if (!has_buffered()) {
    if (!is_readable()) {
      return -1;
    }
    ssize_t n = 0;
    do {
      n = recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      return n;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  const std::size_t n = std::min(allowed, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, n);
  begin_ += n;
  count(ptr, n);
  return static_cast<ssize_t>(n);
}

ssize_t connection_stream::write(const char* ptr, size_t size) {
  if (!is_writable()) {
    return -1;
  }
  ssize_t n = 0;
  do {
    n = send(sock_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void connection_stream::get_remote_ip_and_port(std::string& ip, int& port) const {
  address_of(true, sock_, ip, port);
}

void connection_stream::get_local_ip_and_port(std::string& ip, int& port) const {
  address_of(false, sock_, ip, port);
}

void connection_stream::begin_request() {
  in_head_ = true;
  head_bytes_ = 0;
  body_bytes_ = 0;
  last_bytes_ = 0;
}

std::size_t connection_stream::budget_left() const {
  const std::size_t limit = in_head_ ? kMaxRequestHead : kMaxRequestBodyOnTheWire;
  const std::size_t used = in_head_ ? head_bytes_ : body_bytes_;
  return used < limit ? limit - used : 0;
}

void connection_stream::count(const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; in_head_ && i < size; ++i) {
    ++head_bytes_;
    last_bytes_ = ((last_bytes_ << 8) | static_cast<unsigned char>(data[i])) & 0xFFFFFF;
    in_head_ = last_bytes_ != kEndOfHead;
  }
  body_bytes_ += size - i;
}

}  // namespace host
