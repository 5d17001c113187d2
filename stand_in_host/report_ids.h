#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stand_in_host/command_reader.h"

namespace host {

// What a metric id names in the plugin, as far as the reporting commands go.
enum class id_kind { unassigned, text, feature_set, counter, kept_counter, gauge };

struct report_id {
  std::uint32_t id;
  id_kind kind;
  const char* member;  // the member of the metrics document it changes, as a JSON path
};

// Every id the plugin knows, 0 to 21, in order.
const report_id* find_report_id(std::uint32_t id);

// The table of ids for --help: one line each, the id, its member and its kind.
std::string report_id_table();

// Why the plugin ignores the reporting command, or none when it takes it. The settings commands
// carry no id and are never ignored.
std::optional<std::string> ignored_because(const report_command& command);

}  // namespace host
