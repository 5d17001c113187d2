// The stand-in host's reading of reporting commands, in-process: over-long lines.
#include "stand_in_host/command_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "piped_input.h"
#include "recording_stats.h"
#include "stand_in_host/line_reader.h"

namespace e2e {
namespace {

struct reading {
  std::vector<std::string> calls;
  std::string errors;
};

// read_commands over the input with a recording plugin and real settings plugins.
reading read_all(const std::string& input, recording_stats& stats) {
  host::general_settings_plugin general("key", true);
  host::log_settings_plugin log({});
  host::report_targets targets{stats, general, log};
  piped_input pipe(input);
  host::line_reader lines(pipe.fd());
  std::ostringstream errors;
  host::read_commands(lines, targets, errors);
  return {stats.calls, errors.str()};
}

std::string too_long(int line) {
  return "metrics-host: line " + std::to_string(line) + ": longer than " +
         std::to_string(host::kMaxLineBytes) + " bytes; skipped\n";
}

// "setstr 0 xx..." of exactly that many bytes.
std::string setstr_line(std::size_t bytes) {
  const std::string head = "setstr 0 ";
  return head + std::string(bytes - head.size(), 'x');
}

struct long_line_case {
  const char* name;
  std::string input;
  std::vector<std::string> calls;
  std::string errors;
};

void PrintTo(const long_line_case& c, std::ostream* os) { *os << c.name; }

class LongLines : public ::testing::TestWithParam<long_line_case> {};

TEST_P(LongLines, AreReportedOnceAndSkippedToTheirEnd) {
  recording_stats stats;
  const reading result = read_all(GetParam().input, stats);
  EXPECT_EQ(result.calls, GetParam().calls);
  EXPECT_EQ(result.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Limit, LongLines,
    ::testing::Values(
        long_line_case{"AtAndOverTheLimit",
                       setstr_line(host::kMaxLineBytes) + "\n" +
                           setstr_line(host::kMaxLineBytes + 1) + "\nadd 4 1\nadd 4\n",
                       {"SetString 0 " + setstr_line(host::kMaxLineBytes).substr(9), "Add 4 1"},
                       too_long(2) + "metrics-host: line 4: add takes ID DELTA\n"},
        long_line_case{"LastLineWithoutLineFeed",
                       "add 4 1\n" + setstr_line(host::kMaxLineBytes + 1),
                       {"Add 4 1"},
                       too_long(2)},
        // Longer than a pipe holds: skipped across many reads.
        long_line_case{"OverManyReads",
                       "add 4 1\n" + std::string(3 << 20, 'x') + "\nadd 4 2\n\nadd 4\n",
                       {"Add 4 1", "Add 4 2"},
                       too_long(2) + "metrics-host: line 5: add takes ID DELTA\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
