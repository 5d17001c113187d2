#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace e2e {

// The read end of a pipe that a thread of this object fills with the text, then closes: input
// of any length for a reader in this process.
class piped_input {
 public:
  explicit piped_input(std::string text) : text_(std::move(text)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    read_fd_ = fds[0];
    // A reader that gives up early must fail the writer's write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([this, fd = fds[1]] {
      std::string_view rest = text_;
      while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n <= 0) {
          break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      close(fd);
    });
  }
  ~piped_input() {
    close(read_fd_);
    writer_.join();
  }
  piped_input(const piped_input&) = delete;
  piped_input& operator=(const piped_input&) = delete;

  int fd() const { return read_fd_; }

 private:
  std::string text_;
  int read_fd_ = -1;
  std::thread writer_;
};

}  // namespace e2e
