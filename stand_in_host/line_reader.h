#pragma once

#include <optional>
#include <string>

namespace host {

// Reads lines from a file descriptor until its end, or until stop() is called from another
// thread. next() runs on one thread; stop() may come from any.
class line_reader {
 public:
  explicit line_reader(int fd);
  ~line_reader();
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  // The next line without its line feed; none at the end of input or once stopped.
  std::optional<std::string> next();
  // Whether next() came to the end of input (rather than being stopped).
  bool at_end() const { return at_end_; }
  void stop();

 private:
  int fd_;
  int wake_[2];
  std::string buffer_;
  bool at_end_ = false;
  bool stopped_ = false;
};

}  // namespace host
