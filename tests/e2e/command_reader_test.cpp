// The stand-in host's reading of reporting commands, in-process: over-long lines, what its
// messages show of the input, and reporting calls that throw.
#include "stand_in_host/command_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "piped_input.h"
#include "recording_stats.h"
#include "stand_in_host/line_reader.h"

namespace e2e {
namespace {

// What one run of read_commands left behind: the plugin calls recorded in order, and the full text
// of the messages.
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

// The exact message for a skipped line, line feed included, so that expected messages can be
// joined into one text.
std::string too_long(int line) {
  return "metrics-host: line " + std::to_string(line) + ": longer than " +
         std::to_string(host::kMaxLineBytes) + " bytes; skipped\n";
}

// "setstr 0 xx..." of exactly that many bytes.
std::string setstr_line(std::size_t bytes) {
  // The head takes 9 bytes, so 12 gives "setstr 0 xxx". bytes must be at least 9, or the unsigned
  // subtraction wraps round. The line feed is not counted.
  const std::string head = "setstr 0 ";
  return head + std::string(bytes - head.size(), 'x');
}

// The input with the calls and messages expected from it. Both are compared whole, so an extra
// message or a command run from the middle of a skipped line fails the case.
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

struct shown_case {
  const char* name;
  std::string line;
  // Only the start of the message is fixed, so the advice that follows the shown word can change
  // freely.
  std::string message_start;
};

void PrintTo(const shown_case& c, std::ostream* os) { *os << c.name; }

class ShownInput : public ::testing::TestWithParam<shown_case> {};

// Nothing of the input may move a terminal's cursor, reorder its text or forge a line, and a
// message holds at most a short prefix of a word.
TEST_P(ShownInput, IsEscapedAndCut) {
  const host::parsed_line parsed = host::parse_command(GetParam().line);
  // parse_command gives either a command or an error; a null pointer here means that the line was
  // accepted.
  const auto* error = std::get_if<host::command_error>(&parsed);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.substr(0, GetParam().message_start.size()), GetParam().message_start);
}

// The closing quote and semicolon belong to the expected start, so the comparison also proves
// where the shown word ends.
std::string unknown(const std::string& shown) { return "unknown command \"" + shown + "\";"; }

// Input bytes that may not be shown appear as \x and two hex digits, one escape per byte. A
// backslash is doubled, so a typed \x41 can't pass for an escape. In ForgedLine the word ends at
// the space, not at the line feed, which is why "metrics-host:" is still part of it. Words are cut
// after 32 bytes, but not inside a character: 31 letters and a two-byte character make 33 bytes,
// so the cut falls back to 31.
INSTANTIATE_TEST_SUITE_P(
    Words, ShownInput,
    ::testing::Values(
        shown_case{"C0Controls", "a\x1b[2J\x07\x01", unknown("a\\x1b[2J\\x07\\x01")},
        shown_case{"ForgedLine", "x\nmetrics-host: line 9", unknown("x\\x0ametrics-host:")},
        shown_case{"Delete", "a\x7f", unknown("a\\x7f")},
        shown_case{"Backslash", "a\\x41", unknown("a\\\\x41")},
        // Printable characters beside them stay as they are.
        shown_case{"C1Controls", "\xc3\xa9\xc2\x85\xe2\x82\xac\xc2\x9b\xf0\x9f\x99\x82",
                   unknown("\xc3\xa9\\xc2\\x85\xe2\x82\xac\\xc2\\x9b\xf0\x9f\x99\x82")},
        shown_case{"LineSeparators", "\xe2\x80\xa8\xe2\x80\xa9",
                   unknown("\\xe2\\x80\\xa8\\xe2\\x80\\xa9")},
        shown_case{"BidiControls",
                   "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9",
                   unknown("\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xae\\xe2\\x81\\xa6"
                           "\\xe2\\x81\\xa9")},
        shown_case{"NotUtf8", "\xff\xc0\xaf\xed\xa0\x80\xe2\x82",
                   unknown("\\xff\\xc0\\xaf\\xed\\xa0\\x80\\xe2\\x82")},
        shown_case{"TruncatedSequenceBeforeAscii", "\xe2\x82z", unknown("\\xe2\\x82z")},
        shown_case{"LongWord", std::string(5000, 'a'), unknown(std::string(32, 'a') + "...")},
        shown_case{"CutBeforeASplitCharacter", std::string(31, 'a') + "\xc3\xa9" + "bbb",
                   unknown(std::string(31, 'a') + "...")},
        shown_case{"LongNumber", "add 4 " + std::string(5000, '9'),
                   "add: DELTA \"" + std::string(32, '9') + "...\" is not a number"},
        shown_case{"EscapedNumber", "set 18 1\x1b[A", "set: VALUE \"1\\x1b[A\" is not a number"},
        shown_case{"EscapedStaging", "staging \x1b]0;x\x07",
                   "staging takes on or off, not \"\\x1b]0;x\\x07\""},
        shown_case{"EscapedLevel", "level \xe2\x80\xae", "level: N \"\\xe2\\x80\\xae\" is not"}),
    [](const auto& info) { return std::string(info.param.name); });

struct throwing_case {
  const char* name;
  const char* command;  // its text is "boom"
  // Runs inside the plugin call and throws. Being a function, it can throw any type, even one that
  // is no exception class.
  std::function<void()> raise;
  std::string message;
};

void PrintTo(const throwing_case& c, std::ostream* os) { *os << c.name; }

class ThrowingCall : public ::testing::TestWithParam<throwing_case> {};

TEST_P(ThrowingCall, IsReportedAndReadingGoesOn) {
  recording_stats stats;
  // The hook throws for "boom" alone, so "first" passes through the same hook and is recorded. The
  // capture copies raise and doesn't depend on the parameter afterwards.
  stats.on_text = [raise = GetParam().raise](const std::string& text) {
    if (text == "boom") {
      raise();
    }
  };
  const reading result =
      read_all("setstr 0 first\n" + std::string(GetParam().command) + " boom\nadd 4 1\n", stats);
  // The call that threw is missing from the record, while the commands on both sides of it were
  // carried out.
  EXPECT_EQ(result.calls, (std::vector<std::string>{"SetString 0 first", "Add 4 1"}));
  EXPECT_EQ(result.errors, "metrics-host: line 2: " + GetParam().message + "\n");
}

// The reason from what() is escaped like input, so its line feed shows as \x0a and the message
// stays on one line. The thrown 7 has no what(), so a fixed text stands in for the reason.
INSTANTIATE_TEST_SUITE_P(
    Plugin, ThrowingCall,
    ::testing::Values(
        throwing_case{"SetStringOutOfMemory", "setstr 0", [] { throw std::bad_alloc(); },
                      "setstr 0 failed: std::bad_alloc"},
        throwing_case{"AddStringEscapesTheReason", "addstr 1",
                      [] { throw std::runtime_error("no\x1b[2J\nmetrics-host: line 9: forged"); },
                      "addstr 1 failed: no\\x1b[2J\\x0ametrics-host: line 9: forged"},
        throwing_case{"RemoveStringThrowsNoException", "rmstr 1", [] { throw 7; },
                      "rmstr 1 failed: an exception of unknown type"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
