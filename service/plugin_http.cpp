#include <cstring>
#include <exception>
#include <string>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include "frame/log.h"
#include "frame/plugin.h"
#include "service/http_reply.h"

namespace metrics {
namespace {

constexpr std::uint32_t kOk = 200;
constexpr std::uint32_t kForbidden = 403;
constexpr std::uint32_t kServerError = 500;

}  // namespace

bool plugin::Handle(const char* path, IHttpRequest* request, IHttpResponse* response,
                    void* context) {
  // Tells the host whether the request reached DoWork before something threw.
  bool answered_by_work = false;
  try {
    if (!this->CanHandle(path)) return false;
    if (!can_serve()) {
      logging::error("{}(): Init() must be called before", "Handle");
      send_response(response, kServerError, "");
      return true;
    }
    const bool flag = request->GetAccessFlag();
    if (!this->CheckAccess(path, flag)) {
      send_response(response, kForbidden, "");
      return true;
    }
    answered_by_work = true;
    return this->DoWork(path, request, response, context);
  } catch (const std::exception& e) {
    logging::error("{}(): {}", "Handle", e.what());
  } catch (const boost::exception& e) {
    logging::error("{}(): {}", "Handle", boost::diagnostic_information(e, true));
  } catch (...) {
    logging::error("{}(): unknown exception", "Handle");
  }
  send_response(response, kServerError, "");
  return answered_by_work;
}

bool plugin::can_serve() const { return store != nullptr && general_settings.held(); }

bool plugin::CanHandle(const char* path) {
  return path != nullptr && std::strcmp(path, "/metrics") == 0;
}

bool plugin::CheckAccess(const char* /*path*/, bool access_flag) {
  if (access_flag) return true;
  // Without the settings plugin nothing grants access.
  return general_settings.held() && general_settings->GetSettings().allow_access;
}

bool plugin::DoWork(const char* /*path*/, IHttpRequest* request, IHttpResponse* response,
                    void* /*context*/) {
  if (!can_serve()) {
    logging::error("{}(): Init() must be called before", "DoWork");
    send_response(response, kServerError, "");
    return true;
  }
  try {
    const char* body = request->GetBody();
    const std::string reply = run_policy_methods(body);
    if (!reply.empty()) {
      send_response(response, kOk, reply);
      return true;
    }
  } catch (const std::exception& e) {
    logging::error("{}(): {}", "DoWork", e.what());
  } catch (...) {
    logging::error("{}(): unknown exception", "DoWork");
  }
  send_response(response, kServerError, "");
  return true;
}

}  // namespace metrics
