#pragma once

namespace host {

// While it lives, what the process writes to standard output goes to standard error. The
// plugin's logger writes to standard output until its log file stands, so a failure to set that
// file up would otherwise land apart from the host's own complaint. Made and destroyed on one
// thread while no other thread writes to standard output.
class stdout_to_stderr {
 public:
  stdout_to_stderr();
  ~stdout_to_stderr();
  stdout_to_stderr(const stdout_to_stderr&) = delete;
  stdout_to_stderr& operator=(const stdout_to_stderr&) = delete;

 private:
  int saved_;
};

}  // namespace host
