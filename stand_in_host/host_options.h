#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stand_in_host/log_settings_plugin.h"

namespace host {

// What metrics-host was told on its command line.
struct host_options {
  std::string plugin_path;
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 8480;  // 0 picks a free port
  std::string key_file;
  log_options log;
  bool allow_access = false;  // the general settings admit requests without the access flag
  bool access_flag = false;   // every request carries the access flag
  bool exit_on_eof = false;
  bool help = false;
  bool version = false;
};

// Throws usage_error for an unknown option, a missing, empty or malformed value, a missing key file
// or plugin, or an address outside the loopback range.
host_options parse_host_options(int argc, char** argv);

std::string host_usage();

// Numeric IPv4 addresses of 127.0.0.0/8 and "::1".
bool is_loopback_address(const std::string& address);

}  // namespace host
