#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "store/metrics_file.h"
#include "store/storage_steps.h"
#include "tests/store/metrics_root.h"
#include "tests/store/numbered_record.h"
#include "tests/support/unprivileged_user.h"

namespace {

using metrics::testing::as_unprivileged_user;
using metrics::testing::fill_numbered;
using metrics::testing::metrics_root;
using metrics::testing::numbered_file_number;
using metrics::testing::read_file;
using metrics::testing::write_file;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

using metrics_file = metrics_root;

// What a save finds in the metrics directory beside metrics.json, and whether it is still there
// afterwards: only the temporary files that saves killed in the middle left go.
struct found_entry {
  const char* name;
  void (*make)(const fs::path& at);
  bool stays;
};

void make_file(const fs::path& at) { write_file(at, std::string(4096, 'x')); }

void make_write_only_file(const fs::path& at) {
  make_file(at);
  fs::permissions(at, fs::perms::owner_write);
}

const found_entry found_entries[] = {
    {"metrics.json.0123456789ab.tmp", make_file, false},
    // Left by a save under a umask that took away its owner's read permission.
    {"metrics.json.ffffffffffff.tmp", make_write_only_file, false},
    {"metrics.json.tmp", make_file, true},
    {"metrics.json.0123.tmp", make_file, true},
    {"metrics.json.0123456789AB.tmp", make_file, true},
    {"metrics.json.0123456789ab.tmp.x", make_file, true},
    {"other.json.0123456789ab.tmp", make_file, true},
    {"metrics.json.aaaaaaaaaaaa.tmp", [](const fs::path& at) { fs::create_directory(at); }, true},
    {"metrics.json.bbbbbbbbbbbb.tmp",
     [](const fs::path& at) { fs::create_symlink(at.parent_path() / "elsewhere", at); }, true},
};

TEST_F(metrics_file, SaveRemovesTheTemporaryFilesOfKilledSavesAndNothingElse) {
  fs::create_directories(dir);
  make_file(dir / "elsewhere");
  for (const auto& entry : found_entries) entry.make(dir / entry.name);
  // A save that is still writing holds its file locked.
  const auto live = dir / "metrics.json.cccccccccccc.tmp";
  make_file(live);
  const int live_fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live_fd, LOCK_EX), 0);

  as_unprivileged_user(root.path(), [&] {
    save_record(file, record);
    EXPECT_THAT(log.lines(), IsEmpty());
  });

  ::close(live_fd);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(read_file(dir / "elsewhere"), std::string(4096, 'x'));
  for (const auto& entry : found_entries) {
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / entry.name)), entry.stays) << entry.name;
  }
  EXPECT_TRUE(nlohmann::json::parse(read_file(file)).is_object());
}

// A save whose temporary file its owner cannot read: the descriptor that wrote it syncs it.
TEST_F(metrics_file, SavesUnderAUmaskThatLeavesTheOwnerNoReadPermission) {
  fs::create_directories(dir);
  record.cache_hits = 5;

  as_unprivileged_user(root.path(), [&] {
    const mode_t previous = ::umask(0477);
    save_record(file, record);
    ::umask(previous);
    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_THAT(leftovers(), IsEmpty());
  });

  EXPECT_EQ(nlohmann::json::parse(read_file(file))["reverse_proxy"]["cache"]["hits"], 5);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_write);
}

// The new file is in place when the directory is synced; failing that is a warning only.
TEST_F(metrics_file, DirectoryThatCannotBeSyncedAfterTheRenameIsAWarning) {
  fs::create_directories(dir);
  write_file(file, "{\"previous\": 1}\n");
  record.cache_hits = 6;
  fs::permissions(dir, fs::perms::owner_write | fs::perms::owner_exec);

  as_unprivileged_user(root.path(), [&] {
    save_record(file, record);
    EXPECT_THAT(log.lines(), ElementsAre("warning|~storage(): fsync|open " + dir.string() +
                                         ": Permission denied (13)"));
  });

  EXPECT_EQ(nlohmann::json::parse(read_file(file))["reverse_proxy"]["cache"]["hits"], 6);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// Two stores of one process saving at once, while a reader samples the file: every read finds one
// complete save, and the save completed last decides.
TEST_F(metrics_file, SavesOfTwoStoresAtOnceNeverTearTheFile) {
  constexpr std::int64_t kSaves = 200;
  fs::create_directories(dir);
  fill_numbered(record, 0);
  save_file(file, record);
  std::atomic<int> running = 2;
  std::atomic<int> failed = 0;
  const auto saver = [&](std::int64_t first) {
    metrics::safe_data own;
    for (std::int64_t n = first; n < first + kSaves; ++n) {
      fill_numbered(own, n);
      try {
        save_file(file, own);
      } catch (const std::exception&) {
        ++failed;
      }
    }
    --running;
  };
  std::thread one(saver, 1000000);
  std::thread two(saver, 2000000);
  int reads = 0;
  int torn = 0;
  std::string first_torn;
  while (running > 0) {
    ++reads;
    const auto text = read_file(file);
    if (numbered_file_number(text) < 0 && torn++ == 0) first_torn = text;
  }
  one.join();
  two.join();

  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first:\n" << first_torn;
  EXPECT_THAT(numbered_file_number(read_file(file)),
              AnyOf(1000000 + kSaves - 1, 2000000 + kSaves - 1));
  EXPECT_THAT(leftovers(), IsEmpty());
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

  EXPECT_THAT(logged(), ElementsAre("error|~storage(): " + c.logged(file, tmp)));
  EXPECT_EQ(fs::is_directory(file) ? read_file(file / "previous") : read_file(file), before);
  EXPECT_THAT(leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(metrics_file, failed_save, ::testing::ValuesIn(failed_save_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
