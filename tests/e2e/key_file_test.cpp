// How much of a key file is read: a file or pipe within the bound gives its key, anything longer
// is refused after one byte beyond the bound, an endless source among them.
#include "stand_in_host/key_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <string>
#include <utility>

#include "host_fixture.h"

namespace e2e {
namespace {

using host::kMaxKeyFileBytes;

std::string too_long_message(const std::string& path) {
  return "the key file " + path + " is longer than " + std::to_string(kMaxKeyFileBytes) + " bytes";
}

// The message of read_key_file's refusal, or "read" when it gives a key.
std::string refusal(const std::string& path) {
  try {
    host::read_key_file(path);
    return "read";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

struct bound_case {
  const char* name;
  std::string text;  // the file's
  std::string key;   // read from it; none when refused
};

void PrintTo(const bound_case& c, std::ostream* os) { *os << c.name; }

class KeyFileBound : public ::testing::TestWithParam<bound_case> {};

TEST_P(KeyFileBound, ReadsUpToTheBoundAndRefusesMoreNamingThePath) {
  installation where;
  const std::string file = where.write_key("long-key", GetParam().text).string();
  if (GetParam().key.empty()) {
    EXPECT_EQ(refusal(file), too_long_message(file));
  } else {
    EXPECT_EQ(host::read_key_file(file), GetParam().key);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KeyFileBound,
    ::testing::Values(bound_case{"AtTheBound", std::string(kMaxKeyFileBytes, 'k'),
                                 std::string(kMaxKeyFileBytes, 'k')},
                      bound_case{"AtTheBoundWithLineFeed",
                                 std::string(kMaxKeyFileBytes - 1, 'k') + "\n",
                                 std::string(kMaxKeyFileBytes - 1, 'k')},
                      bound_case{"OneByteOver", std::string(kMaxKeyFileBytes + 1, 'k'), ""}),
    [](const auto& info) { return std::string(info.param.name); });

class key_pipe {
 public:
  key_pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~key_pipe() {
    close(fds_[0]);
    close_writer();
  }
  key_pipe(const key_pipe&) = delete;
  key_pipe& operator=(const key_pipe&) = delete;

  // Within the pipe's capacity, so that it never blocks.
  void write_all(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_writer() {
    if (fds_[1] >= 0) close(std::exchange(fds_[1], -1));
  }
  std::string path() const { return "/dev/fd/" + std::to_string(fds_[0]); }
  int unread() const {
    int bytes = -1;
    ioctl(fds_[0], FIONREAD, &bytes);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// As from --key-file <(...).
TEST(KeyFilePipe, ReadsAKeyThatEndsWithinTheBound) {
  key_pipe pipe;
  pipe.write_all("piped-key\n");
  pipe.close_writer();
  EXPECT_EQ(host::read_key_file(pipe.path()), "piped-key");
}

// The writer stays open: a reader that waits for the end never returns.
TEST(KeyFilePipe, StopsOneByteBeyondTheBoundOfAPipeStillOpen) {
  key_pipe pipe;
  const std::size_t written = 2 * kMaxKeyFileBytes;
  pipe.write_all(std::string(written, 'k'));
  auto reading = std::async(std::launch::async, [&] { return refusal(pipe.path()); });
  if (reading.wait_for(20s) != std::future_status::ready) {
    pipe.close_writer();
    ADD_FAILURE() << "read_key_file waited for the end of the pipe";
  }
  EXPECT_EQ(reading.get(), too_long_message(pipe.path()));
  EXPECT_EQ(pipe.unread(), static_cast<int>(written - (kMaxKeyFileBytes + 1)));
}

struct tool_case {
  const char* name;
  bool query;  // metrics-query, else metrics-host
};

void PrintTo(const tool_case& c, std::ostream* os) { *os << c.name; }

class EndlessKeyFile : public ::testing::TestWithParam<tool_case> {};

TEST_P(EndlessKeyFile, IsRefusedAtOnce) {
  installation where;
  // --print-body: the query refuses before it would reach any host.
  child_process tool(GetParam().query
                         ? std::vector<std::string>{METRICS_QUERY_PROGRAM, "--key-file",
                                                    "/dev/zero", "--print-body"}
                         : host_arguments(where, {"--key-file", "/dev/zero"}));
  tool.close_stdin();
  const std::optional<int> status = tool.wait(20s);
  ASSERT_TRUE(status) << "still reading /dev/zero";
  tool.drain();
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(tool.err(), std::string(GetParam().name) + ": " + too_long_message("/dev/zero") + "\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, EndlessKeyFile,
                         ::testing::Values(tool_case{"metrics-host", false},
                                           tool_case{"metrics-query", true}),
                         [](const auto& info) {
                           return std::string(info.param.query ? "query" : "host");
                         });

}  // namespace
}  // namespace e2e
