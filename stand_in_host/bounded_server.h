#pragma once

#include <httplib.h>

namespace host {

// The library's server with every connection read through a connection_stream, so that no
// request can make it buffer more than the request limits, whatever its method, headers or
// framing. A connection whose peer went past a limit is closed after the reply.
class bounded_server final : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
  // Whether a request comes within the keep-alive time while the server runs.
  bool next_request_arrives(socket_t sock) const;
  // Drops what the peer still sends, for a while, before the connection is closed.
  void let_peer_finish(socket_t sock) const;
};

}  // namespace host
