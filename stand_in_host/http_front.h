#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "stand_in_host/http_exchange.h"

namespace httplib {
class Server;
}

namespace host {

// Answers one POST: path without the query part, and the body as received.
using http_handler = std::function<http_reply(const std::string& path, const std::string& body)>;

// The HTTP server in front of the dispatcher: takes every POST on the bound address and hands it
// to the handler on the server's worker threads. bind, start and stop run on one thread.
class http_front {
 public:
  explicit http_front(http_handler handler);
  ~http_front();
  http_front(const http_front&) = delete;
  http_front& operator=(const http_front&) = delete;

  // Binds address:port, port 0 picking a free one; returns the bound port. Throws
  // std::runtime_error when the address cannot be bound.
  int bind(const std::string& address, int port);
  // Serves on a thread of its own; returns once the server accepts connections.
  void start();
  // Stops accepting and waits until every request in flight has been answered.
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace host
