#include "stand_in_host/dispatcher.h"

#include <algorithm>
#include <mutex>

#include "frame/host/status.h"

namespace host {

int dispatcher::RegisterPlugin(IHttpPlugin* plugin) {
  if (plugin == nullptr) {
    return STATUS_FAILED;
  }
  std::unique_lock lock(mutex_);
  if (std::find(plugins_.begin(), plugins_.end(), plugin) == plugins_.end()) {
    plugins_.push_back(plugin);
  }
  return STATUS_OK;
}

int dispatcher::UnregisterPlugin(IHttpPlugin* plugin) {
  std::unique_lock lock(mutex_);
  auto it = std::find(plugins_.begin(), plugins_.end(), plugin);
  if (it == plugins_.end()) {
    return STATUS_FAILED;
  }
  plugins_.erase(it);
  return STATUS_OK;
}

http_reply dispatcher::dispatch(const std::string& path, const std::string& body,
                                bool access_flag) {
  std::shared_lock lock(mutex_);
  if (plugins_.empty()) {
    return {503, {}, {}};
  }
  for (IHttpPlugin* plugin : plugins_) {
    host_request request(body, access_flag);
    host_response response;
    const bool handled = plugin->Handle(path.c_str(), &request, &response, nullptr);
    // A plugin that declines after all may already have answered (a failure in its access
    // check ends in a 500): that answer stands rather than a 404 that hides it.
    if (handled || response.answered()) {
      http_reply reply = response.take();
      if (reply.status == 0) {
        reply.status = 500;  // handled without a status: no answer to pass on
      }
      return reply;
    }
  }
  return {404, {}, {}};
}

}  // namespace host
