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

std::optional<input_line> line_reader::next() {
  // Each byte is looked at once: the search goes on where the last one ended.
  for (;;) {
    if (chunk_begin_ == chunk_end_ && !fill()) {
      if (stopped_ || skipping_ || line_.empty()) {
        skipping_ = false;
        return std::nullopt;
      }
      return input_line{std::exchange(line_, {}), false};
    }
    const char* start = chunk_.data() + chunk_begin_;
    const std::size_t available = chunk_end_ - chunk_begin_;
    const auto* eol = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t piece = eol != nullptr ? static_cast<std::size_t>(eol - start) : available;
    chunk_begin_ += eol != nullptr ? piece + 1 : piece;
    if (skipping_) {
      skipping_ = eol == nullptr;
      continue;
    }
    if (line_.size() + piece > kMaxLineBytes) {
      line_.clear();
      skipping_ = eol == nullptr;
      return input_line{{}, true};
    }
    line_.append(start, piece);
    if (eol != nullptr) {
      return input_line{std::exchange(line_, {}), false};
    }
  }
}

bool line_reader::fill() {
  while (!stopped_ && !at_end_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) {
        at_end_ = true;
      }
      continue;
    }
    if (fds[1].revents != 0) {
      stopped_ = true;
      break;
    }
    const ssize_t n = read(fd_, chunk_.data(), chunk_.size());
    if (n > 0) {
      chunk_begin_ = 0;
      chunk_end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      at_end_ = true;
    }
  }
  return false;
}

void line_reader::stop() {
  const char byte = 1;
  // A full pipe already holds a wake-up: a failed write loses nothing.
  [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
}

}  // namespace host
