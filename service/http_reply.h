#pragma once

#include <cstdint>
#include <string>

#include "frame/host/header.h"

class IHttpResponse;

// One reply header; the host copies name and value during IHttpResponse::AddHeader.
class SimpleHttpHeader : public IHeader {
 public:
  SimpleHttpHeader(const std::string& name, const std::string& value);
  ~SimpleHttpHeader() override;
  const char* GetName() override;
  const char* GetValue() override;

  std::string name;
  std::string value;
};

// Sends one complete reply: the "Content-Length" header, the body in one write (also when
// empty), then the status.
void send_response(IHttpResponse* response, std::uint32_t status, const std::string& body);
