#include "stand_in_host/arguments.h"

#include <utility>

namespace host {

arguments::arguments(int argc, char** argv) : args_(argv + (argc > 0 ? 1 : 0), argv + argc) {}

std::optional<std::string> arguments::next_option() {
  if (next_ == args_.size()) {
    return std::nullopt;
  }
  std::string arg = args_[next_++];
  if (arg == "-h") {
    arg = "--help";
  }
  if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
    throw usage_error("unexpected argument \"" + arg + "\"");
  }
  inline_value_.reset();
  if (auto eq = arg.find('='); eq != std::string::npos) {
    inline_value_ = arg.substr(eq + 1);
    arg.resize(eq);
  }
  name_ = arg;
  return name_;
}

std::string arguments::value() {
  if (!inline_value_ && next_ == args_.size()) {
    throw usage_error(name_ + " needs a value");
  }
  std::string value = inline_value_ ? *std::exchange(inline_value_, std::nullopt) : args_[next_++];
  if (value.empty()) {
    throw usage_error(name_ + " needs a value, not an empty one");
  }
  return value;
}

void arguments::no_value() {
  if (inline_value_) {
    throw usage_error(name_ + " takes no value");
  }
}

}  // namespace host
