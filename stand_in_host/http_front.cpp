#include "stand_in_host/http_front.h"

#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "stand_in_host/bounded_server.h"
#include "stand_in_host/request_limits.h"

namespace host {

namespace {

bool is_chunked(const httplib::Request& req) {
  return strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// A body too long, judged from its stated length; a chunked body states none.
bool stated_too_long(const httplib::Request& req) {
  return req.has_header("Content-Length") &&
         req.get_header_value<std::uint64_t>("Content-Length") > kMaxRequestBody;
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
  // Whatever its type, framing or encoding, a body is kept up to the limit only. One too long
  // is read on, to keep the connection in step as far as the connection's own bound goes, but
  // not kept.
  std::string body;
  bool too_long = stated_too_long(req);
  const auto keep = [&](const char* data, std::size_t size) {
    too_long = too_long || body.size() + size > kMaxRequestBody;
    if (too_long) {
      body.clear();
    } else {
      body.append(data, size);
    }
    return true;
  };
  // The library takes a multipart body apart and has no raw bytes to hand on: it is read like
  // any other, and refused.
  const bool multipart = req.is_multipart_form_data();
  const bool complete =
      multipart ? read_body([](const httplib::MultipartFormData&) { return true; }, keep)
                : read_body(keep);
  if (too_long || !complete) {
    res.status = too_long ? 413 : 400;
    if (!complete) {
      // What is left of the body can't be told from the next request.
      res.set_header("Connection", "close");
    }
    return;
  }
  if (multipart) {
    res.status = 415;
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

http_front::http_front(http_handler handler) : server_(std::make_unique<bounded_server>()) {
  // Headers and body go out in separate writes: without this each reply waits for the peer's
  // delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->set_socket_options(exclusive_port);
  // The library's own readers, for methods that no handler takes, refuse a stated length too.
  server_->set_payload_max_length(kMaxRequestBody);
  // A peer that waits for leave to send its body is refused before it sends it.
  server_->set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    const int status = lacks_a_body(req) ? 400 : stated_too_long(req) ? 413 : 100;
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
