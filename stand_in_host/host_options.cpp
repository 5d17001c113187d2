#include "stand_in_host/host_options.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <climits>

#include "stand_in_host/arguments.h"
#include "stand_in_host/installation_root.h"
#include "stand_in_host/key_file.h"
#include "stand_in_host/line_reader.h"
#include "stand_in_host/report_ids.h"
#include "stand_in_host/request_limits.h"

namespace host {

namespace {

#ifdef METRICS_DEFAULT_PLUGIN
constexpr const char* kDefaultPlugin = METRICS_DEFAULT_PLUGIN;
#else
constexpr const char* kDefaultPlugin = "";
#endif

// The largest file count the plugin's rotating log file accepts.
constexpr int kMaxLogFiles = 200000;

// Where the plugin's log goes without --log-dir: below the installation root, beside the
// figures, whatever the working directory.
std::string default_log_dir() { return (installation_root() / "var/log/tolvane").string(); }

}  // namespace

bool is_loopback_address(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string host_usage() {
  const std::string plugin =
      *kDefaultPlugin != '\0' ? kDefaultPlugin : "none, --plugin is required";
  return "usage: metrics-host --key-file PATH [options]\n"
         "  --plugin PATH       the plugin's shared object (default " +
         plugin +
         ")\n"
         "  --listen ADDRESS    loopback address to serve on (default 127.0.0.1)\n"
         "  --port N            port to serve on, 0 picks a free one (default 8480)\n"
         "  --key-file PATH     file holding the request key, at most " +
         std::to_string(kMaxKeyFileBytes) +
         " bytes (required, no\n"
         "                      default)\n"
         "  --allow-access      admit requests that lack the access flag (default off)\n"
         "  --access-flag       give every request the access flag (default off)\n"
         "                      with neither, every request is refused with 403\n"
         "  --log-dir DIR       directory of the plugin's log file (default\n"
         "                      <installation root>/var/log/tolvane, here " +
         default_log_dir() +
         ")\n"
         "  --log-level N       0 trace, 1 debug, 2 info, 3 warning, 4 error, 5 critical, 6 off\n"
         "                      (default the plugin's own, 2)\n"
         "  --log-size-mb N     size in MiB at which the log file is rotated (default the\n"
         "                      plugin's own, 10)\n"
         "  --log-files N       number of rotated log files kept (default the plugin's own, 3)\n"
         "  --exit-on-eof       shut down at the end of standard input (default off)\n"
         "  -h, --help          show this text\n"
         "  --version           show the version\n"
         "No option takes an empty value.\n"
         "HTTP requests: a body may hold " +
         std::to_string(kMaxRequestBody / 1024) +
         " KiB, whatever its type or framing; a longer one is\n"
         "refused with 413, before it is sent when the peer waits for 100-continue. The request\n"
         "line and headers may hold " +
         std::to_string(kMaxRequestHead / 1024) +
         " KiB together; more is refused with 414 or 400. The\n"
         "connection is closed after such a refusal.\n"
         "Reporting commands, one per line of at most " +
         std::to_string(kMaxLineBytes) +
         " bytes on standard input:\n"
         "  add ID DELTA | set ID VALUE | setstr ID TEXT | addstr ID TEXT | rmstr ID TEXT\n"
         "  staging on|off | reset | level N\n"
         "A command the plugin ignores (an unknown id, set on a counter, add on a gauge) is\n"
         "passed on all the same, and reported on standard error. A longer line, and a command\n"
         "whose call fails, are reported too, and reading goes on.\n"
         "Reporting ids: the member of the metrics document each changes, its kind and command\n"
         "(a counter is reset by every read of the figures unless it is kept):\n" +
         report_id_table();
}

host_options parse_host_options(int argc, char** argv) {
  host_options options;
  options.plugin_path = kDefaultPlugin;
  arguments args(argc, argv);
  while (auto name = args.next_option()) {
    if (*name == "--plugin") {
      options.plugin_path = args.value();
    } else if (*name == "--listen") {
      options.listen_address = args.value();
    } else if (*name == "--port") {
      options.port = number_option<std::uint16_t>(*name, args.value(), 0, 65535);
    } else if (*name == "--key-file") {
      options.key_file = args.value();
    } else if (*name == "--log-dir") {
      options.log.directory = args.value();
    } else if (*name == "--log-level") {
      options.log.level = number_option(*name, args.value(), 0, 6);
    } else if (*name == "--log-size-mb") {
      options.log.max_size_mb = number_option(*name, args.value(), 1, INT_MAX);
    } else if (*name == "--log-files") {
      options.log.max_files = number_option(*name, args.value(), 0, kMaxLogFiles);
    } else if (*name == "--allow-access") {
      args.no_value();
      options.allow_access = true;
    } else if (*name == "--access-flag") {
      args.no_value();
      options.access_flag = true;
    } else if (*name == "--exit-on-eof") {
      args.no_value();
      options.exit_on_eof = true;
    } else if (*name == "--help" || *name == "--version") {
      args.no_value();
      (*name == "--help" ? options.help : options.version) = true;
      return options;
    } else {
      throw usage_error("unknown option " + *name);
    }
  }
  if (options.key_file.empty()) {
    throw usage_error("--key-file is required: the request key is read from a file");
  }
  if (options.plugin_path.empty()) {
    throw usage_error("--plugin is required: this host was built without the plugin");
  }
  if (!options.log.directory) {
    options.log.directory = default_log_dir();
  }
  if (!is_loopback_address(options.listen_address)) {
    throw usage_error("--listen takes a loopback address (127.0.0.0/8 or ::1), not \"" +
                      options.listen_address + "\"");
  }
  return options;
}

}  // namespace host
