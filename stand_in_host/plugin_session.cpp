#include "stand_in_host/plugin_session.h"

#include <stdexcept>
#include <utility>

#include "frame/host/status.h"
#include "stand_in_host/stdout_to_stderr.h"

namespace host {

plugin_session::plugin_session(plugin_module& module, IPluginHost& host, std::string name)
    : module_(module), name_(std::move(name)), stats_(&module.create(name_)) {
  int status = STATUS_OK;
  {
    const stdout_to_stderr redirect;
    status = stats_->Init(&host);
  }
  if (status != STATUS_OK) {
    // A failed Init has undone itself.
    module_.destroy(name_);
    throw std::runtime_error("Init failed with status " + std::to_string(status));
  }
  if (status = stats_->Start(); status != STATUS_OK) {
    stats_->UnInit();
    module_.destroy(name_);
    throw std::runtime_error("Start failed with status " + std::to_string(status));
  }
}

plugin_session::~plugin_session() { shut_down(); }

void plugin_session::shut_down() {
  if (stats_ == nullptr) {
    return;
  }
  stats_->Stop();
  stats_->UnInit();
  stats_ = nullptr;
  module_.destroy(name_);
}

}  // namespace host
