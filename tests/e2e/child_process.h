#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// A program run with pipes on its three standard streams. Its output is collected by threads of
// this object; the destructor kills the program if it still runs and reaps it. Used from one
// test thread.
class child_process {
 public:
  // Runs in working_directory when one is given, else in this process's.
  explicit child_process(const std::vector<std::string>& argv,
                         const std::string& working_directory = {});
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  void write(std::string_view text);
  void close_stdin();
  void signal(int signal);

  // Whether the standard output or error holds text within the time.
  bool wait_for_out(const std::string& text, std::chrono::milliseconds timeout = 20s);
  bool wait_for_err(const std::string& text, std::chrono::milliseconds timeout = 20s);
  std::string out() const;
  std::string err() const;
  pid_t pid() const { return pid_; }

  // The exit status, 128 + the signal for a killed program; none while it runs after the time.
  std::optional<int> wait(std::chrono::milliseconds timeout = 20s);
  // Waits until the program's output streams are closed (at its end): out() and err() are
  // then complete.
  void drain();

 private:
  struct stream {
    int fd = -1;
    std::string text;
    std::thread reader;
  };

  bool wait_for(const stream& s, const std::string& text, std::chrono::milliseconds timeout);
  void collect(stream& s);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::condition_variable grown_;
  stream out_;
  stream err_;
};

struct run_result {
  int status;
  std::string out;
  std::string err;
};

// Runs the program to its end with input on its standard input.
run_result run_program(const std::vector<std::string>& argv, std::string_view input = {});

}  // namespace e2e
