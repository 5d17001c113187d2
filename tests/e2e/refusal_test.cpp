// What metrics-host, the plugin and metrics-query refuse, and how they say so.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "host_fixture.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using pointer = json::json_pointer;

// One way to start the host and the HTTP status that a valid metrics request must then get. The
// name becomes part of the test's name, so it has to be unique in the list and hold only letters,
// digits and underscores.
struct access_case {
  const char* name;
  std::vector<std::string> args;
  int status;
};

// GoogleTest finds this overload through the namespace of the type and prints the case by name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const access_case& c, std::ostream* os) { *os << c.name; }

class HostAccess : public ::testing::TestWithParam<access_case> {};

// The same request is sent under each argument list, so the consent arguments alone decide between
// 200 and 403.
TEST_P(HostAccess, NeedsTheSettingsConsentOrTheRequestFlag) {
  installation where;
  running_host host(where, GetParam().args);
  const http_result reply = curl_post(host, "/metrics", get_metrics_body(where));
  EXPECT_EQ(reply.status, GetParam().status);
  const std::string hint =
      "metrics-host: neither --allow-access nor --access-flag is given: every request is "
      "refused with 403";
  if (GetParam().status == 403) {
    // A refusal carries no body, so the reason has to reach the operator in other ways: the hint
    // on the host's standard error and the text that metrics-query makes of the status.
    EXPECT_EQ(reply.body, "");
    EXPECT_TRUE(host.process().wait_for_err(hint)) << host.process().err();
    // The query uses the right key file, which leaves the missing consent as the cause of its
    // failure.
    const run_result result = query(host, where.key_file);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("answered 403 (access refused: start metrics-host with "
                              "--allow-access or --access-flag)"),
              std::string::npos)
        << result.err;
  } else {
    // The hint comes before the first request is served.
    EXPECT_EQ(host.process().err().find(hint), std::string::npos) << host.process().err();
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, HostAccess,
                         ::testing::Values(access_case{"Neither", {}, 403},
                                           access_case{"AllowAccess", {"--allow-access"}, 200},
                                           access_case{"AccessFlag", {"--access-flag"}, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostRefusal, UnknownPathIsNotFound) {
  installation where;
  running_host host(where, {"--allow-access"});
  // Near misses of the real path: one with a slash too many, one in another letter case. Access is
  // allowed here, so a 404 can't be hidden by the 403 of a host without consent.
  for (const char* path : {"/other", "/metrics/", "/Metrics"}) {
    EXPECT_EQ(curl_post(host, path, get_metrics_body(where)).status, 404) << path;
  }
}

TEST(HostRefusal, QueryWithAnotherKeyFailsClearly) {
  installation where;
  running_host host(where, {"--allow-access"});
  // A well-formed key file with other text: the query gets as far as a reply and fails only when
  // it deciphers it.
  const auto other_key = where.write_key("other-key", "not-the-host-key\n");
  const run_result result = query(host, other_key);
  EXPECT_NE(result.status, 0);
  // Nothing may reach standard output on failure, or a script that reads it could take the text
  // for figures.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("couldn't decipher the reply"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the key is probably not the host's"), std::string::npos) << result.err;
}

TEST(HostRefusal, QueryWithoutHostSaysConnectionRefused) {
  // A socket bound but not listening: its port refuses connections and no other takes it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero initialisation leaves the port at 0, which makes bind choose a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  // Replaces the requested port 0 in address by the one that bind chose. The size goes in as the
  // room available and comes back as the length written, so it must be set before the call.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  installation where;
  const std::string port = std::to_string(ntohs(address.sin_port));
  const run_result result =
      run_program({METRICS_QUERY_PROGRAM, "--port", port, "--key-file", where.key_file.string()});
  // The socket has to stay bound until the query has ended: once it is closed, another process
  // could take the port and answer.
  close(fd);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("couldn't reach 127.0.0.1:" + port + ": connection refused"),
            std::string::npos)
      << result.err;
}

// A peer on the port that is no metrics host: metrics-query used to keep whatever it sent.
TEST(HostRefusal, QueryKeepsNoReplyOfMoreThanAMebibyte) {
  httplib::Server peer;
  // 67108864 bytes, 64 times the 1 MiB that the expected message names, so a query that stops at
  // its limit leaves most of the reply unread.
  constexpr std::size_t kSent = 64 << 20;
  peer.Post("/metrics", [](const httplib::Request&, httplib::Response& res) {
    // The full length is announced at once, while the body is produced piece by piece on demand,
    // so the peer never holds 64 MiB in memory.
    res.set_content_provider(kSent, "text/plain",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // One block of 65536 bytes serves each call; sending the whole
                               // reply would take 1024 of them.
                               static const std::string block(1 << 16, 'a');
                               (void)offset;
                               // The smaller of the two lengths keeps the last piece within the
                               // announced size. A failed write, as when the query hangs up early,
                               // returns false and ends the sending.
                               return sink.write(block.data(), std::min(length, block.size()));
                             });
  });
  // The port is bound on this thread, so its number is known before the query starts; the other
  // thread only runs the serving loop.
  const int port = peer.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { peer.listen_after_bind(); });
  installation where;
  const run_result result = run_program({METRICS_QUERY_PROGRAM, "--port", std::to_string(port),
                                         "--key-file", where.key_file.string()});
  // The serving loop returns only after stop, so a join placed first would wait forever. No ASSERT
  // may stand between the thread's start and the join: it would leave the function with a joinable
  // thread, whose destructor terminates the program.
  peer.stop();
  serving.join();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "metrics-query: 127.0.0.1:" + std::to_string(port) +
                            "/metrics sent a reply of more than 1 MiB: it is most likely not a "
                            "metrics host\n");
}

// Key and access are in order, so the failure comes from the method name alone. The query must
// turn the error of an answered request into a failing exit status of its own.
TEST(HostRefusal, UnknownMethodIsReportedAsFailed) {
  installation where;
  running_host host(where, {"--allow-access"});
  const run_result result = query(host, where.key_file, {"--method", "Frobnicate"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Frobnicate failed with error 1"), std::string::npos) << result.err;
}

// The reading closed the counting period: figures that cannot be written out must not pass as a
// success.
TEST(HostRefusal, FiguresThatCannotBeWrittenOutFailTheQuery) {
  installation where;
  running_host host(where, {"--allow-access"});
  // With sh -c the first argument after the script becomes $0 and the rest "$@", so paths and
  // options pass through without being parsed by the shell. The exec makes the exit status that of
  // metrics-query, and each write to /dev/full fails as on a full disk.
  const run_result result =
      run_program({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", METRICS_QUERY_PROGRAM,
                   "--port", std::to_string(host.port()), "--key-file", where.key_file.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "metrics-query: couldn't write to standard output\n");
}

// A line for the host's standard input and the text expected after the "line N: " prefix. The text
// is searched for, so it may stop short of the full message.
struct line_case {
  const char* line;
  const char* message;
};

// Reports the lines of the cases, then the last line, and expects each case's message on the
// host's standard error with its line number.
template <std::size_t N>
void report_and_expect_messages(running_host& host, const line_case (&cases)[N],
                                const std::string& last = "") {
  std::string lines;
  for (const line_case& c : cases) {
    lines += std::string(c.line) + "\n";
  }
  host.report(lines + last);
  const std::string err = host.process().err();
  int number = 0;
  for (const line_case& c : cases) {
    const std::string expected =
        "metrics-host: line " + std::to_string(++number) + ": " + c.message;
    EXPECT_NE(err.find(expected), std::string::npos) << expected << "\n" << err;
  }
}

// Several values lie just outside their range: 4294967296 is 2^32, one above the largest ID;
// 9223372036854775808 is 2^63, one above the largest signed 64-bit value; level 7 follows the
// highest level, 6.
const line_case kMalformedLines[] = {
    {"frobnicate 1", "unknown command \"frobnicate\""},
    {"add 4", "add takes ID DELTA"},
    {"add 4 1 2", "add takes ID DELTA"},
    {"add -1 3", "add: ID \"-1\" is not a number from 0 to 4294967295"},
    {"add 4294967296 1", "add: ID \"4294967296\" is not a number"},
    {"add 4 x", "add: DELTA \"x\" is not a number"},
    {"set 18 9223372036854775808", "set: VALUE \"9223372036854775808\" is not a number"},
    {"setstr 0", "setstr takes ID TEXT"},
    {"rmstr one two", "rmstr: ID \"one\" is not a number"},
    {"staging maybe", "staging takes on or off, not \"maybe\""},
    {"staging", "staging takes on|off"},
    {"reset now", "reset takes no argument"},
    {"level 7", "level: N \"7\" is not a number from 0 to 6"},
};

TEST(HostCommands, MalformedLinesAreReportedAndReadingGoesOn) {
  installation where;
  running_host host(where, {"--allow-access"});
  report_and_expect_messages(host, kMalformedLines, "add 4 2");
  // Exactly 2, from the closing "add 4 2": reading went on after the bad lines, and the refused
  // "add 4 1 2" added nothing to the same counter.
  EXPECT_EQ(metrics_document(host).at(pointer("/reverse_proxy/upstream/4xx")), 2);
}

// These lines are well formed, but the ID either belongs to a metric of another kind or to none.
const line_case kIgnoredLines[] = {
    {"add 18 5", "\"add 18\" is ignored by the plugin: 18 is a gauge, changed by set"},
    {"set 4 5", "\"set 4\" is ignored by the plugin: 4 is a counter, changed by add"},
    {"set 2 5",
     "\"set 2\" is ignored by the plugin: 2 is a counter, kept across reads, changed "
     "by add"},
    {"add 0 1", "\"add 0\" is ignored by the plugin: 0 is a text, changed by setstr"},
    {"add 12 1", "\"add 12\" is ignored by the plugin: no metric has id 12"},
    {"add 22 1", "\"add 22\" is ignored by the plugin: no metric has id 22"},
    {"setstr 1 x",
     "\"setstr 1\" is ignored by the plugin: 1 is a set of texts, changed by "
     "addstr and rmstr"},
    {"addstr 11 x", "\"addstr 11\" is ignored by the plugin: 11 is a text, changed by setstr"},
};

TEST(HostCommands, IgnoredCommandsAreReportedAndChangeNothing) {
  installation where;
  running_host host(where, {"--allow-access"});
  report_and_expect_messages(host, kIgnoredLines);
  const json doc = metrics_document(host);
  // The members behind IDs 18, 4 and 2, which the ignored add and set lines named; a value of 5 in
  // one of them would mean that the command got through.
  for (const char* member : {"/update_plugin/locations/product/total",
                             "/reverse_proxy/upstream/4xx", "/general_settings/cfg_resets"}) {
    EXPECT_EQ(doc.at(pointer(member)), 0) << member;
  }
  // ID 1 feeds this list, so the ignored "setstr 1 x" would show here.
  EXPECT_EQ(doc.at("active_features"), json::array());
}

// Arguments that must keep the host from starting. In the cases below, status 2 goes with a
// refused command line and status 1 with a key file, plugin or Init that fails during the start.
struct start_case {
  const char* name;
  std::vector<std::string> args;  // after the defaults of host_arguments
  const char* message;
  int status;
};

void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }

class HostStart : public ::testing::TestWithParam<start_case> {};

TEST_P(HostStart, RefusesWithAClearMessage) {
  installation where;
  where.write_key("empty-key", "\n");
  std::vector<std::string> args = host_arguments(where, {});
  // The cases are built before an installation exists, so ROOT stands for its directory and is
  // filled in here. The copy is needed because the parameter is const; only the first ROOT of an
  // argument is replaced.
  for (std::string arg : GetParam().args) {
    if (const auto at = arg.find("ROOT"); at != std::string::npos) {
      arg.replace(at, 4, where.root.string());
    }
    args.push_back(arg);
  }
  const run_result result = run_program(args);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // Both streams are searched, since a message about a bad key file or option could easily quote
  // too much.
  EXPECT_EQ((result.out + result.err).find(kKey), std::string::npos) << "the key was printed";
  EXPECT_EQ(result.out.find("listening on"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Options, HostStart,
    ::testing::Values(
        start_case{
            "MissingKeyFile", {"--key-file", "ROOT/absent"}, "couldn't open the key file", 1},
        start_case{"EmptyKey", {"--key-file", "ROOT/empty-key"}, "holds no key", 1},
        start_case{"AnyAddress", {"--listen", "0.0.0.0"}, "--listen takes a loopback address", 2},
        start_case{"LanAddress", {"--listen", "192.168.1.1"}, "--listen takes a loopback", 2},
        start_case{"HostName", {"--listen", "localhost"}, "--listen takes a loopback", 2},
        start_case{"PortTooLarge", {"--port", "65536"}, "--port takes a number from 0 to 65535", 2},
        start_case{"LogLevel", {"--log-level", "9"}, "--log-level takes a number from 0 to 6", 2},
        start_case{"LogSize", {"--log-size-mb", "0"}, "--log-size-mb takes a number from 1", 2},
        start_case{"UnknownOption", {"--frobnicate"}, "unknown option --frobnicate", 2},
        start_case{"KeyIsDirectory", {"--key-file", "ROOT/bin"}, "bin is a directory", 1},
        start_case{"MissingPlugin", {"--plugin", "ROOT/absent.so"}, "couldn't load the plugin", 1},
        start_case{"InitFails", {"--log-dir", "ROOT/key/logs"}, "Init failed with status 1627", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The plugin logs to standard output until its log file stands: a failure to set that file up
// must reach standard error beside the host's own message.
TEST(HostStart, LoggerSetUpFailureShowsItsReasonOnStderr) {
  installation where;
  std::vector<std::string> args = host_arguments(where, {}, false);
  // The key file is a regular file, so no directory can be made below it and setting up the log
  // must fail.
  args.insert(args.end(), {"--log-dir", (where.key_file / "logs").string()});
  const run_result result = run_program(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const auto reason = result.err.find("setup_logger()");
  EXPECT_NE(reason, std::string::npos) << result.err;
  // The plugin's reason has to come before the host's summary, so that the output reads from cause
  // to effect.
  EXPECT_LT(reason, result.err.find("Init failed with status 1627")) << result.err;
}

TEST(HostKey, WithoutKeyFileOptionRefusesToStart) {
  installation where;
  // The arguments are spelled out instead of taken from host_arguments, which would supply the key
  // file that this test leaves out.
  const run_result result =
      run_program({where.host_program.string(), "--plugin", METRICS_PLUGIN_MODULE, "--port", "0"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--key-file is required"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace e2e
