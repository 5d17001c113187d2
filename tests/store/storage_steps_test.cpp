/*
 * Runs restoring and saving against real directories and files under the fixture's root, and
 * checks the record, the files and the log lines together. The cases go from a first start through
 * directories that cannot be used and files the reader refuses to a full save and restore. Tests
 * that do both steps clear the log in between, so that each step answers for its own messages.
 */
#include "store/storage_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/store/metrics_root.h"
#include "tests/support/unprivileged_user.h"

namespace {

using metrics::testing::as_unprivileged_user;
using metrics::testing::metrics_root;
using metrics::testing::read_file;
using metrics::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using storage_steps = metrics_root;

TEST_F(storage_steps, FirstStartCreatesTheDirectoryStartsFromDefaultsAndSavesOnDestruction) {
  restore_record(dir, file, record);

  EXPECT_TRUE(fs::is_directory(dir));
  // A missing file is a warning, not an error: the directory was just created and the record
  // simply keeps its defaults.
  EXPECT_THAT(log.lines(), ElementsAre("warning|storage(): couldn't open " + file.string() +
                                       ": (2) No such file or directory"));
  EXPECT_TRUE(all_figures_zero());
  EXPECT_LT(data_age(), 5s);

  log.clear();
  save_record(file, record);
  const auto text = read_file(file);
  // Stops the test on a shorter text, since size() - 2 would wrap around for fewer than two
  // characters and substr would throw.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 2), "}\n") << "one line feed after the closing brace";
  EXPECT_TRUE(nlohmann::json::parse(text).is_object());
  EXPECT_THAT(leftovers(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(storage_steps, MetricsDirectoryThatIsARegularFileIsNeitherReplacedNorWritten) {
  fs::create_directories(dir.parent_path());
  write_file(dir, "not a directory\n");

  restore_record(dir, file, record);
  // The existing regular file yields no message about creating the directory; the trouble shows
  // only when a path leading through it is opened.
  EXPECT_THAT(log.lines(), ElementsAre("warning|storage(): couldn't open " + file.string() +
                                       ": (20) Not a directory"));

  log.clear();
  save_record(file, record);
  // The message names the temporary path, because a save opens that one and not the metrics file
  // itself.
  EXPECT_THAT(logged(), ElementsAre("error|~storage(): create|open " + tmp.string() +
                                    ": Not a directory (20)"));
  EXPECT_EQ(read_file(dir), "not a directory\n");
}

TEST_F(storage_steps, MetricsDirectoryThatCannotBeCreatedIsLoggedAndTheFileNotOpened) {
  // A regular file where a parent directory belongs stops even the superuser.
  write_file(root.path() / "var", "");

  restore_record(dir, file, record);
  // Exactly one line: an attempt to open the file after the failed creation would add a warning.
  EXPECT_THAT(log.lines(), ElementsAre("error|storage(): couldn't create " + dir.string() +
                                       ": Not a directory"));
  EXPECT_TRUE(all_figures_zero());

  log.clear();
  save_record(file, record);
  EXPECT_THAT(logged(), ElementsAre("error|~storage(): create|open " + tmp.string() +
                                    ": Not a directory (20)"));
}

TEST_F(storage_steps, RootWithoutWritePermissionGivesPermissionDenied) {
  // Permission bits do not stop the superuser, so the body has to run as an unprivileged user.
  as_unprivileged_user(root.path(), [&] {
    // Read and execute still let the path be looked up; the missing write bit is what stops a new
    // entry.
    fs::permissions(root.path(), fs::perms::owner_read | fs::perms::owner_exec);

    restore_record(dir, file, record);
    EXPECT_THAT(log.lines(), ElementsAre("error|storage(): couldn't create " + dir.string() +
                                         ": Permission denied"));
  });
}

// A metrics file the reader refuses: what it logs, what it restored before failing, and that
// the next save replaces the file.
struct unreadable_case {
  const char* name;
  std::string content;
  std::string logged;  // the reader's text after "load<metrics::safe_data>(): "
  // What the record holds after the refusal: 0 unless the figure was read before the failure.
  std::int64_t upstream_4xx;
  // The least age expected after the refusal; the test allows up to five seconds more.
  std::chrono::seconds age;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes failures show the case's name instead of raw bytes.
void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.name; }

class unreadable_file : public metrics_root,
                        public ::testing::WithParamInterface<unreadable_case> {};

// Expected for documents that parse but are empty in the JSON library's sense: {}, [] and null. A
// number is not empty, so 42 gets past that check and fails at the first lookup. The cases below
// copy this string during initialization, so it has to be defined before them.
const std::string empty_value = "[json.exception.other_error.501] Failed to parse metrics JSON";

// Syntax errors are found before any member is restored, so Comment and TrailingText expect age 0
// although their text says 500. The columns follow from the content: the truncated text has 40
// characters, and its end is reported at column 41.
const unreadable_case unreadable_cases[] = {
    {"Empty", "",
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax "
     "error while parsing value - unexpected end of input; expected '[', '{', or a literal",
     0, 0s},
    {"EmptyObject", "{}\n", empty_value, 0, 0s},
    {"EmptyArray", "[]", empty_value, 0, 0s},
    {"Null", "null\n", empty_value, 0, 0s},
    {"Number", "42", "[json.exception.type_error.306] cannot use value() with number", 0, 0s},
    {"Truncated", R"({"reverse_proxy": {"upstream": {"4xx": 5)",
     "[json.exception.parse_error.101] parse error at line 1, column 41: syntax error while "
     "parsing object - unexpected end of input; expected '}'",
     0, 0s},
    {"Comment", "{\"data_age\": 500} // saved\n",
     "[json.exception.parse_error.101] parse error at line 1, column 19: syntax error while "
     "parsing value - invalid literal; last read: '500} /'; expected end of input",
     0, 0s},
    {"TrailingText", "{\"data_age\": 500}\n{}",
     "[json.exception.parse_error.101] parse error at line 2, column 1: syntax error while "
     "parsing value - unexpected '{'; expected end of input",
     0, 0s},
    // The age and "4xx" come before the boolean and stay restored; the rest keeps its defaults.
    {"WrongTypeHalfway",
     R"({"data_age": 500, "reverse_proxy": {"upstream": {"4xx": 5, "5xx": true},)"
     R"( "downstream": {"conn_started": 3}}})",
     "[json.exception.type_error.302] type must be number, but is boolean", 5, 500s},
};

TEST_P(unreadable_file, IsLoggedKeepsWhatWasRestoredAndIsReplacedByTheNextSave) {
  const auto& c = GetParam();
  fs::create_directories(dir);
  write_file(file, c.content);

  restore_record(dir, file, record);

  EXPECT_THAT(log.lines(), ElementsAre("error|load<metrics::safe_data>(): " + c.logged));
  EXPECT_EQ(record.upstream_4xx.load(), c.upstream_4xx);
  EXPECT_EQ(record.upstream_5xx.load(), 0);
  EXPECT_EQ(record.conn_started.load(), 0);
  // The age goes on growing after the restore, so the value from the file is a lower bound: 500s
  // must read as at least 500 and less than 505.
  EXPECT_GE(data_age(), c.age);
  EXPECT_LT(data_age(), c.age + 5s);

  log.clear();
  save_record(file, record);
  EXPECT_THAT(log.lines(), IsEmpty());
  const auto saved = nlohmann::json::parse(read_file(file));
  // The save writes what survived the refusal, which is 5 for WrongTypeHalfway and 0 for the
  // others.
  EXPECT_EQ(saved["reverse_proxy"]["upstream"]["4xx"], c.upstream_4xx);
}

// The case names become part of the test names, so GoogleTest needs them unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(storage_steps, unreadable_file, ::testing::ValuesIn(unreadable_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(storage_steps, ConfigurationResetCountsAreRestoredAsThirtyTwoBitNumbers) {
  fs::create_directories(dir);
  write_file(file, R"({"general_settings": {"cfg_resets": 4294967297},)"
                   R"( "reverse_proxy": {"cfg_resets": 2147483648},)"
                   R"( "update_plugin": {"cfg_resets": 7}})");

  restore_record(dir, file, record);

  EXPECT_THAT(log.lines(), IsEmpty());
  // Only the low 32 bits count: 4294967297 is 2^32 + 1 and leaves 1, while 2147483648 is 2^31 and
  // reads as the smallest signed value.
  EXPECT_EQ(record.general_cfg_resets.load(), 1);
  EXPECT_EQ(record.proxy_cfg_resets.load(), -2147483648);
  EXPECT_EQ(record.update_cfg_resets.load(), 7);
}

TEST_F(storage_steps, EveryFigureSurvivesASaveAndARestore) {
  std::int64_t value = 1000;
  // The members get 1000 to 1017, all different, so two figures swapped in the file would be
  // noticed.
  for (const auto& field : metrics::testing::kAtomicFields) (record.*field.member) = value++;
  // A steady clock reading means nothing to a later run, so the file carries an age, and restoring
  // has to move the period's start back by it.
  record.period_start -= 120s;
  record.version = "1.2.3.4";
  record.active_features = {"staging", "Zeta"};
  fs::create_directories(dir);
  save_record(file, record);

  // A second record makes sure that the figures compared below can only have come from the file.
  metrics::safe_data restored;
  restore_record(dir, file, restored);

  EXPECT_THAT(log.lines(), IsEmpty());
  for (const auto& field : metrics::testing::kAtomicFields) {
    EXPECT_EQ((restored.*field.member).load(), (record.*field.member).load()) << field.name;
  }
  const auto age = std::chrono::steady_clock::now() - restored.period_start;
  EXPECT_GE(age, 120s);
  // The five seconds above the 120 leave room for the time the save and the restore take.
  EXPECT_LT(age, 125s);
  // Set again at run time by the sibling plugins and the plugin's start.
  EXPECT_EQ(restored.version, "");
  EXPECT_THAT(restored.active_features, IsEmpty());
}

}  // namespace
