#include "frame/plugin.h"
#include "store/reporting.h"

// Sibling plugins report only between Init and UnInit; outside that there is no store and the
// report is dropped.
namespace metrics {

void plugin::Add(std::uint32_t id, std::int64_t delta) {
  if (store) add(store->record, id, delta);
}

void plugin::Set(std::uint32_t id, std::int64_t value) {
  if (store) set(store->record, id, value);
}

void plugin::SetString(std::uint32_t id, const char* text) {
  if (store) set_string(store->record, id, text);
}

void plugin::AddString(std::uint32_t id, const char* text) {
  if (store) add_string(store->record, id, text);
}

void plugin::RemoveString(std::uint32_t id, const char* text) {
  if (store) remove_string(store->record, id, text);
}

void plugin::OnStagingChanged(bool staging) {
  if (store) staging_changed(store->record, staging);
}

void plugin::OnConfigReset() {
  if (store) config_reset(store->record);
}

}  // namespace metrics
