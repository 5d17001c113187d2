/*
 * Builds a throwaway installation on disk, starts metrics-host from it as a child process, and
 * runs metrics-query and curl against the port which that host announced. An installation comes
 * first, host_arguments turns it into a command line, and a running_host is usable as soon as its
 * constructor returns. Set-up and the helpers that return parsed results throw std::runtime_error
 * with the tool's output when a program fails, while query hands its run_result back for the test
 * to judge.
 */
#include "host_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace e2e {

namespace fs = std::filesystem;

installation::installation() {
  std::string pattern = (fs::temp_directory_path() / "metrics-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in pattern's own buffer, so pattern names the new directory
  // afterwards. write_key needs root, hence the order of these steps.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("couldn't make a temporary directory");
  }
  root = pattern;
  fs::create_directories(root / "bin");
  host_program = root / "bin" / "metrics-host";
  fs::copy_file(METRICS_HOST_PROGRAM, host_program);
  key_file = write_key("key", kKey + "\n");
  // Only the paths are set here; neither var/metrics nor var/log is created.
  metrics_file = root / "var" / "metrics" / "metrics.json";
  log_dir = root / "var" / "log";
}

installation::~installation() {
  // With an error_code, a failed removal doesn't throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

fs::path installation::write_key(const std::string& name, const std::string& text) const {
  const fs::path file = root / name;
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the mode is replaced with 0600.
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  return file;
}

std::vector<std::string> host_arguments(const installation& where,
                                        const std::vector<std::string>& extra_args,
                                        bool with_log_dir) {
  // Port 0 lets the system pick a free port, which running_host then reads from the host's output.
  std::vector<std::string> args = {
      where.host_program.string(), "--plugin", METRICS_PLUGIN_MODULE, "--port", "0", "--key-file",
      where.key_file.string()};
  if (with_log_dir) {
    args.insert(args.end(), {"--log-dir", where.log_dir.string()});
  }
  // Extra arguments go last, so a test can repeat an option after its default, such as a second
  // --key-file.
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return args;
}

running_host::running_host(const installation& where, const std::vector<std::string>& extra_args)
    : running_host(host_arguments(where, extra_args), where.key_file) {}

running_host::running_host(const std::vector<std::string>& argv, fs::path key_file,
                           const std::string& working_directory)
    : process_(std::make_unique<child_process>(argv, working_directory)),
      key_file_(std::move(key_file)) {
  const std::string announcement = "listening on 127.0.0.1:";
  if (!process_->wait_for_out(announcement)) {
    throw std::runtime_error("metrics-host did not start: " + process_->out() + process_->err());
  }
  const std::string out = process_->out();
  const auto at = out.find(announcement);
  port_ = std::stoi(out.substr(at + announcement.size()));
}

void running_host::report(const std::string& lines) {
  // A new number for each call keeps an earlier complaint from satisfying this wait, and the
  // closing quote below keeps marker-1 from matching marker-10. The marker takes up an input line
  // of its own, which counts in the host's line numbers.
  const std::string marker = "marker-" + std::to_string(++markers_);
  process_->write(lines + "\n" + marker + "\n");
  if (!process_->wait_for_err("unknown command \"" + marker + "\"")) {
    throw std::runtime_error("metrics-host did not read its reports: " + process_->err());
  }
}

std::optional<int> running_host::stop(int signal) {
  process_->signal(signal);
  return process_->wait();
}

namespace {

// A "<field>: N kB" line of /proc/PID/status.
long status_kib(const running_host& host, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(host.process().pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon rules out longer field names that start alike. stol then skips the blanks and
    // stops before the unit: "VmHWM:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  throw std::runtime_error("no " + field + " in the host's status");
}

}  // namespace

long resident_kib(const running_host& host) { return status_kib(host, "VmRSS"); }

long peak_resident_kib(const running_host& host) { return status_kib(host, "VmHWM"); }

run_result query(const running_host& host, const fs::path& key_file,
                 const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {METRICS_QUERY_PROGRAM, "--port", std::to_string(host.port()),
                                   "--key-file", key_file.string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return run_program(args);
}

nlohmann::json metrics_document(const running_host& host) {
  const run_result result = query(host, host.key_file());
  if (result.status != 0) {
    throw std::runtime_error("metrics-query failed: " + result.err);
  }
  return nlohmann::json::parse(result.out);
}

http_result curl_post(const running_host& host, const std::string& path, const std::string& body) {
  const std::string url = "http://127.0.0.1:" + std::to_string(host.port()) + path;
  // The body goes through standard input, so the length limit of a command line doesn't apply.
  // curl exits with 0 on an HTTP error too, so a 404 is returned as a result and doesn't throw.
  const run_result result = run_program(
      {CURL_PROGRAM, "-s", "-o", "-", "-w", "\n%{http_code}", "--data-binary", "@-", url}, body);
  if (result.status != 0) {
    throw std::runtime_error("curl failed: " + result.err);
  }
  // The -w format puts the status after a last line feed, so line feeds within the body survive:
  // "a\nb\n200" gives status 200 and body "a\nb".
  const auto last = result.out.rfind('\n');
  return {std::stoi(result.out.substr(last + 1)), result.out.substr(0, last)};
}

std::string get_metrics_body(const installation& where) {
  const run_result result =
      run_program({METRICS_QUERY_PROGRAM, "--key-file", where.key_file.string(), "--print-body"});
  if (result.status != 0) {
    throw std::runtime_error("metrics-query --print-body failed: " + result.err);
  }
  // Drops the line end; output without one is returned whole.
  return result.out.substr(0, result.out.find('\n'));
}

nlohmann::json read_json_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("couldn't open " + file.string());
  }
  return nlohmann::json::parse(std::string{std::istreambuf_iterator<char>(in), {}});
}

}  // namespace e2e
