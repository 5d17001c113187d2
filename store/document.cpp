#include "store/document.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/directory_size.h"
#include "store/json_text_writer.h"
#include "store/units.h"

namespace metrics {
namespace {

using nlohmann::json;
using std::chrono::steady_clock;
static_assert(std::is_same_v<steady_clock::duration, std::chrono::nanoseconds>);

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// Ages and restored starts wrap in 64 bits: a start read from a file may lie anywhere.
std::int64_t age_seconds(steady_clock::time_point start, steady_clock::time_point now) {
  const auto elapsed = static_cast<std::uint64_t>(now.time_since_epoch().count()) -
                       static_cast<std::uint64_t>(start.time_since_epoch().count());
  return static_cast<std::int64_t>(elapsed) / static_cast<std::int64_t>(kNanosPerSecond);
}

steady_clock::time_point start_for_age(std::int64_t age, steady_clock::time_point now) {
  const auto start = static_cast<std::uint64_t>(now.time_since_epoch().count()) -
                     static_cast<std::uint64_t>(age) * kNanosPerSecond;
  return steady_clock::time_point(steady_clock::duration(static_cast<std::int64_t>(start)));
}

std::int64_t wrapping_sum(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Each figure queries the volume on its own; a path that cannot be queried gives 0.
std::int64_t volume_available_gb(const std::string& cache_path) {
  std::error_code ec;
  const auto info = std::filesystem::space(std::filesystem::path(cache_path), ec);
  return ec ? 0 : detail::round_units(info.available, detail::kGibPerByte);
}

std::int64_t volume_capacity_gb(const std::string& cache_path) {
  std::error_code ec;
  const auto info = std::filesystem::space(std::filesystem::path(cache_path), ec);
  return ec ? 0 : detail::round_units(info.capacity, detail::kGibPerByte);
}

struct restored_field {
  const char* key;
  counter data::*member;
};

// A group that the document holds is read whole: a value that is no object zeroes its fields.
void restore_group(const json& doc, const char* pointer,
                   std::initializer_list<restored_field> fields, data& d) {
  const json::json_pointer ptr(pointer);
  if (!doc.contains(ptr)) {
    return;
  }
  const json& group = doc.at(ptr);
  for (const auto& field : fields) {
    (d.*field.member).store(value_or(group, field.key, 0));
  }
}

// The library's lookup with a 32-bit default, except that a floating-point count outside that
// range saturates instead of reaching an undefined cast.
std::int32_t reset_count(const json& doc, const char* pointer) {
  const json::json_pointer ptr(pointer);
  if (doc.is_object() && doc.contains(ptr)) {
    const json& found = doc.at(ptr);
    if (found.is_number_float()) {
      return detail::truncate_saturating<std::int32_t>(found.get<double>());
    }
  }
  return doc.value(ptr, std::int32_t{0});
}

// Builds the library's value, member by member.
class tree_builder {
 public:
  void begin_object() { open(json::object()); }
  void end_object() { open_values_.pop_back(); }
  void begin_array() { open(json::array()); }
  void end_array() { open_values_.pop_back(); }
  void key(const char* name) { key_ = name; }
  void integer(std::int64_t value) { add(value); }
  void string(const std::string& value) { add(value); }

  json take() { return std::move(root_); }

 private:
  json& add(json value) {
    if (open_values_.empty()) return root_ = std::move(value);
    json& parent = *open_values_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return parent.back();
    }
    return parent[key_] = std::move(value);
  }
  // A container's address stays valid while it is open: nothing is added to its parent then.
  void open(json container) { open_values_.push_back(&add(std::move(container))); }

  json root_;
  std::vector<json*> open_values_;
  const char* key_ = nullptr;
};

template <class builder_type>
void integer_member(builder_type& b, const char* name, std::int64_t value) {
  b.key(name);
  b.integer(value);
}

// A location kind's two gauges.
template <class builder_type>
void location_member(builder_type& b, const char* name, const counter& aged, const counter& total) {
  b.key(name);
  b.begin_object();
  integer_member(b, "aged", aged.load());
  integer_member(b, "total", total.load());
  b.end_object();
}

// The document of d, member by member in the byte order of the names, which is the order in
// which the library keeps and writes them; each derived value is taken as it is reached.
template <class builder_type>
void build_document(const data& d, builder_type& b) {
  b.begin_object();
  b.key("active_features");
  b.begin_array();
  for (const auto& name : d.active_features) b.string(name);
  b.end_array();
  integer_member(b, "data_age", age_seconds(d.period_start, steady_clock::now()));
  b.key("general_settings");
  b.begin_object();
  integer_member(b, "cfg_resets", d.general_cfg_resets.load());
  b.end_object();

  b.key("reverse_proxy");
  b.begin_object();
  b.key("cache");
  b.begin_object();
  integer_member(b, "disk_free_gb", volume_available_gb(d.cache_path));
  integer_member(b, "disk_size_gb", volume_capacity_gb(d.cache_path));
  integer_member(b, "evicted_bytes", d.cache_evicted_bytes.load());
  integer_member(b, "hits", d.cache_hits.load());
  integer_member(b, "misses", d.cache_misses.load());
  integer_member(b, "revalidations", d.cache_revalidations.load());
  integer_member(b, "used_mb", directory_size_mb(d));
  b.end_object();
  integer_member(b, "cfg_resets", d.proxy_cfg_resets.load());
  b.key("downstream");
  b.begin_object();
  integer_member(b, "conn_completed", d.conn_completed.load());
  integer_member(b, "conn_started", d.conn_started.load());
  b.end_object();
  b.key("upstream");
  b.begin_object();
  integer_member(b, "200", wrapping_sum(d.cache_misses.load(), d.cache_revalidations.load()));
  integer_member(b, "4xx", d.upstream_4xx.load());
  integer_member(b, "5xx", d.upstream_5xx.load());
  integer_member(b, "dns_errors", d.upstream_dns_errors.load());
  integer_member(b, "tcp_resets", d.upstream_tcp_resets.load());
  integer_member(b, "timeouts", d.upstream_timeouts.load());
  b.end_object();
  b.end_object();

  b.key("update_plugin");
  b.begin_object();
  integer_member(b, "cfg_resets", d.update_cfg_resets.load());
  b.key("locations");
  b.begin_object();
  location_member(b, "product", d.product_aged, d.product_total);
  location_member(b, "signatures", d.signatures_aged, d.signatures_total);
  b.end_object();
  b.end_object();

  b.key("version");
  b.string(d.version);
  b.end_object();
}

}  // namespace

void to_json(json& j, const data& d) {
  tree_builder builder;
  build_document(d, builder);
  j = builder.take();
}

void from_json(const json& j, data& d) {
  d.period_start = start_for_age(value_or(j, "data_age", 0), steady_clock::now());

  restore_group(j, "/reverse_proxy/upstream",
                {{"4xx", &data::upstream_4xx},
                 {"5xx", &data::upstream_5xx},
                 {"timeouts", &data::upstream_timeouts},
                 {"dns_errors", &data::upstream_dns_errors},
                 {"tcp_resets", &data::upstream_tcp_resets}},
                d);
  restore_group(j, "/reverse_proxy/downstream",
                {{"conn_started", &data::conn_started}, {"conn_completed", &data::conn_completed}},
                d);
  restore_group(j, "/reverse_proxy/cache",
                {{"hits", &data::cache_hits},
                 {"misses", &data::cache_misses},
                 {"revalidations", &data::cache_revalidations},
                 {"evicted_bytes", &data::cache_evicted_bytes}},
                d);
  restore_group(j, "/update_plugin/locations/product",
                {{"total", &data::product_total}, {"aged", &data::product_aged}}, d);
  restore_group(j, "/update_plugin/locations/signatures",
                {{"total", &data::signatures_total}, {"aged", &data::signatures_aged}}, d);

  d.general_cfg_resets.store(reset_count(j, "/general_settings/cfg_resets"));
  d.proxy_cfg_resets.store(reset_count(j, "/reverse_proxy/cfg_resets"));
  d.update_cfg_resets.store(reset_count(j, "/update_plugin/cfg_resets"));
}

std::string to_string(const data& d, bool pretty) {
  // Written straight out in the layout of the library's dump, without the tree. A text that a
  // sibling reported with bytes that are not UTF-8 must not cost the figures: a read has reset
  // its traffic counters by now, and a save that fails keeps none of them. Such bytes come out as
  // U+FFFD.
  json_text_writer writer(pretty ? 2 : 0);
  build_document(d, writer);
  return writer.take();
}

std::int64_t value_or(const json& obj, const char* key, std::int64_t def) {
  if (!obj.is_object()) {
    return def;
  }
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    return def;
  }
  if (it->is_number_unsigned()) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  if (it->is_number_float()) {
    return detail::truncate_saturating<std::int64_t>(it->get<double>());
  }
  // A signed integer; a boolean, string, array or object throws type error 302.
  return it->get<std::int64_t>();
}

}  // namespace metrics
