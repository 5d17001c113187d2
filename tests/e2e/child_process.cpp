/*
 * Starts a program with pipes on its standard streams and lets a test feed, watch, signal and reap
 * it. Two reader threads run collect, which appends output to a stream's text under mutex_ and
 * wakes the waits on grown_. pid_, stdin_fd_ and status_ have no lock and belong to the test
 * thread. run_program shows the usual order: write, close_stdin, wait, then drain before the
 * output is read.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace {

void make_pipe(int fds[2]) {
  // Close-on-exec keeps these ends out of the program, which gets only the adddup2 duplicates.
  // Otherwise it would hold the write end of its own input and never see end of file there.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
}

int exit_code(int status) {
  // For example, exit(3) gives 3, and a program killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv,
                             const std::string& working_directory) {
  // Writing to a program that has ended must fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  // posix_spawn returns the error number, so rc and not errno goes to strerror below. args[0] is
  // taken as a path, with no search of PATH.
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The program's ends are closed here because a write end left open in this process would keep
  // the readers from reaching end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_fd_ = in[1];
  out_.fd = out[0];
  err_.fd = err[0];
  if (rc != 0) {
    // A constructor that throws gets no destructor call, so the descriptors are closed by hand and
    // no reader is started.
    pid_ = -1;
    close_stdin();
    close(out_.fd);
    close(err_.fd);
    throw std::runtime_error("couldn't start " + argv[0] + ": " + std::strerror(rc));
  }
  out_.reader = std::thread([this] { collect(out_); });
  err_.reader = std::thread([this] { collect(err_); });
}

child_process::~child_process() {
  if (!wait(0ms)) {
    signal(SIGKILL);
    wait(60s);
  }
  close_stdin();
  // The readers are joined before their descriptors are closed, so neither can read from a number
  // that has been reused.
  drain();
  close(out_.fd);
  close(err_.fd);
}

void child_process::drain() {
  for (stream* s : {&out_, &err_}) {
    if (s->reader.joinable()) {
      s->reader.join();
    }
  }
}

void child_process::collect(stream& s) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(s.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    {
      // Only the append is locked; the blocking read is not, so out, err and the waits go on while
      // the program is silent.
      std::lock_guard lock(mutex_);
      s.text.append(chunk, static_cast<std::size_t>(n));
    }
    grown_.notify_all();
  }
}

void child_process::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(stdin_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      throw std::runtime_error(std::string("writing to the program: ") + std::strerror(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void child_process::close_stdin() {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
}

void child_process::signal(int signal) {
  // Once status_ is set the program has been reaped, and its pid may already name another process.
  if (pid_ > 0 && !status_) {
    kill(pid_, signal);
  }
}

bool child_process::wait_for(const stream& s, const std::string& text,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The whole text so far is searched, so a match may span two reads or have arrived before the
  // call.
  return grown_.wait_for(lock, timeout, [&] { return s.text.find(text) != std::string::npos; });
}

bool child_process::wait_for_out(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(out_, text, timeout);
}

bool child_process::wait_for_err(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(err_, text, timeout);
}

std::string child_process::out() const {
  std::lock_guard lock(mutex_);
  return out_.text;
}

std::string child_process::err() const {
  std::lock_guard lock(mutex_);
  return err_.text;
}

std::optional<int> child_process::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    // Polled before the deadline is checked, so wait(0ms) still reaps a program that has ended.
    // The stored status answers later calls.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = exit_code(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return status_;
}

run_result run_program(const std::vector<std::string>& argv, std::string_view input) {
  child_process child(argv);
  child.write(input);
  child.close_stdin();
  const std::optional<int> status = child.wait(60s);
  if (!status) {
    throw std::runtime_error(argv[0] + " did not end within a minute");
  }
  child.drain();
  return {*status, child.out(), child.err()};
}

}  // namespace e2e
