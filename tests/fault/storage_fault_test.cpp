#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "store/storage_steps.h"
#include "tests/allocation/replaced_allocator.h"
#include "tests/fault/injected_fault.h"
#include "tests/store/metrics_root.h"

namespace {

using metrics::testing::injected_fault;
using metrics::testing::metrics_root;
using metrics::testing::read_file;
using metrics::testing::refused_allocation;
using metrics::testing::refused_allocations;
using metrics::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace fs = std::filesystem;

enum class target { temporary, directory };

// A save whose file operation fails: the line the destroyed store logs, and whether the file
// holds the previous or the new figures afterwards. Either way no temporary file is left.
struct io_fault {
  const char* name;
  const char* op;
  int error;
  target on;
  const char* logged;  // {0}: the path acted on, {1}: the metrics file; null: nothing logged
  bool replaced;
};

void PrintTo(const io_fault& c, std::ostream* os) { *os << c.name; }

const io_fault io_faults[] = {
    {"DiskFull", "write", ENOSPC, target::temporary,
     "error|~storage(): write {0}: No space left on device (28)", false},
    {"CloseFails", "close", EIO, target::temporary,
     "error|~storage(): close {0}: Input/output error (5)", false},
    {"FileSyncFails", "fsync", EIO, target::temporary,
     "error|~storage(): fsync {0}: Input/output error (5)", false},
    {"RenameFails", "rename", EIO, target::temporary,
     "error|~storage(): filesystem error: cannot rename: Input/output error [{0}] [{1}]", false},
    // The rename is done; only its durability is in doubt, and that is a warning.
    {"DirectorySyncFails", "fsync", EIO, target::directory,
     "warning|~storage(): fsync {0}: Input/output error (5)", true},
    {"DirectorySyncUnsupported", "fsync", EINVAL, target::directory, nullptr, true},
};

class storage_fault : public metrics_root, public ::testing::WithParamInterface<io_fault> {};

TEST_P(storage_fault, FailedStepIsLoggedAndNeverLeavesAPartialFile) {
  const auto& c = GetParam();
  fs::create_directories(dir);
  const std::string previous = "{\"previous\": 1}\n";
  write_file(file, previous);
  record.cache_hits = 77;
  const auto acted_on = c.on == target::temporary ? tmp : dir;

  {
    injected_fault fault(c.op, c.error, c.on == target::temporary ? any_tmp : dir);
    save_record(file, record);
  }

  if (c.logged == nullptr) {
    EXPECT_THAT(logged(), IsEmpty());
  } else {
    EXPECT_THAT(logged(),
                ElementsAre(fmt::format(fmt::runtime(c.logged), acted_on.string(), file.string())));
  }
  if (c.replaced) {
    EXPECT_EQ(nlohmann::json::parse(read_file(file))["reverse_proxy"]["cache"]["hits"], 77);
  } else {
    EXPECT_EQ(read_file(file), previous);
  }
  EXPECT_THAT(leftovers(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(storage, storage_fault, ::testing::ValuesIn(io_faults),
                         [](const auto& info) { return std::string(info.param.name); });

using storage_memory = metrics_root;

// No memory for the save and none for the line that reports it: the line is dropped, and the
// save at a store's destruction still returns instead of ending the host.
TEST_F(storage_memory, LineOfAFailedSaveThatCannotBeFormattedIsDropped) {
  fs::create_directories(dir);
  const std::string previous = "{\"previous\": 1}\n";
  write_file(file, previous);
  record.version = "a version text too long for any short-string buffer";

  EXPECT_EXIT(
      {
        {
          refused_allocations refused;
          save_record(file, record);
        }
        std::fprintf(stderr, "save returned\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "save returned");
  EXPECT_EQ(read_file(file), previous);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// Catches a save that runs short of memory while rendering, writes what it has and reports
// success: every allocation of the save is refused in turn, until a save needs fewer.
TEST_F(storage_memory, EachRefusedAllocationLeavesThePreviousFileOrAWholeDocument) {
  fs::create_directories(dir);
  const std::string previous = "{\"previous\": 1}\n";
  // Long enough that the text outgrows every buffer on its way to the file.
  record.version = std::string(3000, 'v');
  record.cache_hits = 77;

  std::size_t refused_saves = 0;
  for (std::size_t k = 0;; ++k) {
    ASSERT_LT(k, 100000u) << "the save never completed";
    SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
    write_file(file, previous);
    log.clear();
    bool refused;
    {
      refused_allocation refusal(k);
      save_record(file, record);
      refused = refusal.happened();
    }
    const auto text = read_file(file);
    if (text == previous) {
      EXPECT_TRUE(refused);
      EXPECT_THAT(logged(), ElementsAre(StartsWith("error|~storage(): ")));
    } else {
      ASSERT_TRUE(nlohmann::json::accept(text)) << "a cut file of " << text.size() << " bytes";
      const auto saved = nlohmann::json::parse(text);
      EXPECT_EQ(saved["version"], record.version);
      EXPECT_EQ(saved["reverse_proxy"]["cache"]["hits"], 77);
      EXPECT_EQ(text.back(), '\n');
    }
    EXPECT_THAT(leftovers(), IsEmpty());
    if (!refused) break;
    ++refused_saves;
  }
  EXPECT_GT(refused_saves, 0u);
}

}  // namespace
