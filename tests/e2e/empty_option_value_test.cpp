// No option of metrics-host or metrics-query takes an empty value: an unset shell variable must
// not pass as a directory, a plugin or an address.
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace e2e {
namespace {

struct empty_value_case {
  const char* name;
  bool query;                     // metrics-query, else metrics-host
  std::vector<std::string> args;  // for the host after the defaults of host_arguments
  const char* option;
};

void PrintTo(const empty_value_case& c, std::ostream* os) { *os << c.name; }

class EmptyOptionValue : public ::testing::TestWithParam<empty_value_case> {};

TEST_P(EmptyOptionValue, IsAUsageErrorNamingTheOption) {
  installation where;
  const empty_value_case& c = GetParam();
  // A tool that took the value ends at once: the query prints its body and reaches no host, the
  // host stops at the end of its input.
  std::vector<std::string> args =
      c.query ? std::vector<std::string>{METRICS_QUERY_PROGRAM, "--key-file",
                                         where.key_file.string(), "--print-body"}
              : host_arguments(where, {"--exit-on-eof"});
  args.insert(args.end(), c.args.begin(), c.args.end());
  const run_result result = run_program(args);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, std::string(c.query ? "metrics-query: " : "metrics-host: ") + c.option +
                            " needs a value, not an empty one; try --help\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, EmptyOptionValue,
    ::testing::Values(empty_value_case{"HostLogDir", false, {"--log-dir", ""}, "--log-dir"},
                      empty_value_case{"HostLogDirInline", false, {"--log-dir="}, "--log-dir"},
                      empty_value_case{"HostPlugin", false, {"--plugin", ""}, "--plugin"},
                      empty_value_case{"HostListen", false, {"--listen="}, "--listen"},
                      empty_value_case{"HostKeyFile", false, {"--key-file", ""}, "--key-file"},
                      empty_value_case{"QueryHost", true, {"--host", ""}, "--host"},
                      empty_value_case{"QueryMethod", true, {"--method="}, "--method"},
                      empty_value_case{"QueryKeyFile", true, {"--key-file", ""}, "--key-file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
