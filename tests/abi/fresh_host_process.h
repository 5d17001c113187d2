#pragma once

#include <filesystem>

// The plugin finds its installation root from the host executable's path and keeps logging and
// its registry per process. So each contract test runs in a process of its own: a copy of this
// program at <root>/bin/, started in <root> with only the current test selected, where <root> is
// a fresh temporary directory, removed afterwards.
namespace contract {

// In the copy: true, and the test goes on. In the original: runs the current test in a copy,
// reports its failures as this test's, and returns false.
bool in_fresh_host_process();

// The root that the copy runs in (its working directory); only meaningful in the copy.
std::filesystem::path host_root();

}  // namespace contract
