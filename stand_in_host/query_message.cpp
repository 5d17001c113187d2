#include "stand_in_host/query_message.h"

namespace host {

std::string request_document(const std::string& method) {
  nlohmann::json call = nlohmann::json::object();
  call["@name"] = method;
  nlohmann::json request = nlohmann::json::object();
  request["type"] = "zimro";
  request["data"]["Mirvestan.Metrics"] = nlohmann::json::array({call});
  return request.dump();
}

std::vector<call_result> read_reply(const std::string& plain) {
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(plain);
  } catch (const nlohmann::json::exception&) {
    throw reply_error("the deciphered reply is no JSON text");
  }
  const auto list = reply.is_object() ? reply.find("Mirvestan.Metrics") : reply.end();
  if (list == reply.end() || !list->is_array()) {
    throw reply_error("the deciphered reply holds no \"Mirvestan.Metrics\" list");
  }
  std::vector<call_result> results;
  for (const nlohmann::json& item : *list) {
    const auto error = item.is_object() ? item.find("error") : item.end();
    if (error == item.end() || !error->is_number_integer()) {
      throw reply_error("a result of the reply has no error code");
    }
    call_result result;
    result.error = error->get<std::int64_t>();
    for (const char* key : {"@name", "name"}) {
      if (auto name = item.find(key); name != item.end() && name->is_string()) {
        result.name = name->get<std::string>();
      }
    }
    if (auto output = item.find("output"); output != item.end()) {
      result.output = *output;
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace host
