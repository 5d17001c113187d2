#pragma once

#include <cstdint>
#include <string>

namespace host {

// What metrics-query was told on its command line.
struct query_options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8480;
  std::string key_file;
  std::string method = "GetMetrics";
  bool print_body = false;  // print the form body and stop
  bool help = false;
  bool version = false;
};

// Throws usage_error for an unknown option, a missing, empty or malformed value or a missing key
// file.
query_options parse_query_options(int argc, char** argv);

std::string query_usage();

}  // namespace host
