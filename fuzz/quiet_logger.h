#pragma once

namespace metrics::fuzzing {

// Makes a logger that formats every line at every level and writes none the process's default,
// so that the fuzzed log paths run without flooding the output.
void install_quiet_logger();

}  // namespace metrics::fuzzing
