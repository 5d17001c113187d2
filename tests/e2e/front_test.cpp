// The host's HTTP front: the port it holds alone, and requests it refuses from their headers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>

#include "host_fixture.h"
#include "stand_in_host/request_limits.h"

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

  // Sends size bytes of 'a', as a peer does that stops once an answer has come: a host that
  // refuses a body closes the connection soon after its reply. The first block goes out in any
  // case, since the host may answer the head alone.
  void send_until_answered(std::size_t size) {
    const std::string block(1 << 16, 'a');
    std::size_t sent = 0;
    while (sent < size) {
      pollfd p{fd_, static_cast<short>(sent < block.size() ? POLLOUT : POLLIN | POLLOUT), 0};
      if (poll(&p, 1, 20000) != 1 || (p.revents & POLLOUT) == 0 || (p.revents & POLLIN) != 0) {
        return;
      }
      const ssize_t n = ::send(fd_, block.data(), std::min(size - sent, block.size()),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      }
      sent += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
  }

  // The status of the next reply, whose body is read past, or 0 when the connection ends or
  // nothing comes within the time.
  int status(std::chrono::milliseconds timeout = 20s) {
    while (received_.find("\r\n\r\n") == std::string::npos) {
      if (!receive(timeout)) {
        return 0;
      }
    }
    const std::string head = received_.substr(0, received_.find("\r\n\r\n"));
    received_.erase(0, head.size() + 4);
    const std::smatch length = [&] {
      std::smatch m;
      std::regex_search(head, m, std::regex("\r\nContent-Length: ([0-9]+)", std::regex::icase));
      return m;
    }();
    const std::size_t body = length.empty() ? 0 : std::stoul(length[1]);
    while (received_.size() < body) {
      if (!receive(timeout)) {
        return 0;
      }
    }
    received_.erase(0, body);
    return head.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(head.substr(9, 3)) : 0;
  }

  // Whether the host closes the connection, with nothing more sent, within the time.
  bool closed_by_host(std::chrono::milliseconds timeout = 20s) {
    return received_.empty() && !receive(timeout) && received_.empty() && ended_;
  }

 private:
  bool receive(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    char buffer[4096];
    const bool ready = poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    const ssize_t n = ready ? recv(fd_, buffer, sizeof(buffer), 0) : -1;
    ended_ = ready && (n == 0 || (n < 0 && errno == ECONNRESET));
    if (n <= 0) {
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string received_;  // what came after the replies read so far
  bool ended_ = false;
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

constexpr std::size_t kLimit = host::kMaxRequestBody;

struct body_case {
  const char* name;
  std::string content_type;  // the header line, if any
  bool chunked;
  int status_at_limit;
};

// A POST of body to /metrics, with a stated length or in chunks of 4 KiB.
std::string post_request(const body_case& c, const std::string& body) {
  std::string request = "POST /metrics HTTP/1.1\r\nHost: e2e\r\n" + c.content_type;
  if (!c.chunked) {
    return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  request += "Transfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 4096) {
    const std::string chunk = body.substr(at, 4096);
    std::ostringstream size;
    size << std::hex << chunk.size();
    request += size.str() + "\r\n" + chunk + "\r\n";
  }
  return request + "0\r\n\r\n";
}

// The GetMetrics form body padded to size bytes with blanks, which the plugin drops; or, for a
// multipart type, a part of that many bytes in all.
std::string body_of_size(const body_case& c, const std::string& form, std::size_t size) {
  if (c.content_type.find("multipart") != std::string::npos) {
    const std::string head = "--b\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n";
    const std::string tail = "\r\n--b--\r\n";
    return head + form + std::string(size - head.size() - form.size() - tail.size(), ' ') + tail;
  }
  return form + std::string(size - form.size(), ' ');
}

// One limit holds for every body: the host used to apply it to one exact form type only, and
// took any other body whole. A multipart body, which the library takes apart, ended in a 500
// that showed the exception's text. A body just over the limit is read past, so the connection
// serves on.
TEST(HostFront, BodyLimitHoldsWhateverTheTypeOrFraming) {
  installation where;
  running_host host(where, {"--allow-access"});
  const std::string form = get_metrics_body(where);
  const body_case cases[] = {
      {"form", "Content-Type: application/x-www-form-urlencoded\r\n", false, 200},
      {"form with a parameter",
       "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n", false, 200},
      {"form in other letter case", "Content-Type: Application/X-WWW-Form-URLEncoded\r\n", false,
       200},
      {"plain text", "Content-Type: text/plain\r\n", false, 200},
      {"JSON", "Content-Type: application/json\r\n", false, 200},
      {"no type", "", false, 200},
      {"form in chunks", "Content-Type: application/x-www-form-urlencoded\r\n", true, 200},
      {"plain text in chunks", "Content-Type: text/plain\r\n", true, 200},
      {"multipart", "Content-Type: multipart/form-data; boundary=b\r\n", false, 415},
  };
  const body_case plain{"", "Content-Type: application/x-www-form-urlencoded\r\n", false, 200};
  for (const body_case& c : cases) {
    for (const std::size_t size : {kLimit, kLimit + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
      connection conn(host.port());
      ASSERT_TRUE(conn.send(post_request(c, body_of_size(c, form, size))));
      EXPECT_EQ(conn.status(), size == kLimit ? c.status_at_limit : 413);
      ASSERT_TRUE(conn.send(post_request(plain, form)));
      EXPECT_EQ(conn.status(), 200);
    }
  }
}

// Bodies far beyond the limit are refused and never kept, of any type and framing: with curl's
// "Expect: 100-continue" before they are sent, without it while they are read. So are a GET's
// body, which the library leaves to be read as the next request, and a header without end. Each
// of these used to take the host's peak memory up by more than the 50 MB sent.
TEST(HostFront, HugeBodiesLeaveTheHostSmall) {
  installation where;
  running_host host(where, {"--allow-access"});
  constexpr std::size_t kHuge = 50 << 20;
  const auto body = where.root / "huge-body";
  {
    std::ofstream out(body, std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (std::size_t i = 0; i < kHuge / block.size(); ++i) {
      out << block;
    }
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(host.port()) + "/metrics";
  ASSERT_EQ(query(host, where.key_file).status, 0);
  const long before = peak_resident_kib(host);
  for (const char* type :
       {"Content-Type: application/x-www-form-urlencoded", "Content-Type: text/plain",
        "Content-Type: application/x-www-form-urlencoded; charset=utf-8",
        "Content-Type: application/json", "Transfer-Encoding: chunked"}) {
    for (const char* expect : {"Expect: 100-continue", "Expect:"}) {
      const run_result result =
          run_program({CURL_PROGRAM, "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", type,
                       "-H", expect, "--data-binary", "@" + body.string(), url});
      EXPECT_EQ(result.out, "413") << type << ", " << expect << ": " << result.err;
    }
  }
  {
    SCOPED_TRACE("a GET's body");
    connection conn(host.port());
    ASSERT_TRUE(conn.send("GET /metrics HTTP/1.1\r\nHost: e2e\r\nContent-Length: " +
                          std::to_string(kHuge) + "\r\n\r\n"));
    conn.send_until_answered(kHuge);
    EXPECT_EQ(conn.status(), 404);
    EXPECT_EQ(conn.status(), 414);
    EXPECT_TRUE(conn.closed_by_host());
  }
  {
    SCOPED_TRACE("a header without end");
    connection conn(host.port());
    ASSERT_TRUE(conn.send("POST /metrics HTTP/1.1\r\nHost: e2e\r\nX-Padding: "));
    conn.send_until_answered(kHuge);
    EXPECT_EQ(conn.status(), 400);
    EXPECT_TRUE(conn.closed_by_host());
  }
  {
    SCOPED_TRACE("a body that states no end");
    connection conn(host.port());
    ASSERT_TRUE(
        conn.send("POST /metrics HTTP/1.1\r\nHost: e2e\r\nTransfer-Encoding: chunked\r\n"
                  "\r\n100000000\r\n"));
    conn.send_until_answered(kHuge);
    EXPECT_EQ(conn.status(), 413);
    EXPECT_TRUE(conn.closed_by_host());
  }
  const long after = peak_resident_kib(host);
  EXPECT_LT(after, std::max(64L * 1024, before + 25L * 1024)) << "from " << before << " KiB";
  EXPECT_EQ(query(host, where.key_file).status, 0);
}

}  // namespace
}  // namespace e2e
