#pragma once

#include <exception>
#include <iostream>
#include <string>

#include "stand_in_host/arguments.h"

namespace host {

// A run whose standard output could not be written failed, whatever it did besides: a reading
// of the figures closes the counting period, so figures that never arrived are lost.
inline int with_output_written(const char* name, int status) {
  if (std::cout.flush()) return status;
  std::cerr << name << ": couldn't write to standard output" << std::endl;
  return 1;
}

// The main of a tool: answers --help and --version, reports a wrong command line in one line
// that points to --help (exit 2) and any other failure, an unwritten output among them, in one
// line (exit 1). Options has the flags help and version.
template <typename Options, typename Run>
int run_tool(const char* name, int argc, char** argv, Options (*parse)(int, char**),
             std::string (*usage)(), Run run) {
  try {
    const Options options = parse(argc, argv);
    if (options.help) {
      std::cout << usage();
      return with_output_written(name, 0);
    }
    if (options.version) {
      std::cout << name << " " << METRICS_VERSION << "\n";
      return with_output_written(name, 0);
    }
    return with_output_written(name, run(options));
  } catch (const usage_error& e) {
    std::cerr << name << ": " << e.what() << "; try --help" << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace host
