#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "store/metrics_file.h"
#include "store/storage_steps.h"
#include "tests/store/metrics_root.h"

namespace {

using metrics::testing::metrics_root;
using metrics::testing::read_file;
using metrics::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

struct stream_case {
  const char* name;
  std::ios::iostate state;
  int error;
  const char* expected;  // null: no exception
};

void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

class check_stream_test : public ::testing::TestWithParam<stream_case> {};

TEST_P(check_stream_test, ThrowsOnlyForAFailedStreamNamingStepPathAndError) {
  const auto& c = GetParam();
  std::ostringstream os;
  os.setstate(c.state);
  errno = c.error;
  // Quotes and blanks in a path are printed as they are.
  const fs::path path = "/opt/x \"y\"/var/metrics/metrics.json.tmp";
  if (c.expected == nullptr) {
    EXPECT_NO_THROW(check_stream(os, path, "create|open"));
    return;
  }
  try {
    check_stream(os, path, "create|open");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    metrics_file, check_stream_test,
    ::testing::Values(
        stream_case{"Good", std::ios::goodbit, EACCES, nullptr},
        stream_case{"EndOfFileOnly", std::ios::eofbit, EACCES, nullptr},
        stream_case{"FailedWithErrno", std::ios::failbit, EACCES,
                    "create|open /opt/x \"y\"/var/metrics/metrics.json.tmp: Permission denied "
                    "(13)"},
        stream_case{"BadWithErrno", std::ios::badbit, ENOSPC,
                    "create|open /opt/x \"y\"/var/metrics/metrics.json.tmp: No space left on "
                    "device (28)"},
        stream_case{"FailedWithoutErrno", std::ios::failbit, 0,
                    "create|open /opt/x \"y\"/var/metrics/metrics.json.tmp failed"}),
    [](const auto& info) { return std::string(info.param.name); });

using metrics_file = metrics_root;

TEST_F(metrics_file, LeftoverTemporaryFileIsEmptiedAndReused) {
  fs::create_directories(dir);
  write_file(tmp, std::string(64 * 1024, 'x'));
  struct stat leftover {};
  ASSERT_EQ(::stat(tmp.c_str(), &leftover), 0);

  save_file(file, record);

  struct stat saved {};
  ASSERT_EQ(::stat(file.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_ino, leftover.st_ino);
  EXPECT_TRUE(nlohmann::json::parse(read_file(file)).is_object()) << "nothing of the old bytes";
  EXPECT_FALSE(fs::exists(tmp));
}

// Catches a save that a sibling's text can make fail: every figure since the last save would be
// lost with it. The bytes that are not UTF-8 are written as U+FFFD.
TEST_F(metrics_file, TextsThatAreNotUtf8AreSavedWithTheFigures) {
  fs::create_directories(dir);
  record.conn_started = 42;
  record.version = "1.0\xff";
  record.active_features = {"caf\xc3"};

  save_record(file, record);

  EXPECT_THAT(log.lines(), IsEmpty());
  const auto saved = nlohmann::json::parse(read_file(file));
  EXPECT_EQ(42, saved["reverse_proxy"]["downstream"]["conn_started"]);
  EXPECT_EQ("1.0\xef\xbf\xbd", saved["version"]);
  EXPECT_EQ(nlohmann::json::array({"caf\xef\xbf\xbd"}), saved["active_features"]);
}

// A save that fails: the previous file stays byte for byte, the temporary file goes, and the
// destroyed store's log line names what failed.
struct failed_save_case {
  const char* name;
  void (*spoil)(metrics::safe_data& record, const fs::path& file);
  std::string (*logged)(const fs::path& file, const fs::path& tmp);
};

void PrintTo(const failed_save_case& c, std::ostream* os) { *os << c.name; }

class failed_save : public metrics_root, public ::testing::WithParamInterface<failed_save_case> {};

const failed_save_case failed_save_cases[] = {
    {"RenameOntoADirectory",
     [](metrics::safe_data&, const fs::path& file) {
       fs::remove(file);
       fs::create_directories(file);
       write_file(file / "previous", "previous content\n");
     },
     [](const fs::path& file, const fs::path& tmp) {
       return "filesystem error: cannot rename: Is a directory [" + tmp.string() + "] [" +
              file.string() + "]";
     }},
};

TEST_P(failed_save, KeepsThePreviousFileRemovesTheTemporaryAndLogsTheFailure) {
  const auto& c = GetParam();
  fs::create_directories(dir);
  const std::string previous = "{\"previous\": \"\xc3\xa9\"}\r\n";
  write_file(file, previous);
  c.spoil(record, file);
  const auto before = fs::is_directory(file) ? read_file(file / "previous") : read_file(file);

  save_record(file, record);

  EXPECT_THAT(log.lines(), ElementsAre("error|~storage(): " + c.logged(file, tmp)));
  EXPECT_EQ(fs::is_directory(file) ? read_file(file / "previous") : read_file(file), before);
  EXPECT_FALSE(fs::exists(tmp));
}

INSTANTIATE_TEST_SUITE_P(metrics_file, failed_save, ::testing::ValuesIn(failed_save_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
