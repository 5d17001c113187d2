// How metrics-host and metrics-query answer on their command lines: help, version, usage
// errors, and the table of reporting ids that the host's help shows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "host_fixture.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using pointer = json::json_pointer;

// One program under test: name is what it calls itself in its output, program is the path to run.
struct tool_case {
  const char* name;
  std::string program;
};

// GoogleTest finds this by its name and signature and prints the case by name instead of dumping
// the bytes of the struct.
void PrintTo(const tool_case& c, std::ostream* os) { *os << c.name; }

class ToolCommandLine : public ::testing::TestWithParam<tool_case> {};

TEST_P(ToolCommandLine, HelpUnderBothSpellingsExitsZero) {
  for (const char* option : {"-h", "--help"}) {
    const run_result result = run_program({GetParam().program, option});
    EXPECT_EQ(result.status, 0) << option;
    // rfind with position 0 can match only at the start, so this checks a prefix without searching
    // the rest of the help.
    EXPECT_EQ(result.out.rfind(std::string("usage: ") + GetParam().name, 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST_P(ToolCommandLine, VersionIsTheProjectVersion) {
  const run_result result = run_program({GetParam().program, "--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(GetParam().name) + " " + METRICS_VERSION + "\n");
}

TEST_P(ToolCommandLine, UsageErrorIsOneLinePointingToHelp) {
  const run_result result = run_program({GetParam().program, "--frobnicate"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            std::string(GetParam().name) + ": unknown option --frobnicate; try --help\n");
  EXPECT_EQ(result.out, "");
}

// Catches a tool that loses its output and still reports success.
TEST_P(ToolCommandLine, OutputThatCannotBeWrittenFailsTheRun) {
  // The program's path is passed as $0, so the shell never parses it and it needs no quoting. exec
  // replaces the shell, which makes the status the tool's own. Writes to /dev/full fail with "no
  // space left on device".
  const run_result result =
      run_program({"/bin/sh", "-c", "exec \"$0\" --version >/dev/full", GetParam().program});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string(GetParam().name) + ": couldn't write to standard output\n");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLine,
                         ::testing::Values(tool_case{"metrics-host", METRICS_HOST_PROGRAM},
                                           tool_case{"metrics-query", METRICS_QUERY_PROGRAM}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "metrics-host" becomes "metrics_host".
                           return std::regex_replace(info.param.name, std::regex("-"), "_");
                         });

// The option entries of a help text: each starts with "  -" and takes the deeper indented
// lines after it.
std::vector<std::string> option_entries(const std::string& help) {
  std::vector<std::string> entries;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // Lines before the first entry match no branch and are skipped. After it, a line with five
    // leading spaces is joined to the current entry, and any other line, a blank one included,
    // ends the list. A later section of the help therefore can't add entries.
    if (line.rfind("  -", 0) == 0) {
      entries.push_back(line);
    } else if (!entries.empty() && line.rfind("     ", 0) == 0) {
      entries.back() += line;
    } else if (!entries.empty()) {
      break;
    }
  }
  return entries;
}

TEST(HostHelp, ShowsEveryOptionsDefault) {
  installation where;
  for (const char* tool : {METRICS_QUERY_PROGRAM, METRICS_HOST_PROGRAM}) {
    SCOPED_TRACE(tool);
    const std::string help = run_program({tool, "--help"}).out;
    const std::vector<std::string> entries = option_entries(help);
    // Without a lower bound, a help text from which no entry was parsed would pass the loop below
    // unchecked.
    ASSERT_GE(entries.size(), 7u) << help;
    for (const std::string& entry : entries) {
      if (entry.find("--help") == std::string::npos &&
          entry.find("--version") == std::string::npos) {
        EXPECT_NE(entry.find("default"), std::string::npos) << entry;
      }
    }
  }
  // The log directory's default is shown for the copy that runs, below its installation root.
  const std::string help = run_program({where.host_program.string(), "--help"}).out;
  // The expected path is built from the temporary installation's root, so a default fixed at build
  // time or taken from the working directory would not match.
  EXPECT_NE(help.find("here " + (where.root / "var/log/tolvane").string()), std::string::npos)
      << help;
}

// One table row: the numeric id, the JSON pointer of the document member it changes, and the words
// describing its kind.
struct id_row {
  std::uint32_t id;
  std::string member;
  std::string kind;
};

// The rows of the host's id table that name a member of the document.
std::vector<id_row> documented_ids(const std::string& text, const std::string& indent) {
  std::vector<id_row> rows;
  // The digits must follow the indent at once and the second column must start with a slash, so
  // headings and ids without a member are passed over. With an indent of two spaces, "  7  /a/b
  // counter" gives 7, "/a/b" and "counter".
  const std::regex row("^" + indent + R"((\d+) +(/\S+) +(\S.*)$)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      rows.push_back({static_cast<std::uint32_t>(std::stoul(m[1])), m[2], m[3]});
    }
  }
  return rows;
}

// A file that can't be opened gives an empty text, which yields no rows, rather than an exception.
std::string read_text(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostHelp, IdTableIsTheOneTheReadmeShows) {
  // The two texts indent the table differently, by two spaces in the help and four in the readme,
  // so each call passes its own indent.
  const std::vector<id_row> help =
      documented_ids(run_program({METRICS_HOST_PROGRAM, "-h"}).out, "  ");
  const std::vector<id_row> readme = documented_ids(read_text(METRICS_README), "    ");
  // This has to be an ASSERT: the loop indexes both vectors by the size of one.
  ASSERT_EQ(help.size(), readme.size());
  for (std::size_t i = 0; i < help.size(); ++i) {
    EXPECT_EQ(help[i].id, readme[i].id);
    EXPECT_EQ(help[i].member, readme[i].member);
    EXPECT_EQ(help[i].kind, readme[i].kind);
  }
}

// Each documented id, changed by the command its kind names, moves the member the table names.
TEST(HostHelp, IdTableMatchesWhatThePluginChanges) {
  const std::vector<id_row> rows =
      documented_ids(run_program({METRICS_HOST_PROGRAM, "-h"}).out, "  ");
  // A fixed count catches a row that documented_ids no longer recognises, which would otherwise
  // just go untested.
  ASSERT_EQ(rows.size(), 20u) << "every id but the cache directory and the unassigned one";
  installation where;
  running_host host(where, {"--allow-access"});
  std::string lines;
  std::vector<std::pair<std::string, json>> expected;
  for (const id_row& row : rows) {
    const std::string id = std::to_string(row.id);
    // The value depends on the id, so two rows with swapped members are noticed. Id 4 gets 104,
    // and a counter then has to read exactly 104, which also requires that it started from zero.
    const std::int64_t value = 100 + row.id;
    // The kind is matched by its beginning, so words after it don't matter. "set of texts" can't
    // be taken for "text", because that word is not at its start.
    if (row.kind.rfind("counter", 0) == 0) {
      lines += "add " + id + " " + std::to_string(value) + "\n";
      expected.emplace_back(row.member, value);
    } else if (row.kind.rfind("gauge", 0) == 0) {
      lines += "set " + id + " " + std::to_string(value) + "\n";
      expected.emplace_back(row.member, value);
    } else if (row.kind.rfind("text", 0) == 0) {
      lines += "setstr " + id + " text " + id + "\n";
      expected.emplace_back(row.member, "text " + id);
    } else if (row.kind.rfind("set of texts", 0) == 0) {
      lines += "addstr " + id + " text " + id + "\n";
      expected.emplace_back(row.member, json::array({"text " + id}));
    } else {
      ADD_FAILURE() << "unknown kind " << row.kind;
    }
  }
  host.report(lines);
  // A refused command would also show up as a wrong member below, but the host's own message tells
  // the reason.
  EXPECT_EQ(host.process().err().find("ignored"), std::string::npos) << host.process().err();
  const json doc = metrics_document(host);
  for (const auto& [member, value] : expected) {
    // at throws when the pointer leads nowhere, so a member missing from the document fails the
    // test instead of comparing as null.
    EXPECT_EQ(doc.at(pointer(member)), value) << member;
  }
}

}  // namespace
}  // namespace e2e
