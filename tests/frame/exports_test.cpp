/*
 * Replaces the program's non-throwing operator new so that object creation can be made to run out
 * of memory, then checks that the failed call leaves no registry entry and that the same name
 * works afterwards.
 */
#include "frame/exports.h"

#include <gtest/gtest.h>

#include <new>

#include "frame/host/status.h"
#include "frame/object_registry.h"

namespace {

bool refuse_nothrow_new = false;

}  // namespace

// The non-throwing allocation of this program, able to report no memory on demand.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refuse_nothrow_new) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

TEST(Exports, NoMemoryForTheObjectIsAFailureWithNullOut) {
  // Starts as a non-null address, so a null afterwards proves that the failing call wrote it.
  void* out = &refuse_nothrow_new;
  refuse_nothrow_new = true;
  const auto status = VqCreateObject("exports-no-memory", &PLUGIN_IID_A, &out);
  // Cleared before the checks, so that only the one call is refused memory.
  refuse_nothrow_new = false;
  EXPECT_EQ(STATUS_FAILED, status);
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0u, metrics::objects().count("exports-no-memory"));

  ASSERT_EQ(STATUS_OK, VqCreateObject("exports-no-memory", &PLUGIN_IID_A, &out));
  EXPECT_NE(nullptr, out);
  VqDestroyObject("exports-no-memory");
  EXPECT_EQ(0u, metrics::objects().count("exports-no-memory"));
}

}  // namespace
