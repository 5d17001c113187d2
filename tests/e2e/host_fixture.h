#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace e2e {

// An installation root in a fresh temporary directory, with metrics-host copied into bin/ (the
// plugin takes the parent of the executable's real directory as its root, so a link would not
// do) and a key file. Removed with everything in it when destroyed.
class installation {
 public:
  installation();
  ~installation();
  installation(const installation&) = delete;
  installation& operator=(const installation&) = delete;

  // A key file of this root holding text as it is, readable by its owner only.
  std::filesystem::path write_key(const std::string& name, const std::string& text) const;

  std::filesystem::path root;
  std::filesystem::path host_program;
  std::filesystem::path key_file;  // holds kKey
  std::filesystem::path metrics_file;
  std::filesystem::path log_dir;
};

inline const std::string kKey = "e2e-request-key-0123456789abcdef";

// metrics-host started from an installation on a free loopback port, with the plugin of this
// build, the key file and the log directory of the installation, and extra arguments.
class running_host {
 public:
  running_host(const installation& where, const std::vector<std::string>& extra_args);
  // The host started with these arguments, in working_directory when one is given.
  running_host(const std::vector<std::string>& argv, std::filesystem::path key_file,
               const std::string& working_directory = {});

  // Writes the lines and returns once the host has read them all: the host reads in order and
  // complains about the marker line last.
  void report(const std::string& lines);
  // Sends the signal and returns the exit status (none when the host still runs after 20 s).
  std::optional<int> stop(int signal);

  child_process& process() { return *process_; }
  const child_process& process() const { return *process_; }
  int port() const { return port_; }
  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  std::unique_ptr<child_process> process_;
  std::filesystem::path key_file_;
  int port_ = 0;
  int markers_ = 0;
};

// The arguments of running_host: those of the installation and the plugin of this build, then
// extra_args; the log directory of the installation unless with_log_dir is false.
std::vector<std::string> host_arguments(const installation& where,
                                        const std::vector<std::string>& extra_args,
                                        bool with_log_dir = true);

// metrics-host's resident memory in KiB, from /proc/PID/status.
long resident_kib(const running_host& host);
// Its peak resident memory so far in KiB.
long peak_resident_kib(const running_host& host);

// metrics-query against the host with the key file and extra arguments.
run_result query(const running_host& host, const std::filesystem::path& key_file,
                 const std::vector<std::string>& extra_args = {});
// The one metrics document that metrics-query prints with the host's key.
nlohmann::json metrics_document(const running_host& host);

struct http_result {
  int status;
  std::string body;
};

// curl POSTing body to path on the host.
http_result curl_post(const running_host& host, const std::string& path, const std::string& body);

// The form body that metrics-query makes for a GetMetrics request with the installation's key.
std::string get_metrics_body(const installation& where);

nlohmann::json read_json_file(const std::filesystem::path& file);

}  // namespace e2e
