// metrics-query: asks a metrics host for its figures over the enciphered JSON-RPC service.
#include <httplib.h>

#include <exception>
#include <iostream>
#include <string>

#include "service/cipher.h"
#include "stand_in_host/arguments.h"
#include "stand_in_host/form_body.h"
#include "stand_in_host/key_file.h"
#include "stand_in_host/query_message.h"
#include "stand_in_host/query_options.h"
#include "stand_in_host/tool_main.h"

namespace {

constexpr const char* kPath = "/metrics";
// The plugin enciphers every reply with its key: one that does not decipher was most likely
// made with another.
const std::string kOtherKey = "; the key is probably not the host's";

struct query_failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string status_meaning(int status) {
  switch (status) {
    case 403:
      return " (access refused: start metrics-host with --allow-access or --access-flag)";
    case 404:
      return " (no plugin takes this path)";
    case 500:
      return " (the request failed; a wrong key is one cause, the plugin's log tells)";
    case 503:
      return " (no plugin is registered)";
    default:
      return "";
  }
}

std::string error_meaning(std::int64_t error) {
  switch (error) {
    case 1:
      return " (method not implemented)";
    case 3:
      return " (the host could not read the request)";
    default:
      return "";
  }
}

std::string transport_failure(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "connection refused (is metrics-host running on that port?)";
    case httplib::Error::ConnectionTimeout:
      return "no connection within 5 s";
    case httplib::Error::Read:
      return "the connection broke before the reply was complete";
    case httplib::Error::Write:
      return "the connection broke while the request was sent";
    default:
      return httplib::to_string(error);
  }
}

// Sends the body and returns the reply's body; throws query_failure unless the status is 200.
std::string post(const host::query_options& options, const std::string& body) {
  httplib::Client client(options.host, options.port);
  client.set_tcp_nodelay(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  httplib::Request request;
  request.method = "POST";
  request.path = kPath;
  request.body = body;
  request.set_header("Content-Type", "application/x-www-form-urlencoded");
  std::string reply;
  bool too_long = false;
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    too_long = reply.size() + size > host::kMaxReplyBytes;
    if (!too_long) {
      reply.append(data, size);
    }
    return !too_long;
  };
  auto result = client.send(request);
  const std::string where = options.host + ":" + std::to_string(options.port);
  if (too_long) {
    throw query_failure(where + kPath + " sent a reply of more than " +
                        std::to_string(host::kMaxReplyBytes >> 20) +
                        " MiB: it is most likely not a metrics host");
  }
  if (!result) {
    throw query_failure("couldn't reach " + where + ": " + transport_failure(result.error()));
  }
  if (result->status != 200) {
    throw query_failure(where + kPath + " answered " + std::to_string(result->status) +
                        status_meaning(result->status));
  }
  return reply;
}

int run(const host::query_options& options) {
  const std::string key = host::read_key_file(options.key_file);
  const std::string body = host::form_body(encrypt(key, host::request_document(options.method)));
  if (options.print_body) {
    std::cout << body << std::endl;
    return 0;
  }
  const std::string reply = post(options, body);

  std::string plain;
  try {
    plain = decrypt(key, reply);
  } catch (const std::exception&) {
    throw query_failure("couldn't decipher the reply: it is no cipher text");
  }
  std::vector<host::call_result> results;
  try {
    results = host::read_reply(plain);
  } catch (const host::reply_error& e) {
    throw query_failure("couldn't decipher the reply with this key: " + std::string(e.what()) +
                        kOtherKey);
  }

  if (results.empty()) {
    throw query_failure("the reply holds no result");
  }
  int status = 0;
  for (const host::call_result& result : results) {
    if (result.error == 0) {
      std::cout << result.output.dump(2) << std::endl;
    } else {
      std::cerr << "metrics-query: " << (result.name.empty() ? "the request" : result.name)
                << " failed with error " << result.error << error_meaning(result.error)
                << std::endl;
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return host::run_tool("metrics-query", argc, argv, host::parse_query_options, host::query_usage,
                        run);
}
