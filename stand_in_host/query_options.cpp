#include "stand_in_host/query_options.h"

#include "stand_in_host/arguments.h"
#include "stand_in_host/key_file.h"
#include "stand_in_host/query_message.h"

namespace host {

std::string query_usage() {
  return "usage: metrics-query --key-file PATH [options]\n"
         "  --host ADDRESS      the host's address (default 127.0.0.1)\n"
         "  --port N            the host's port (default 8480)\n"
         "  --key-file PATH     file holding the request key, at most " +
         std::to_string(kMaxKeyFileBytes) +
         " bytes (required, no\n"
         "                      default)\n"
         "  --method NAME       the method to call (default GetMetrics)\n"
         "  --print-body        print the request's form body (for curl) and stop (default off)\n"
         "  -h, --help          show this text\n"
         "  --version           show the version\n"
         "No option takes an empty value. A reply of more than " +
         std::to_string(kMaxReplyBytes >> 20) + " MiB is refused.\n";
}

query_options parse_query_options(int argc, char** argv) {
  query_options options;
  arguments args(argc, argv);
  while (auto name = args.next_option()) {
    if (*name == "--host") {
      options.host = args.value();
    } else if (*name == "--port") {
      options.port = number_option<std::uint16_t>(*name, args.value(), 1, 65535);
    } else if (*name == "--key-file") {
      options.key_file = args.value();
    } else if (*name == "--method") {
      options.method = args.value();
    } else if (*name == "--print-body") {
      args.no_value();
      options.print_body = true;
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
  return options;
}

}  // namespace host
