#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// One accepted connection as the HTTP library reads and writes it, with a budget for each
// request: its head may take kMaxRequestHead bytes, its body kMaxRequestBodyOnTheWire. A read
// past a budget finds the end of the input, so the library refuses what it holds instead of
// buffering on; the connection is then closed after the reply. Used by one thread at a time.
class connection_stream final : public httplib::Stream {
 public:
  connection_stream(socket_t sock, std::chrono::microseconds read_timeout,
                    std::chrono::microseconds write_timeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

  // Starts the budgets of the next request on the connection.
  void begin_request();
  // Whether bytes of the next request have been read already.
  bool has_buffered() const { return begin_ < end_; }
  // Whether a read met a budget: what the peer sends next can't be framed.
  bool exhausted() const { return exhausted_; }

 private:
  std::size_t budget_left() const;
  void count(const char* data, std::size_t size);

  socket_t sock_;
  std::chrono::microseconds read_timeout_;
  std::chrono::microseconds write_timeout_;
  std::array<char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool in_head_ = true;
  std::size_t head_bytes_ = 0;
  std::size_t body_bytes_ = 0;
  std::uint32_t last_bytes_ = 0;  // the last three bytes of the head read so far
  bool exhausted_ = false;
};

}  // namespace host
