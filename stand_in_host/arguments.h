#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A wrong command line; the text says what is wrong.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks a command line of "--name value", "--name=value" and "--flag" options; "-h" stands for
// "--help".
class arguments {
 public:
  arguments(int argc, char** argv);

  // The next option's name ("--port"), or none at the end.
  std::optional<std::string> next_option();
  // The value of the option just read; usage_error when there is none or it is empty. No
  // option takes an empty value, and one from an unset shell variable must not pass as, say, a
  // log directory of "", which puts the log at the root of the file system.
  std::string value();
  // Throws usage_error when the option just read came with "=value".
  void no_value();

 private:
  std::vector<std::string> args_;
  std::size_t next_ = 0;
  std::string name_;
  std::optional<std::string> inline_value_;
};

// The value as a number within [min, max], else usage_error naming the option.
template <typename T>
T number_option(const std::string& name, const std::string& value, T min, T max);

}  // namespace host

#include "stand_in_host/number.h"

namespace host {

template <typename T>
T number_option(const std::string& name, const std::string& value, T min, T max) {
  if (auto n = parse_number<T>(value, min, max)) {
    return *n;
  }
  throw usage_error(name + " takes a number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not \"" + value + "\"");
}

}  // namespace host
