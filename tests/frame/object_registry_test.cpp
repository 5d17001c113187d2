/*
 * Tests a process-wide table that maps names to shared objects: acquiring creates the object or
 * raises its count, and the release that brings the count to zero erases the entry and deletes the
 * object. Callers get a plain pointer, valid until their matching release.
 */
#include "frame/object_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using metrics::acquire_object;
using metrics::objects;
using metrics::release_object;

// The registry is the process's: every test uses names of its own and leaves none behind.

TEST(ObjectRegistry, OneCountedObjectPerName) {
  auto* first = acquire_object("registry-shared");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, acquire_object("registry-shared"));
  EXPECT_EQ(2u, objects().at("registry-shared").refcount);
  // The registry's shared_ptr is the sole owner, and refcount tracks the acquirers; a further
  // owner would keep the object alive after its entry is erased.
  EXPECT_EQ(1, objects().at("registry-shared").object.use_count());

  release_object("registry-shared");
  ASSERT_EQ(1u, objects().count("registry-shared"));
  EXPECT_EQ(first, objects().at("registry-shared").object.get());
  release_object("registry-shared");
  EXPECT_EQ(0u, objects().count("registry-shared"));
}

TEST(ObjectRegistry, ReleasingDeletesTheObject) {
  acquire_object("registry-deleted");
  // A weak_ptr observes without owning, so expired() proves the deletion.
  std::weak_ptr<metrics::plugin_object> watch = objects().at("registry-deleted").object;
  release_object("registry-deleted");
  EXPECT_TRUE(watch.expired());
}

TEST(ObjectRegistry, NamesAreExactBytes) {
  auto* lower = acquire_object("registry-case");
  auto* upper = acquire_object("Registry-case");
  EXPECT_NE(lower, upper);
  release_object("registry-case");
  release_object("Registry-case");
  EXPECT_EQ(0u, objects().count("Registry-case"));
}

TEST(ObjectRegistry, UnknownNamesAreIgnored) {
  const auto before = objects().size();
  release_object("registry-never-made");
  EXPECT_EQ(before, objects().size());
}

// The host sees one address for the object, whatever interface of the chain it uses.
TEST(ObjectRegistry, TheObjectAnswersTheAcceptedIdsWithItsOwnAddress) {
  auto* object = acquire_object("registry-address");
  void* address = static_cast<IVqBaseInterface*>(object);
  EXPECT_EQ(address, static_cast<IStatsModule*>(object));
  // The loop hands over addresses of copies in the initializer list, so ids have to be compared by
  // value.
  for (const auto& iid : {PLUGIN_IID_A, PLUGIN_IID_B, PLUGIN_IID_C}) {
    EXPECT_EQ(address, object->QueryInterface(&iid));
  }
  release_object("registry-address");
}

}  // namespace
