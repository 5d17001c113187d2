// The module runs inside the host's service process and parses network input: it must be built
// with the distribution's hardening.

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "elf_symbols.h"

namespace {

using namespace contract;
using ::testing::Contains;

// Without immediate binding the relocations that RELRO should protect are still written lazily.
TEST(ModuleHardening, FullRelroWithImmediateBinding) {
  EXPECT_TRUE(has_segment(METRICS_MODULE_PATH, PT_GNU_RELRO));
  const bool bind_now = (dynamic_entry(METRICS_MODULE_PATH, DT_FLAGS).value_or(0) & DF_BIND_NOW) ||
                        (dynamic_entry(METRICS_MODULE_PATH, DT_FLAGS_1).value_or(0) & DF_1_NOW);
  EXPECT_TRUE(bind_now);
}

TEST(ModuleHardening, StackProtectorInUse) {
  EXPECT_THAT(imported_dynamic_symbols(METRICS_MODULE_PATH), Contains("__stack_chk_fail"));
}

// This test is built with the same flags as the module: where it is fortified, so is the module,
// and the module's bounded copies and formatting then go through the checked C library calls.
TEST(ModuleHardening, FortifiedCallsWhereTheBuildFortifies) {
#ifndef _FORTIFY_SOURCE
  GTEST_SKIP() << "this build does not fortify (unoptimised or sanitized)";
#else
  const auto imported = imported_dynamic_symbols(METRICS_MODULE_PATH);
  EXPECT_TRUE(std::any_of(imported.begin(), imported.end(), [](const std::string& name) {
    return name != "__stack_chk_fail" && name.size() > 4 && name.ends_with("_chk");
  }));
#endif
}

}  // namespace
