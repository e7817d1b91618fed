// Object versions: which values and elements each version of a store sees,
// and what the change logs record.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Arr;
using testing::Dict;
using testing::MakeLoadedObject;

// Reads the container pointer straight from the payload union without checking the kind, so the
// handle must be an array or a dictionary. Tests need the list itself to append, to ask about its
// mode and to drop cached element lists.
ObjectList& ElementsOf(const Object& container) {
  return container.GetValue().container->elements();
}

// A cached array object created in memory at the store's current version.
Array NewArray(Store& store, std::int32_t number) {
  // Edits to an object made here show up in ChangeLog::Changes(); the tests that use number 0 look
  // for theirs under UncachedCount instead.
  return Object::FromIndirectObject(&store,
                                    store.CreateIndirectObject({number, 0}, ObjectKind::kArray))
      .AsArray();
}

TEST(ObjectVersions, AppendedValueIsAnElementFromItsVersionOn) {
  Store store;
  Array a = NewArray(store, 1);
  // The array dates from version 0 and the element from version 3, so under version 2 the array is
  // readable but empty.
  store.SetCurrentVersion(3);
  ElementsOf(a).AppendInteger(7);
  EXPECT_EQ(a.size(), 1u);
  store.SetCurrentVersion(2);
  EXPECT_EQ(a.size(), 0u);
  store.SetCurrentVersion(3);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a.GetInteger(0), 7);
}

TEST(ObjectVersions, ValuesReadFromTheFileLiveUnderVersionZero) {
  Store store;
  store.SetCurrentVersion(5);
  // Loaded while version 5 is current, on purpose: elements stamped with the current version would
  // be missing under versions 0 and 2.
  auto object = MakeLoadedObject(&store, {1, 0}, Arr{{1, 2}});
  Array a = Object::FromIndirectObject(&store, object).AsArray();
  for (std::uint64_t version : {0, 2, 5, 9}) {
    store.SetCurrentVersion(version);
    EXPECT_EQ(a.size(), 2u) << version;
  }
  EXPECT_EQ(a.GetValue().container->elements().GetLast()->FirstVersion(), 0u);
  // Loading is not an edit, so neither the list of changes nor the count kept by owner may grow.
  EXPECT_TRUE(store.GetChangeLog().Changes().empty());
  EXPECT_EQ(store.GetChangeLog().UncachedCount(object.get()), 0u);
}

TEST(ObjectVersions, ListUsedUnderASecondVersionLeavesSingleVersionModeForGood) {
  Store store;
  Array a = NewArray(store, 1);
  ElementsOf(a).AppendInteger(1);
  EXPECT_TRUE(ElementsOf(a).IsSingleVersion());  // created and appended under version 0

  store.SetCurrentVersion(5);
  EXPECT_EQ(a.size(), 1u);  // builds and caches the list of version 5
  store.SetCurrentVersion(3);
  // The mode is checked only after both the read under 5 and this append, so the test does not fix
  // which of the two ends it.
  ElementsOf(a).AppendInteger(2);
  EXPECT_FALSE(ElementsOf(a).IsSingleVersion());
  // The append dropped the list cached for version 5, which now sees it.
  store.SetCurrentVersion(5);
  EXPECT_EQ(a.size(), 2u);
  store.SetCurrentVersion(0);
  EXPECT_EQ(a.size(), 1u);
  // Version 0 sees just the first element again, yet the mode does not come back.
  EXPECT_FALSE(ElementsOf(a).IsSingleVersion());
}

// A list read under a later version and then appended to under an earlier
// one must not keep the later version's list without the new element.
TEST(ObjectVersions, AppendAfterAReadUnderAnotherVersionRebuildsThatVersion) {
  Store store;
  Array a = NewArray(store, 1);
  store.SetCurrentVersion(5);
  EXPECT_EQ(a.size(), 0u);  // a list for version 5 besides the one of version 0
  store.SetCurrentVersion(0);
  // An element of version 0 is visible in every later version, so the empty list built for version
  // 5 would now give 0 instead of 1.
  ElementsOf(a).AppendInteger(1);
  store.SetCurrentVersion(5);
  EXPECT_EQ(a.size(), 1u);
}

TEST(ObjectVersions, SecondValueForAVersionReplacesItAndItsLogRecord) {
  Store store;
  Array a = NewArray(store, 1);
  ObjectImpl* node = ElementsOf(a).AppendInteger(1);
  store.SetCurrentVersion(2);
  mvk::transient_heap& arena = a.indirect_object()->arena();
  // Both records go in under version 2, so the second takes the place of the first: the node ends
  // with values for versions 0 and 2, a count of 2 and not 3.
  for (int v : {10, 20}) {
    // Each pass needs a fresh record, because an installed one may not change, and it comes from
    // the owner's arena so that it lives as long as the owner.
    ObjectValue* record = ObjectValue::New(arena, ObjectKind::kInteger);
    record->integer = v;
    node->InstallValue(record);
  }
  EXPECT_EQ(node->VersionCount(), 2u);
  EXPECT_EQ(a.GetInteger(0), 20);
  // Version 1 has no value of its own and falls back to the newest one before it, the 1 of version
  // 0.
  store.SetCurrentVersion(1);
  EXPECT_EQ(a.GetInteger(0), 1);
  int records_for_version_2 = 0;
  for (const ChangeLog::Change& change : store.GetChangeLog().Changes()) {
    // Records of other versions are passed over, so the append under version 0 does not disturb
    // the count.
    if (change.version == 2) {
      ++records_for_version_2;
      EXPECT_EQ(change.node, node);
      EXPECT_EQ(change.owner.get(), a.indirect_object());
    }
  }
  EXPECT_EQ(records_for_version_2, 1);
}

TEST(ObjectVersions, DeletedMarkerHidesANodeFromItsVersionOn) {
  Store store;
  Array a = NewArray(store, 1);
  ObjectImpl* node = ElementsOf(a).AppendInteger(1);
  ElementsOf(a).AppendInteger(2);
  store.SetCurrentVersion(4);
  // Deletion is an ordinary install of a shared marker value, which is why versions before 4 keep
  // the node and its old value.
  node->InstallValue(NullVersioner::Value());
  // The marker changes which nodes are elements, not just a value, so lists cached for version 4
  // and later have to be rebuilt. Earlier lists stay right, since the node is still visible there.
  ElementsOf(a).DropElementListsFrom(4);
  EXPECT_FALSE(node->IsVisibleInVersion(4));
  EXPECT_TRUE(node->IsVisibleInVersion(3));
  ASSERT_EQ(a.size(), 1u);
  // The remaining element moves up: index 0 gave 1 before the deletion and gives 2 now.
  EXPECT_EQ(a.GetInteger(0), 2);
  store.SetCurrentVersion(3);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_TRUE(NullVersioner::Node()->IsVisibleInVersion(0));
}

TEST(ObjectVersions, IdentityRecordFollowsTheVersion) {
  Store store;
  Object d = Object::FromIndirectObject(&store, MakeLoadedObject(&store, {1, 0}, Dict{{}}));
  ContainerImpl& payload = *d.GetValue().container;
  // The version is an argument here, not the store's current one, which is still 0. Versions 0 and
  // 2 therefore go on seeing the earlier record with position 1001.
  payload.SetIdentity(3, {77, -1});
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(payload).position, 1001u);
  store.SetCurrentVersion(2);
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(payload).position, 1001u);
  store.SetCurrentVersion(3);
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(payload), (IdentityRecord{77, -1}));
  // Version 8 has no record of its own and inherits the one of version 3.
  store.SetCurrentVersion(8);
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(payload), (IdentityRecord{77, -1}));
}

// Two documents edited at once on engine threads that hand the engine to
// each other mid-work: each reads its own versions.
TEST(ObjectVersions, EachStoreReadsItsOwnCurrentVersion) {
  Store first;
  Store second;
  Array a = NewArray(first, 1);
  Array b = NewArray(second, 1);
  first.SetCurrentVersion(3);
  ElementsOf(a).AppendInteger(30);
  second.SetCurrentVersion(1);
  ElementsOf(b).AppendInteger(10);
  second.SetCurrentVersion(2);
  ElementsOf(b).AppendInteger(20);

  // Under these versions each array has one element. A current version shared by the two stores
  // would show at once: a has no element under version 1, and b has two under version 3.
  first.SetCurrentVersion(3);
  second.SetCurrentVersion(1);  // an undo on the second document
  // Even values let worker 0 run and odd values worker 1. Each worker takes 400 turns in strict
  // alternation, so both finish and their calls to size() never overlap.
  std::atomic<int> turn{0};
  std::atomic<bool> failed{false};
  // The array handle is passed by value, while turn and failed are captured by reference; the
  // joins below keep them alive until both workers end.
  auto worker = [&](int me, Array array, std::size_t expected) {
    for (int round = 0; round < 200; ++round) {
      while (turn.load() % 2 != me) std::this_thread::yield();
      if (array.size() != expected) failed = true;  // before the hand-over
      ++turn;
      while (turn.load() % 2 != me) std::this_thread::yield();
      if (array.size() != expected) failed = true;  // after it
      ++turn;
    }
  };
  std::thread t1(worker, 0, a, 1u);
  std::thread t2(worker, 1, b, 1u);
  t1.join();
  t2.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(b.GetInteger(0), 10);
  second.SetCurrentVersion(2);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(a.size(), 1u);
}

TEST(ObjectVersions, UncachedEditsAreLoggedByOwnerUntilMarked) {
  Store store;
  auto object = MakeLoadedObject(&store, {0, 0}, Arr{{}});
  Object handle = Object::FromIndirectObject(&store, object);
  store.SetCurrentVersion(1);
  // The object has number 0, so the record is counted under its owner and stays out of Changes()
  // until MarkModified.
  ElementsOf(handle).AppendInteger(1);
  EXPECT_EQ(store.GetChangeLog().UncachedCount(object.get()), 1u);
  EXPECT_TRUE(store.GetChangeLog().Changes().empty());
  // Moves the record across: the owner's count goes from 1 to 0 and Changes() from 0 to 1. It also
  // marks the object and the store as modified.
  handle.MarkModified();
  EXPECT_EQ(store.GetChangeLog().UncachedCount(object.get()), 0u);
  ASSERT_EQ(store.GetChangeLog().Changes().size(), 1u);
  EXPECT_EQ(store.GetChangeLog().Changes()[0].owner.get(), object.get());
  EXPECT_EQ(object->state(), IndirectObject::kModified);
  EXPECT_TRUE(store.IsModified());
}

TEST(ObjectVersions, OutsideCacheAndNoLogObjectsAreNotLogged) {
  Store store;
  auto outside = MakeLoadedObject(&store, {0, 0}, Arr{{}});
  // Must be set before the append, which otherwise would be versioned and counted as in the
  // previous test.
  outside->set_outside_cache(true);
  store.SetCurrentVersion(4);
  ObjectImpl* node = ElementsOf(Object::FromIndirectObject(&store, outside)).AppendInteger(1);
  EXPECT_EQ(node->FirstVersion(), 0u);  // not versioned
  // The third argument sets this object apart from those of the next test, whose appends are
  // counted.
  auto quiet = MakeSharedIndirectObject(&store, {0, 0}, true);
  quiet->top_level().AppendInteger(1);
  EXPECT_EQ(store.GetChangeLog().UncachedCount(outside.get()), 0u);
  EXPECT_EQ(store.GetChangeLog().UncachedCount(quiet.get()), 0u);
  EXPECT_TRUE(store.GetChangeLog().Changes().empty());
}

TEST(ObjectVersions, LoggedObjectsMayOutliveOrPredeceaseTheirStore) {
  // Declared outside the block so that it is destroyed after the store.
  std::shared_ptr<IndirectObject> survivor;
  {
    Store store;
    store.SetCurrentVersion(1);
    survivor = MakeSharedIndirectObject(&store, {0, 0});
    survivor->top_level().AppendInteger(1);  // owner-keyed record
    auto short_lived = MakeSharedIndirectObject(&store, {0, 0});
    short_lived->top_level().AppendInteger(2);
    EXPECT_EQ(store.GetChangeLog().UncachedCount(short_lived.get()), 1u);
    // The log finds records by the owner's address, so they have to go while the store lives.
    // Neither reset is followed by an assertion: the test is that both orders of destruction run
    // through.
    short_lived.reset();  // forgets its records
  }
  survivor.reset();  // the store is gone: nothing to forget
}

TEST(ObjectVersions, PopIntegerTakesTheLastElement) {
  mvk::transient_heap arena(1024, 256);
  // Without an owner the list serves as a plain operand stack, with no store or version involved.
  ObjectList operands(arena, nullptr);
  operands.AppendInteger(12);
  operands.AppendInteger(0);
  EXPECT_EQ(operands.PopInteger(), 0);
  EXPECT_EQ(operands.PopInteger(), 12);
  // An empty list is refused with the same exception as an element of the wrong kind.
  EXPECT_THROW(operands.PopInteger(), mvk::corrupt_data);
  operands.AppendReal(1.5);
  EXPECT_THROW(operands.PopInteger(), mvk::corrupt_data);
  operands.AppendInteger64(1LL << 40);
  EXPECT_THROW(operands.PopInteger(), mvk::corrupt_data);
  EXPECT_EQ(operands.PopFileOffset(), 1LL << 40);
  operands.AppendInteger(-1);
  EXPECT_THROW(operands.PopFileOffset(), std::overflow_error);
  // A refused pop leaves its element in place. Of 1.5, 1LL << 40 and -1 only the middle one was
  // taken, so two remain.
  EXPECT_EQ(operands.GetElements().size(), 2u);
  // Popped slots are reused without disturbing what is left.
  for (int i = 0; i < 100; ++i) {
    operands.AppendInteger(i);
    EXPECT_EQ(operands.PopInteger(), i);
  }
  // Nodes that piled up instead of being reused would make this 102.
  EXPECT_EQ(operands.NodeCount(), 2u);
}

}  // namespace
}  // namespace morvane::pdf::store
