// Load driver of bench/load.sh: the stand-in host's parts around the plugin, with reporting
// threads adding as fast as they can and HTTP clients asking for GetMetrics on loopback. It
// runs the same HTTP front twice, once answering a fixed reply of the same size and once
// through the plugin, then checks that the replies and the saved file account for every add.
// Run it from <root>/bin: the plugin keeps its file below the executable's parent directory.
#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/host/host_services.h"
#include "service/cipher.h"
#include "stand_in_host/arguments.h"
#include "stand_in_host/component_manager.h"
#include "stand_in_host/dispatcher.h"
#include "stand_in_host/form_body.h"
#include "stand_in_host/general_settings_plugin.h"
#include "stand_in_host/http_front.h"
#include "stand_in_host/key_file.h"
#include "stand_in_host/log_settings_plugin.h"
#include "stand_in_host/plugin_module.h"
#include "stand_in_host/plugin_session.h"
#include "stand_in_host/query_message.h"

namespace {

using clock_type = std::chrono::steady_clock;
using json = nlohmann::json;

#ifdef METRICS_DEFAULT_PLUGIN
constexpr const char* kDefaultPlugin = METRICS_DEFAULT_PLUGIN;
#else
constexpr const char* kDefaultPlugin = "";
#endif

// One traffic counter per reporting thread, with its place in the metrics document.
struct traffic_counter {
  std::uint32_t id;
  const char* member;
};

constexpr std::array<traffic_counter, 8> kCounters{{
    {4, "/reverse_proxy/upstream/4xx"},
    {5, "/reverse_proxy/upstream/5xx"},
    {6, "/reverse_proxy/upstream/timeouts"},
    {7, "/reverse_proxy/upstream/dns_errors"},
    {8, "/reverse_proxy/upstream/tcp_resets"},
    {9, "/reverse_proxy/downstream/conn_started"},
    {10, "/reverse_proxy/downstream/conn_completed"},
    {13, "/reverse_proxy/cache/hits"},
}};

struct load_options {
  std::string plugin = kDefaultPlugin;
  std::string key_file;
  std::string log_dir;
  std::string results;  // where the comparison goes in Google Benchmark's JSON form, if given
  int seconds = 10;
  int clients = 16;
  int reporters = 8;
};

load_options parse(int argc, char** argv) {
  load_options options;
  host::arguments args(argc, argv);
  while (auto name = args.next_option()) {
    if (*name == "--plugin") {
      options.plugin = args.value();
    } else if (*name == "--key-file") {
      options.key_file = args.value();
    } else if (*name == "--log-dir") {
      options.log_dir = args.value();
    } else if (*name == "--results") {
      options.results = args.value();
    } else if (*name == "--seconds") {
      options.seconds = host::number_option(*name, args.value(), 1, 600);
    } else if (*name == "--reporters") {
      options.reporters = host::number_option(*name, args.value(), 0, 8);
    } else if (*name == "--clients") {
      options.clients = host::number_option(*name, args.value(), 1, 256);
    } else {
      throw host::usage_error("unknown option " + *name);
    }
  }
  if (options.key_file.empty() || options.plugin.empty()) {
    throw host::usage_error("--key-file and --plugin are required");
  }
  return options;
}

// Sums of the traffic counters found in documents.
using counter_sums = std::array<std::int64_t, kCounters.size()>;

void add_document(counter_sums& sums, const json& document) {
  for (std::size_t i = 0; i < kCounters.size(); ++i) {
    sums[i] += document.at(json::json_pointer(kCounters[i].member)).get<std::int64_t>();
  }
}

struct phase_result {
  std::uint64_t requests = 0;    // answered within the phase's time
  std::uint64_t stragglers = 0;  // answered after it, counted for the sums only
  std::uint64_t failures = 0;
  std::vector<std::uint32_t> latencies_us;
  counter_sums sums{};
  double seconds = 0;
};

// One client: POSTs the body until stop, deciphering every reply and summing its counters.
void run_client(int port, const std::string& key, const std::string& body,
                const std::atomic<bool>& stop, phase_result& out) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  while (!stop.load(std::memory_order_relaxed)) {
    const auto start = clock_type::now();
    auto reply = client.Post("/metrics", body, "application/x-www-form-urlencoded");
    const auto took = clock_type::now() - start;
    if (!reply || reply->status != 200) {
      ++out.failures;
      continue;
    }
    if (stop.load(std::memory_order_relaxed)) {
      ++out.stragglers;
    } else {
      ++out.requests;
    }
    out.latencies_us.push_back(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    for (const host::call_result& result : host::read_reply(decrypt(key, reply->body))) {
      add_document(out.sums, result.output);
    }
  }
}

// Serves handler on a fresh front for the time while the clients ask it.
phase_result run_phase(const host::http_handler& handler, const load_options& options,
                       const std::string& key, const std::string& body) {
  host::http_front front(handler);
  const int port = front.bind("127.0.0.1", 0);
  front.start();
  std::atomic<bool> stop{false};
  std::vector<phase_result> parts(static_cast<std::size_t>(options.clients));
  std::vector<std::thread> clients;
  const auto start = clock_type::now();
  for (phase_result& part : parts) {
    clients.emplace_back([&, p = &part] { run_client(port, key, body, stop, *p); });
  }
  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
  stop = true;
  phase_result total;
  total.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  for (std::thread& t : clients) {
    t.join();
  }
  front.stop();
  for (phase_result& part : parts) {
    total.requests += part.requests;
    total.stragglers += part.stragglers;
    total.failures += part.failures;
    total.latencies_us.insert(total.latencies_us.end(), part.latencies_us.begin(),
                              part.latencies_us.end());
    for (std::size_t i = 0; i < kCounters.size(); ++i) {
      total.sums[i] += part.sums[i];
    }
  }
  std::sort(total.latencies_us.begin(), total.latencies_us.end());
  return total;
}

double percentile_ms(const std::vector<std::uint32_t>& sorted, double p) {
  if (sorted.empty()) {
    return 0;
  }
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[at] / 1000.0;
}

double rate(const phase_result& r) { return static_cast<double>(r.requests) / r.seconds; }

void print_phase(const char* name, const phase_result& r) {
  std::cout << name << ": " << r.requests << " requests in " << r.seconds << " s, " << rate(r)
            << " requests/s, p50 " << percentile_ms(r.latencies_us, 0.50) << " ms, p99 "
            << percentile_ms(r.latencies_us, 0.99) << " ms, " << r.failures << " failed"
            << std::endl;
}

// The comparison as one benchmark of Google Benchmark's JSON form, for bench/summary.sh.
void write_results(const std::string& file, double served_rate, double fixed_rate) {
  json run = {{"name", "GetMetricsVsFixedReply"},
              {"run_type", "iteration"},
              {"plugin_requests_per_s", served_rate},
              {"fixed_requests_per_s", fixed_rate},
              {"ratio", served_rate / fixed_rate}};
  std::ofstream out(file);
  out << json{{"benchmarks", json::array({run})}}.dump(2) << "\n";
  if (!out) {
    throw std::runtime_error("couldn't write " + file);
  }
}

// Where the plugin keeps its figures: below the parent of the executable's directory.
std::filesystem::path metrics_file() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "var" /
         "metrics" / "metrics.json";
}

int run(const load_options& options) {
  // Restored figures would be counted once in every fixed reply: start from none.
  if (std::filesystem::exists(metrics_file())) {
    throw std::runtime_error(metrics_file().string() + " exists: run from a fresh root");
  }
  const std::string key = host::read_key_file(options.key_file);
  host::log_options log;
  if (!options.log_dir.empty()) {
    log.directory = options.log_dir;
  }
  host::log_settings_plugin log_settings(log);
  host::general_settings_plugin general_settings(key, true);
  host::dispatcher http_dispatcher;
  host::component_manager manager;
  manager.add("logSettingsPlugin", LOG_SETTINGS_IID, static_cast<ILogSettings*>(&log_settings));
  manager.add("generalSettingsPlugin", GENERAL_SETTINGS_IID,
              static_cast<IGeneralSettings*>(&general_settings));
  manager.add("dispatcherPlugin", DISPATCHER_IID, static_cast<IDispatcher*>(&http_dispatcher));
  host::plugin_host plugin_host(manager);
  host::plugin_module module(options.plugin);
  host::plugin_session plugin(module, plugin_host, "metrics");

  const std::string body = host::form_body(encrypt(key, host::request_document("GetMetrics")));
  // A real reply taken before any report: the fixed phase sends it, so its clients do the same
  // deciphering work and add nothing to the sums.
  const std::string fixed_reply = http_dispatcher.dispatch("/metrics", body, false).body;

  std::atomic<bool> stop_reports{false};
  std::array<std::uint64_t, kCounters.size()> reported{};
  std::vector<std::thread> reporters;
  for (std::size_t i = 0; i < static_cast<std::size_t>(options.reporters); ++i) {
    reporters.emplace_back([&, i] {
      IStatsModule& stats = plugin.stats();
      std::uint64_t n = 0;
      while (!stop_reports.load(std::memory_order_relaxed)) {
        stats.Add(kCounters[i].id, 1);
        ++n;
      }
      reported[i] = n;
    });
  }
  const auto reports_start = clock_type::now();

  const phase_result fixed = run_phase(
      [&](const std::string&, const std::string&) {
        return host::http_reply{200, {}, fixed_reply};
      },
      options, key, body);
  const phase_result served = run_phase(
      [&](const std::string& path, const std::string& request) {
        return http_dispatcher.dispatch(path, request, false);
      },
      options, key, body);

  stop_reports = true;
  for (std::thread& t : reporters) {
    t.join();
  }
  const double report_seconds =
      std::chrono::duration<double>(clock_type::now() - reports_start).count();
  plugin.shut_down();

  std::ifstream file(metrics_file());
  counter_sums saved{};
  add_document(saved, json::parse(std::string{std::istreambuf_iterator<char>(file), {}}));

  std::cout << options.reporters << " reporting threads, " << options.clients << " HTTP clients, "
            << options.seconds << " s per phase, reply of " << fixed_reply.size() << " bytes"
            << std::endl;
  print_phase("fixed reply", fixed);
  print_phase("GetMetrics ", served);
  std::cout << "GetMetrics/fixed request rate: " << rate(served) / rate(fixed) << std::endl;
  if (!options.results.empty()) {
    write_results(options.results, rate(served), rate(fixed));
  }

  std::uint64_t adds = 0;
  bool balanced = true;
  for (std::size_t i = 0; i < kCounters.size(); ++i) {
    adds += reported[i];
    const auto accounted = static_cast<std::uint64_t>(fixed.sums[i] + served.sums[i] + saved[i]);
    if (accounted != reported[i]) {
      balanced = false;
      std::cout << "MISMATCH id " << kCounters[i].id << ": reported " << reported[i] << ", replies "
                << served.sums[i] << " + file " << saved[i] << std::endl;
    }
  }
  std::cout << "reports: " << adds << " adds (" << static_cast<double>(adds) / report_seconds / 1e6
            << " M/s); replies and saved file "
            << (balanced ? "account for every add" : "DO NOT account for the adds") << std::endl;
  return balanced && served.failures == 0 && fixed.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "metrics_load: " << e.what() << std::endl;
    return 1;
  }
}
