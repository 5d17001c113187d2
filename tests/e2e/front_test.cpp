// The host's HTTP front: the port it holds alone, and requests it refuses from their headers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "host_fixture.h"

namespace e2e {
namespace {

TEST(HostPort, PortInUseIsRefusedNamingIt) {
  installation first_root;
  running_host first(first_root, {"--allow-access"});
  const std::string port = std::to_string(first.port());

  installation second_root;
  std::vector<std::string> args = host_arguments(second_root, {"--allow-access"});
  args[std::find(args.begin(), args.end(), "--port") - args.begin() + 1] = port;
  const run_result second = run_program(args);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("port " + port + " is in use"), std::string::npos) << second.err;
  EXPECT_EQ(second.out.find("listening on"), std::string::npos);
  EXPECT_EQ(query(first, first_root.key_file).status, 0);
}

// One connection to the host on loopback, written and read with a deadline.
class connection {
 public:
  explicit connection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("couldn't connect to the host");
    }
  }
  ~connection() { close(fd_); }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  bool send(const std::string& text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // The status of the next reply, whose body is left unread (the replies here have none), or 0
  // when the connection ends or nothing comes within the time.
  int status(std::chrono::milliseconds timeout = 20s) {
    while (received_.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      char buffer[4096];
      const ssize_t n = poll(&p, 1, static_cast<int>(timeout.count())) == 1
                            ? recv(fd_, buffer, sizeof(buffer), 0)
                            : 0;
      if (n <= 0) {
        return 0;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = received_.substr(0, received_.find("\r\n\r\n"));
    received_.erase(0, head.size() + 4);
    return head.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(head.substr(9, 3)) : 0;
  }

 private:
  int fd_;
  std::string received_;  // what came after the replies read so far
};

// A POST without a length has no body: the library used to wait for one until its read timeout
// of 5 s before its 400. Nothing but that wait can keep a reply on loopback for 4 s.
TEST(HostFront, PostWithoutBodyIsAnsweredAtOnce) {
  installation where;
  running_host host(where, {"--allow-access"});
  connection c(host.port());
  ASSERT_TRUE(c.send("POST /metrics HTTP/1.1\r\nHost: e2e\r\n\r\n"));
  EXPECT_EQ(c.status(4s), 400);
  // The connection serves on.
  ASSERT_TRUE(c.send("POST /other HTTP/1.1\r\nHost: e2e\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(c.status(), 404);
}

// Form bodies beyond the library's limit are refused, and never kept in memory: with curl's
// "Expect: 100-continue" before they are sent, without it while they are read. The host used to
// grow by some 32 MB a body; it stays under 64 MB, or, where a sanitizer's own memory lifts it
// above that from the start, grows by less than half a body.
TEST(HostFront, HugeBodiesLeaveTheHostSmall) {
  installation where;
  running_host host(where, {"--allow-access"});
  const auto body = where.root / "huge-body";
  {
    std::ofstream out(body, std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (int i = 0; i < 50; ++i) {
      out << block;
    }
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(host.port()) + "/metrics";
  ASSERT_EQ(query(host, where.key_file).status, 0);
  const long before = resident_kib(host);
  for (int i = 0; i < 12; ++i) {
    for (const char* expect : {"Expect: 100-continue", "Expect:"}) {
      const run_result result =
          run_program({CURL_PROGRAM, "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", expect,
                       "--data-binary", "@" + body.string(), url});
      EXPECT_EQ(result.out, "413") << expect << ": " << result.err;
    }
  }
  const long after = resident_kib(host);
  EXPECT_LT(after, std::max(64L * 1024, before + 25L * 1024)) << "from " << before << " KiB";
  EXPECT_EQ(query(host, where.key_file).status, 0);
}

}  // namespace
}  // namespace e2e
