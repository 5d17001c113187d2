#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/host/plugin_interfaces.h"

namespace metrics::testing {

// A stand-in for the innermost plugin class under the lifecycle layers. Each operation notes its
// name in the journal and then runs the step the test chose (return a status or throw). UnInit
// calls Stop through the table first, as the plugin does. The journal outlives the object, so a
// test can see what the destructor did.
class scripted_plugin : public IServPlugin {
 public:
  using journal_t = std::vector<std::string>;

  std::function<int(IPluginHost*)> init_step = [](IPluginHost*) { return 0; };
  std::function<void()> uninit_step = [] {};
  std::function<int()> start_step = [] { return 0; };
  std::function<void()> stop_step = [] {};
  std::shared_ptr<journal_t> journal = std::make_shared<journal_t>();

  ~scripted_plugin() override { journal->push_back("~plugin"); }

  void* QueryInterface(const interface_id*) override { return nullptr; }
  int Init(IPluginHost* host) override {
    journal->push_back("Init");
    return init_step(host);
  }
  void UnInit() override {
    journal->push_back("UnInit");
    Stop();
    uninit_step();
    journal->push_back("UnInit done");
  }
  int Start() override {
    journal->push_back("Start");
    return start_step();
  }
  void Stop() override {
    journal->push_back("Stop");
    stop_step();
  }
};

}  // namespace metrics::testing
