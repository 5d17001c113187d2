#include "stand_in_host/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host {

line_reader::line_reader(int fd) : fd_(fd) {
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("couldn't make a pipe: ") + std::strerror(errno));
  }
}

line_reader::~line_reader() {
  close(wake_[0]);
  close(wake_[1]);
}

std::optional<std::string> line_reader::next() {
  while (!stopped_) {
    if (auto eol = buffer_.find('\n'); eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      return line;
    }
    if (at_end_) {
      if (buffer_.empty()) {
        return std::nullopt;
      }
      return std::exchange(buffer_, {});
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      at_end_ = true;
      continue;
    }
    if (fds[1].revents != 0) {
      stopped_ = true;
      break;
    }
    char chunk[4096];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      at_end_ = true;
    }
  }
  return std::nullopt;
}

void line_reader::stop() {
  const char byte = 1;
  // A full pipe already holds a wake-up: a failed write loses nothing.
  [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
}

}  // namespace host
