#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace metrics::testing {

// Arms the fault shim for the life of the object: op ("write", "fsync", "close", "rename") on the
// paths that the glob target matches fails with err.
class injected_fault {
 public:
  injected_fault(const std::string& op, int err, const std::filesystem::path& target) {
    ::setenv("METRICS_FAULT_PATH", target.c_str(), 1);
    ::setenv("METRICS_FAULT", (op + ":" + std::to_string(err)).c_str(), 1);
  }
  ~injected_fault() {
    ::unsetenv("METRICS_FAULT");
    ::unsetenv("METRICS_FAULT_PATH");
  }
  injected_fault(const injected_fault&) = delete;
  injected_fault& operator=(const injected_fault&) = delete;
};

}  // namespace metrics::testing
