#include "stand_in_host/host_run.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <thread>

#include "frame/host/host_services.h"
#include "frame/host/interface_id.h"
#include "stand_in_host/command_reader.h"
#include "stand_in_host/component_manager.h"
#include "stand_in_host/dispatcher.h"
#include "stand_in_host/general_settings_plugin.h"
#include "stand_in_host/http_front.h"
#include "stand_in_host/key_file.h"
#include "stand_in_host/line_reader.h"
#include "stand_in_host/log_settings_plugin.h"
#include "stand_in_host/plugin_module.h"
#include "stand_in_host/plugin_session.h"

namespace host {

namespace {

constexpr const char* kObjectName = "metrics";

std::string address_for_display(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

}  // namespace

int run_host(const host_options& options, stop_event& stop) {
  log_settings_plugin log_settings(options.log);
  general_settings_plugin general_settings(read_key_file(options.key_file), options.allow_access);
  dispatcher http_dispatcher;
  component_manager manager;
  manager.add("logSettingsPlugin", LOG_SETTINGS_IID, static_cast<ILogSettings*>(&log_settings));
  manager.add("generalSettingsPlugin", GENERAL_SETTINGS_IID,
              static_cast<IGeneralSettings*>(&general_settings));
  manager.add("dispatcherPlugin", DISPATCHER_IID, static_cast<IDispatcher*>(&http_dispatcher));
  plugin_host host(manager);

  http_front front([&](const std::string& path, const std::string& body) {
    return http_dispatcher.dispatch(path, body, options.access_flag);
  });
  const int port = front.bind(options.listen_address, options.port);

  plugin_module module(options.plugin_path);
  plugin_session plugin(module, host, kObjectName);
  front.start();
  std::cout << "listening on " << address_for_display(options.listen_address) << ":" << port
            << std::endl;
  if (!options.allow_access && !options.access_flag) {
    std::cerr << "metrics-host: neither --allow-access nor --access-flag is given: every request "
                 "is refused with 403"
              << std::endl;
  }

  line_reader lines(STDIN_FILENO);
  report_targets targets{plugin.stats(), general_settings, log_settings};
  std::thread reader([&] {
    read_commands(lines, targets, std::cerr);
    if (lines.at_end() && options.exit_on_eof) {
      stop.request("end of input");
    }
  });

  const std::string reason = stop.wait();
  std::cerr << "metrics-host: stopping (" << reason << ")" << std::endl;
  // No request and no report may reach the plugin once Stop begins.
  front.stop();
  lines.stop();
  reader.join();
  plugin.shut_down();
  return 0;
}

}  // namespace host
