#include "stand_in_host/http_front.h"

#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host {

namespace {

// The library answers a form body beyond this size with 413, but only after reading all of it.
constexpr std::size_t kMaxFormBody = CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH;

bool is_form(const httplib::Request& req) {
  return req.get_header_value("Content-Type") == "application/x-www-form-urlencoded";
}

bool is_chunked(const httplib::Request& req) {
  return strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// A body too long for a form, judged from its stated length; a chunked body states none.
bool too_long_for_a_form(const httplib::Request& req) {
  return is_form(req) && req.get_header_value<std::uint64_t>("Content-Length") > kMaxFormBody;
}

// Without a length the library would wait for the peer to close before its 400.
bool lacks_a_body(const httplib::Request& req) {
  return !req.has_header("Content-Length") && !is_chunked(req);
}

// SO_REUSEADDR alone: the library's default adds SO_REUSEPORT, which lets a second host bind a
// port in use and share its connections.
void exclusive_port(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Reads the body, hands it to the handler and sends what it answers.
void serve(const http_handler& handler, const httplib::Request& req, httplib::Response& res,
           const httplib::ContentReader& read_body) {
  if (lacks_a_body(req)) {
    res.status = 400;
    return;
  }
  // A body too long is read to its end, for the connection to stay in step, but not kept.
  std::string body;
  bool too_long = too_long_for_a_form(req);
  const bool complete = read_body([&](const char* data, std::size_t size) {
    too_long = too_long || (is_form(req) && body.size() + size > kMaxFormBody);
    if (!too_long) {
      body.append(data, size);
    }
    return true;
  });
  if (!complete || too_long) {
    res.status = complete ? 413 : 400;
    return;
  }
  http_reply reply = handler(req.path, body);
  res.status = reply.status;
  for (auto& [name, value] : reply.headers) {
    // The server states the length of what it sends itself.
    if (strcasecmp(name.c_str(), "Content-Length") != 0) {
      res.set_header(name.c_str(), value);
    }
  }
  res.body = std::move(reply.body);
}

}  // namespace

http_front::http_front(http_handler handler) : server_(std::make_unique<httplib::Server>()) {
  // Headers and body go out in separate writes: without this each reply waits for the peer's
  // delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->set_socket_options(exclusive_port);
  // A peer that waits for leave to send its body is refused before it sends it.
  server_->set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    const int status = lacks_a_body(req) ? 400 : too_long_for_a_form(req) ? 413 : 100;
    if (status != 100) {
      res.status = status;
    }
    return status;
  });
  server_->Post(".*",
                [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& read_body) {
                  serve(handler, req, res, read_body);
                });
}

http_front::~http_front() { stop(); }

int http_front::bind(const std::string& address, int port) {
  errno = 0;
  int bound = port;
  if (port == 0) {
    bound = server_->bind_to_any_port(address);
  } else if (!server_->bind_to_port(address, port)) {
    bound = -1;
  }
  if (bound < 0) {
    const std::string where = address + ":" + std::to_string(port);
    if (errno == EADDRINUSE) {
      throw std::runtime_error("couldn't listen on " + where + ": port " + std::to_string(port) +
                               " is in use");
    }
    throw std::runtime_error("couldn't listen on " + where +
                             (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
  }
  return bound;
}

void http_front::start() {
  finished_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    finished_ = true;
  });
  while (!server_->is_running()) {
    if (finished_) {
      thread_.join();
      throw std::runtime_error("the HTTP server stopped at once");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void http_front::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

}  // namespace host
