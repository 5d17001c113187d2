#pragma once

#include "frame/host/interface_id.h"
#include "tests/support/fake_host.h"

namespace metrics::testing {

// A host whose one component manager "m1" offers the dispatcher and the general-settings plugin,
// everything recording into one log. The settings hand out request_key and grant no access
// without the request's flag.
struct fake_siblings {
  static constexpr const char* request_key = "metrics test key";

  fake_siblings() {
    manager.offer("dispatcherPlugin", DISPATCHER_IID, &dispatcher);
    manager.offer("generalSettingsPlugin", GENERAL_SETTINGS_IID, &settings);
    settings.request_key = request_key;
  }

  call_log log;
  fake_dispatcher dispatcher{log};
  fake_general_settings settings{log};
  fake_component_manager manager{log, "m1"};
  fake_plugin_host host{log, &manager};
};

}  // namespace metrics::testing
