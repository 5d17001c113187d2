#include "stand_in_host/http_front.h"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace host {

http_front::http_front(http_handler handler) : server_(std::make_unique<httplib::Server>()) {
  // Headers and body go out in separate writes: without this each reply waits for the peer's
  // delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->Post(
      ".*", [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        http_reply reply = handler(req.path, req.body);
        res.status = reply.status;
        for (auto& [name, value] : reply.headers) {
          // The server states the length of what it sends itself.
          if (strcasecmp(name.c_str(), "Content-Length") != 0) {
            res.set_header(name.c_str(), value);
          }
        }
        res.body = std::move(reply.body);
      });
}

http_front::~http_front() { stop(); }

int http_front::bind(const std::string& address, int port) {
  int bound = port;
  if (port == 0) {
    bound = server_->bind_to_any_port(address);
  } else if (!server_->bind_to_port(address, port)) {
    bound = -1;
  }
  if (bound < 0) {
    throw std::runtime_error("couldn't listen on " + address + ":" + std::to_string(port));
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
