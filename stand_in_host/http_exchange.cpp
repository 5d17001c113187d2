#include "stand_in_host/http_exchange.h"

#include "frame/host/status.h"

namespace host {

int host_response::SetStatus(std::uint32_t status) {
  if (status < 100 || status > 999) {
    return STATUS_FAILED;
  }
  reply_.status = static_cast<int>(status);
  return STATUS_OK;
}

int host_response::AddHeader(IHeader* header) {
  if (header == nullptr) {
    return STATUS_FAILED;
  }
  const char* name = header->GetName();
  const char* value = header->GetValue();
  if (name == nullptr || *name == '\0' || value == nullptr) {
    return STATUS_FAILED;
  }
  reply_.headers.emplace_back(name, value);
  return STATUS_OK;
}

int host_response::Write(const void* data, std::uint64_t size) {
  if (size == 0) {
    return STATUS_OK;
  }
  if (data == nullptr) {
    return STATUS_FAILED;
  }
  reply_.body.append(static_cast<const char*>(data), size);
  return STATUS_OK;
}

}  // namespace host
