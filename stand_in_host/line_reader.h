#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace host {

// The longest line that line_reader gives, in bytes before its line feed. Commands are short;
// what is longer is no command, and is never kept.
inline constexpr std::size_t kMaxLineBytes = 4096;

struct input_line {
  std::string text;  // without its line feed; empty when too long
  bool too_long = false;
};

// Reads lines from a file descriptor until its end, or until stop() is called from another
// thread. next() runs on one thread; stop() may come from any.
class line_reader {
 public:
  explicit line_reader(int fd);
  ~line_reader();
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  // The next line; none at the end of input or once stopped. A line longer than kMaxLineBytes
  // comes as soon as it is known to be too long, and the rest of it is skipped. A last line
  // without a line feed counts.
  std::optional<input_line> next();
  // Whether next() came to the end of input (rather than being stopped).
  bool at_end() const { return at_end_; }
  void stop();

 private:
  // Reads more input into chunk_; false at the end of input or once stopped.
  bool fill();

  int fd_;
  int wake_[2];
  std::array<char, 4096> chunk_;
  std::size_t chunk_begin_ = 0;  // what is before it was taken
  std::size_t chunk_end_ = 0;
  std::string line_;       // the current line so far: never more than kMaxLineBytes
  bool skipping_ = false;  // through the rest of a line already given as too long
  bool at_end_ = false;
  bool stopped_ = false;
};

}  // namespace host
