#include "service/http_reply.h"

#include "frame/host/host_services.h"

SimpleHttpHeader::SimpleHttpHeader(const std::string& name, const std::string& value)
    : name(name), value(value) {}

SimpleHttpHeader::~SimpleHttpHeader() = default;

const char* SimpleHttpHeader::GetName() { return name.c_str(); }

const char* SimpleHttpHeader::GetValue() { return value.c_str(); }

void send_response(IHttpResponse* response, std::uint32_t status, const std::string& body) {
  {
    SimpleHttpHeader length("Content-Length", std::to_string(body.size()));
    response->AddHeader(&length);
  }
  response->Write(body.data(), body.size());
  response->SetStatus(status);
}
