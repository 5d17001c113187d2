#pragma once

#include <shared_mutex>
#include <string>
#include <vector>

#include "frame/host/host_services.h"
#include "stand_in_host/http_exchange.h"

namespace host {

// The dispatcher plugin: offers each request to the registered HTTP plugins in turn. Requests
// run in parallel; UnregisterPlugin waits for the requests in flight, so no call into a plugin
// begins or runs after it returns. Thread-safe.
class dispatcher final : public IDispatcher {
 public:
  int RegisterPlugin(IHttpPlugin* plugin) override;
  int UnregisterPlugin(IHttpPlugin* plugin) override;

  // The first plugin whose Handle takes the path answers; 404 when none does, 503 when no
  // plugin is registered.
  http_reply dispatch(const std::string& path, const std::string& body, bool access_flag);

 private:
  std::shared_mutex mutex_;
  std::vector<IHttpPlugin*> plugins_;
};

}  // namespace host
