#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "frame/host/plugin_interfaces.h"
#include "stand_in_host/general_settings_plugin.h"
#include "stand_in_host/line_reader.h"
#include "stand_in_host/log_settings_plugin.h"

namespace host {

enum class verb { add, set, setstr, addstr, rmstr, staging, reset, level };

// One reporting command read from a line.
struct report_command {
  verb what = verb::add;
  std::uint32_t id = 0;
  std::int64_t number = 0;  // the delta, value, level, or 1/0 for staging on/off
  std::string text;
};

struct blank_line {};

// Why a line is no command.
struct command_error {
  std::string message;
};

using parsed_line = std::variant<blank_line, report_command, command_error>;

// The command's word: "add" for verb::add.
std::string_view verb_word(verb what);

// Reads "add ID DELTA", "set ID VALUE", "setstr|addstr|rmstr ID TEXT" (TEXT is the rest of the
// line), "staging on|off", "reset" or "level N". Words are separated by blanks or tabs.
parsed_line parse_command(std::string_view line);

// Where commands go: the plugin's reporting operations and the two settings plugins' events.
struct report_targets {
  IStatsModule& stats;
  general_settings_plugin& general_settings;
  log_settings_plugin& log_settings;
};

void apply(const report_command& command, report_targets& targets);

// Applies every command read from lines until its end or a stop; a line that is no command or
// is too long is reported on errors with its number, and reading goes on. A command that the
// plugin ignores is still applied, and reported; one whose call throws is reported with the
// reason.
void read_commands(line_reader& lines, report_targets& targets, std::ostream& errors);

}  // namespace host
