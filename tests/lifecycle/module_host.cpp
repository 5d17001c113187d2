#include "tests/lifecycle/module_host.h"

#include <stdexcept>

#include "service/cipher.h"
#include "stand_in_host/form_body.h"

namespace metrics::testing {

module_siblings::module_siblings(const std::filesystem::path& log_dir,
                                 const std::string& request_key)
    : log_dir_(log_dir.string()) {
  general_settings.request_key = request_key;
  log_settings.fill = [this](ilogger_settings& settings) { settings.set_path(log_dir_.c_str()); };
  manager.offer("dispatcherPlugin", DISPATCHER_IID, &dispatcher);
  manager.offer("generalSettingsPlugin", GENERAL_SETTINGS_IID, &general_settings);
  manager.offer("logSettingsPlugin", LOG_SETTINGS_IID, &log_settings);
}

IHttpPlugin* module_siblings::handler() const {
  return dispatcher.registered.empty() ? nullptr : dispatcher.registered.back();
}

ILogSettingsEvents* module_siblings::level_events() const {
  return log_settings.subscribed.empty() ? nullptr : log_settings.subscribed.back();
}

IGeneralSettingsEvents* module_siblings::settings_events() const {
  return general_settings.subscribed.empty() ? nullptr : general_settings.subscribed.back();
}

http_reply send_request(IHttpPlugin& plugin, const char* path, std::optional<std::string> body,
                        bool access_flag, bool body_throws) {
  call_log log;
  fake_http_request request(log, std::move(body), access_flag);
  request.throw_on_get_body = body_throws;
  fake_http_response response(log);
  http_reply reply;
  reply.handled = plugin.Handle(path, &request, &response, nullptr);
  reply.statuses = std::move(response.statuses);
  reply.headers = std::move(response.headers);
  reply.body = std::move(response.body);
  return reply;
}

std::string get_metrics_body(const std::string& key) {
  return host::form_body(
      encrypt(key, R"({"type":"zimro","data":{"Mirvestan.Metrics":[{"@name":"GetMetrics"}]}})"));
}

nlohmann::json metrics_document(const std::string& key, const http_reply& reply) {
  if (reply.statuses != std::vector<std::uint32_t>{200}) {
    throw std::runtime_error("not a single 200 reply");
  }
  const auto document = nlohmann::json::parse(decrypt(key, reply.body));
  const auto& results = document.at("Mirvestan.Metrics");
  if (results.size() != 1 || results[0].at("error") != 0) {
    throw std::runtime_error("not one successful result: " + document.dump());
  }
  return results[0].at("output");
}

const std::array<traffic_counter, traffic_counter_count> traffic_counters = {{
    {ids::upstream_4xx, "/reverse_proxy/upstream/4xx"},
    {ids::upstream_5xx, "/reverse_proxy/upstream/5xx"},
    {ids::upstream_timeouts, "/reverse_proxy/upstream/timeouts"},
    {ids::upstream_dns_errors, "/reverse_proxy/upstream/dns_errors"},
    {ids::upstream_tcp_resets, "/reverse_proxy/upstream/tcp_resets"},
    {ids::conn_started, "/reverse_proxy/downstream/conn_started"},
    {ids::conn_completed, "/reverse_proxy/downstream/conn_completed"},
    {ids::cache_hits, "/reverse_proxy/cache/hits"},
    {ids::cache_misses, "/reverse_proxy/cache/misses"},
    {ids::cache_revalidations, "/reverse_proxy/cache/revalidations"},
    {ids::cache_evicted_bytes, "/reverse_proxy/cache/evicted_bytes"},
}};

}  // namespace metrics::testing
