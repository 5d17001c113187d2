#pragma once

#include <string>

#include "frame/host/ilogger_settings.h"

// Builds the process logger: an asynchronous logger called name over a size-rotated file below
// the settings' path, registered with spdlog and made its default logger. False when it cannot
// be built; a standard exception is then logged to whatever default logger stands.
bool setup_logger(const std::string& name, ilogger_settings* settings);

// The log file of the logger called name: directory, "/", name, ".log", joined unchecked. Only
// here for the test of the empty directory, whose file (/metrics.log) no test may create.
std::string log_file_name(const char* directory, const std::string& name);
