#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/host/host_services.h"

namespace host {

// One HTTP reply as the front sends it.
struct http_reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The request handed to a plugin's Handle: its body and the access flag. Lives for one call.
class host_request final : public IHttpRequest {
 public:
  host_request(const std::string& body, bool access_flag)
      : body_(body), access_flag_(access_flag) {}

  const char* GetBody() override { return body_.c_str(); }
  bool GetAccessFlag() override { return access_flag_; }

 private:
  const std::string& body_;
  const bool access_flag_;
};

// Collects what a plugin sends through IHttpResponse: the last status set, the headers in order
// and the written bytes. Lives for one call.
class host_response final : public IHttpResponse {
 public:
  int SetStatus(std::uint32_t status) override;
  int AddHeader(IHeader* header) override;
  int Write(const void* data, std::uint64_t size) override;

  // Whether a status was set: an answer was sent.
  bool answered() const { return reply_.status != 0; }
  http_reply take() { return std::move(reply_); }

 private:
  http_reply reply_;
};

}  // namespace host
