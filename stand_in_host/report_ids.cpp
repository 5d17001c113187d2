#include "stand_in_host/report_ids.h"

#include <array>
#include <iomanip>
#include <sstream>

namespace host {

namespace {

constexpr std::array<report_id, 22> kIds{{
    {0, id_kind::text, "/version"},
    {1, id_kind::feature_set, "/active_features"},
    {2, id_kind::kept_counter, "/general_settings/cfg_resets"},
    {3, id_kind::kept_counter, "/reverse_proxy/cfg_resets"},
    {4, id_kind::counter, "/reverse_proxy/upstream/4xx"},
    {5, id_kind::counter, "/reverse_proxy/upstream/5xx"},
    {6, id_kind::counter, "/reverse_proxy/upstream/timeouts"},
    {7, id_kind::counter, "/reverse_proxy/upstream/dns_errors"},
    {8, id_kind::counter, "/reverse_proxy/upstream/tcp_resets"},
    {9, id_kind::counter, "/reverse_proxy/downstream/conn_started"},
    {10, id_kind::counter, "/reverse_proxy/downstream/conn_completed"},
    {11, id_kind::text, "(the cache directory, not in the document)"},
    {12, id_kind::unassigned, "(unassigned)"},
    {13, id_kind::counter, "/reverse_proxy/cache/hits"},
    {14, id_kind::counter, "/reverse_proxy/cache/misses"},
    {15, id_kind::counter, "/reverse_proxy/cache/revalidations"},
    {16, id_kind::counter, "/reverse_proxy/cache/evicted_bytes"},
    {17, id_kind::kept_counter, "/update_plugin/cfg_resets"},
    {18, id_kind::gauge, "/update_plugin/locations/product/total"},
    {19, id_kind::gauge, "/update_plugin/locations/product/aged"},
    {20, id_kind::gauge, "/update_plugin/locations/signatures/total"},
    {21, id_kind::gauge, "/update_plugin/locations/signatures/aged"},
}};

const char* kind_name(id_kind kind) {
  switch (kind) {
    case id_kind::text:
      return "text";
    case id_kind::feature_set:
      return "set of texts";
    case id_kind::counter:
      return "counter";
    case id_kind::kept_counter:
      return "counter, kept across reads";
    case id_kind::gauge:
      return "gauge";
    case id_kind::unassigned:
      break;
  }
  return "nothing";
}

// The commands that change an id of the kind.
const char* changed_by(id_kind kind) {
  switch (kind) {
    case id_kind::text:
      return "setstr";
    case id_kind::feature_set:
      return "addstr and rmstr";
    case id_kind::counter:
    case id_kind::kept_counter:
      return "add";
    case id_kind::gauge:
      return "set";
    case id_kind::unassigned:
      break;
  }
  return "no command";
}

bool takes(verb what, id_kind kind) {
  switch (what) {
    case verb::add:
      return kind == id_kind::counter || kind == id_kind::kept_counter;
    case verb::set:
      return kind == id_kind::gauge;
    case verb::setstr:
      return kind == id_kind::text;
    case verb::addstr:
    case verb::rmstr:
      return kind == id_kind::feature_set;
    case verb::staging:
    case verb::reset:
    case verb::level:
      break;
  }
  return true;
}

}  // namespace

const report_id* find_report_id(std::uint32_t id) { return id < kIds.size() ? &kIds[id] : nullptr; }

std::string report_id_table() {
  std::ostringstream table;
  for (const report_id& entry : kIds) {
    table << "  " << std::left << std::setw(4) << entry.id;
    if (entry.kind == id_kind::unassigned) {
      table << entry.member << "\n";
    } else {
      table << std::setw(44) << entry.member << kind_name(entry.kind) << " ("
            << changed_by(entry.kind) << ")\n";
    }
  }
  return table.str();
}

std::optional<std::string> ignored_because(const report_command& command) {
  const report_id* entry = find_report_id(command.id);
  const id_kind kind = entry != nullptr ? entry->kind : id_kind::unassigned;
  if (takes(command.what, kind)) {
    return std::nullopt;
  }
  if (kind == id_kind::unassigned) {
    return "no metric has id " + std::to_string(command.id);
  }
  return std::to_string(command.id) + " is a " + kind_name(kind) + ", changed by " +
         changed_by(kind);
}

}  // namespace host
