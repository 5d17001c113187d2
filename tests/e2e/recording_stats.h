/*
 * Stands in for the plugin's statistics module and keeps a text log of the reporting calls made on
 * it. Add and Set are logged directly, while the three text operations pass through on_text first,
 * so a test can make one fail. The rest of the interface gives fixed answers and leaves no trace
 * in the log.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/host/plugin_interfaces.h"

namespace e2e {

// The plugin's reporting interface as the command reader sees it: each call is noted as
// "<operation> <id> <argument>"; before a text operation is noted, on_text may throw, as the
// plugin's text operations may.
class recording_stats final : public IStatsModule {
 public:
  // May stay empty, and is then skipped. What it throws reaches the caller of the text operation,
  // and that call isn't logged.
  std::function<void(const std::string& text)> on_text;
  // In call order: Add(4, -1) is kept as "Add 4 -1". No lock guards it, so read it once the
  // reporting thread is done.
  std::vector<std::string> calls;

  void* QueryInterface(const interface_id*) override { return nullptr; }
  int Init(IPluginHost*) override { return 0; }
  void UnInit() override {}
  int Start() override { return 0; }
  void Stop() override {}
  bool Handle(const char*, IHttpRequest*, IHttpResponse*, void*) override { return false; }
  bool HttpOpA() override { return false; }
  bool HttpOpB() override { return false; }
  void HttpOpC() override {}
  bool CanHandle(const char*) override { return false; }
  bool DoWork(const char*, IHttpRequest*, IHttpResponse*, void*) override { return false; }
  bool CheckAccess(const char*, bool) override { return false; }

  void Add(std::uint32_t id, std::int64_t delta) override {
    note("Add", id, std::to_string(delta));
  }
  void Set(std::uint32_t id, std::int64_t value) override {
    note("Set", id, std::to_string(value));
  }
  void SetString(std::uint32_t id, const char* text) override { text_call("SetString", id, text); }
  void AddString(std::uint32_t id, const char* text) override { text_call("AddString", id, text); }
  void RemoveString(std::uint32_t id, const char* text) override {
    text_call("RemoveString", id, text);
  }

 private:
  void note(const char* operation, std::uint32_t id, const std::string& argument) {
    calls.push_back(std::string(operation) + " " + std::to_string(id) + " " + argument);
  }
  // text must not be null, since a std::string is made from it.
  void text_call(const char* operation, std::uint32_t id, const char* text) {
    if (on_text) {
      on_text(text);
    }
    note(operation, id, text);
  }
};

}  // namespace e2e
