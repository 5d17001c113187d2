// The metrics file reader on any bytes, then a save of what it restored and a second read: the
// reader fails only by its own logged error, the writer renders whatever the reader left, and
// the figures come back unchanged from the file the writer made.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/quiet_logger.h"
#include "store/data.h"
#include "store/metrics_stream.h"
#include "tests/store/record_fields.h"

namespace {

bool same_figures(const metrics::data& a, const metrics::data& b) {
  for (const auto& field : metrics::testing::kAtomicFields) {
    if ((a.*field.member).load() != (b.*field.member).load()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  metrics::fuzzing::install_quiet_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  metrics::safe_data restored;
  load<metrics::safe_data>(file, restored);

  std::ostringstream saved;
  save<metrics::safe_data>(saved, restored);
  std::istringstream saved_file(saved.str());
  metrics::safe_data reread;
  load<metrics::safe_data>(saved_file, reread);
  if (saved_file.fail() || !same_figures(restored, reread)) __builtin_trap();
  return 0;
}
