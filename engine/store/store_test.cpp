/*
 * Checks how a Store turns an object reference into an object: by calling its loader, by reusing a
 * cached entry, or by creating the object on request. A typical test builds its own Store, gives
 * it a loader over a few fixed objects, looks references up, and then inspects the returned handle
 * together with the cache, the load counter or the change log. The purge tests also use the
 * process-wide resource pool and mvk::reclaim_memory, so their results depend on which handles are
 * still alive when the purge runs.
 */
#include "engine/store/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/resource_pool.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Dict;
using testing::FixedObjects;
using testing::MakeLoadedObject;
using testing::Ref;

TEST(StoreResolution, GenerationMismatchResolvesToNull) {
  Store store;
  FixedObjects file{{{{5, 0}, 42}}};
  store.SetObjectLoader(file.Loader());
  Object wrong = store.GetObject({5, 1});
  EXPECT_TRUE(wrong.IsNull());
  // A null result is not a blank handle: it has the node that NullVersioner::Node() returns and
  // still names the store that was asked.
  EXPECT_EQ(wrong.node(), NullVersioner::Node());
  EXPECT_EQ(wrong.store(), &store);
  EXPECT_EQ(store.GetObject({5, 0}).GetInteger(), 42);
  EXPECT_EQ(store.GetObject({5, 0}).GetInteger(), 42);
  EXPECT_EQ(*file.loads, 1);  // loaded once, then cached
}

TEST(StoreResolution, AbsentNumbersAreNullAndNegativeOnesOverflow) {
  Store store;
  // Without a loader an unknown number simply reads as null, while a negative one is refused with
  // an exception.
  EXPECT_TRUE(store.GetObject({9, 0}).IsNull());
  EXPECT_THROW(store.GetObject({-1, 0}), std::overflow_error);
}

TEST(StoreResolution, LoadFailurePropagatesAndCachesNothing) {
  Store store;
  int attempts = 0;
  store.SetObjectLoader([&](Store& s, ObjectReference r) -> std::shared_ptr<IndirectObject> {
    if (++attempts == 1) throw mvk::corrupt_data();
    return MakeLoadedObject(&s, r, 1);
  });
  EXPECT_THROW(store.GetObject({3, 0}), mvk::corrupt_data);
  // Had the failure left an entry behind, the next lookup could be answered from it and would not
  // reach the loader a second time.
  EXPECT_EQ(store.GetObjectCache().size(), 0u);
  EXPECT_EQ(store.GetObject({3, 0}).GetInteger(), 1);
  EXPECT_EQ(attempts, 2);
}

TEST(StoreResolution, ReferencesChainThroughDictionaries) {
  Store store;
  FixedObjects file{{{{1, 0}, Dict{{"Pages", Ref{2}}}}, {{2, 0}, Dict{{"Count", 3}}}}};
  store.SetObjectLoader(file.Loader());
  Dictionary root = store.GetObject({1, 0}).AsDictionary();
  EXPECT_EQ(root.GetDictionary("Pages").GetRequiredInteger("Count"), 3);
  // The value fetched by key still yields the reference that led to it, here {2, 0}.
  EXPECT_EQ(GetObjectReference(root.Get("Pages")), (ObjectReference{2, 0}));
}

TEST(StoreResolution, RunawayRecursiveLoadEndsInTheStackGuard) {
  // The recursion uses up this thread's stack, not the test runner's. The exception has to be
  // caught inside the lambda, since one that escapes a std::thread ends the process.
  std::thread([] {
    Store store;
    // Loading object n resolves object n + 1 while it loads.
    store.SetObjectLoader([](Store& s, ObjectReference r) {
      s.GetObject({r.number + 1, 0});
      return MakeLoadedObject(&s, r, 1);
    });
    // No number ends the chain 1, 2, 3 and so on, so the loader's return is not reached and only
    // the guard's exception stops the descent.
    EXPECT_THROW(store.GetObject({1, 0}), mvk::stack_too_deep_exception);
  }).join();
}

TEST(StoreCache, ConcurrentResolutionsShareOneObject) {
  Store store;
  std::atomic<int> loads{0};
  std::atomic<int> arrived{0};
  store.SetObjectLoader([&](Store& s, ObjectReference r) {
    ++loads;
    ++arrived;
    // Both threads are loading before either inserts.
    for (int i = 0; i < 1000 && arrived.load() < 2; ++i) std::this_thread::yield();
    return MakeLoadedObject(&s, r, 7);
  });
  // Each handle is written by one thread and read only after both joins, so neither needs a lock.
  Object a;
  Object b;
  std::thread t1([&] { a = store.GetObject({4, 0}); });
  std::thread t2([&] { b = store.GetObject({4, 0}); });
  t1.join();
  t2.join();
  EXPECT_EQ(a.indirect_object(), b.indirect_object());
  EXPECT_EQ(a.GetInteger(), 7);
  // One load or two are both acceptable, depending on how the threads overlap; what matters is
  // that both handles share one object and the cache has one entry.
  EXPECT_GE(loads.load(), 1);
  EXPECT_EQ(store.GetObjectCache().size(), 1u);
}

TEST(StoreCache, ObjectHeldByAHandleSurvivesAPurge) {
  Store store;
  FixedObjects file{{{{5, 0}, Dict{{"A", 1}}}, {{6, 0}, 2}}};
  store.SetObjectLoader(file.Loader());
  // The pool may already carry other charges, so the cost of object 6 is measured as a difference
  // from this baseline.
  const std::uint64_t charged = mvk::default_resource_pool().total().load();
  store.GetObject({6, 0});
  EXPECT_EQ(mvk::default_resource_pool().total().load() - charged,
            store_cache_traits::size_of(store.GetObjectCache().Find(6, false)));
  {
    // Object 5 stays in use through these handles until the block ends, whereas the handle to
    // object 6 was dropped at once, so the first purge takes only object 6.
    Dictionary held = store.GetObject({5, 0}).AsDictionary();
    Object inner = held.Get("A");
    mvk::reclaim_memory(0);  // purges every entry nothing else holds
    EXPECT_NE(store.GetObjectCache().Find(5, false), nullptr);
    EXPECT_EQ(store.GetObjectCache().Find(6, false), nullptr);
    EXPECT_EQ(inner.GetInteger(), 1);
  }
  mvk::reclaim_memory(0);
  EXPECT_EQ(store.GetObjectCache().size(), 0u);
  EXPECT_EQ(store.GetObject({5, 0}).AsDictionary().GetRequiredInteger("A"), 1);
  // Object 6 was loaded once and object 5 twice, which makes 3.
  EXPECT_EQ(*file.loads, 3);  // loaded again after the purge
}

TEST(StoreCache, AbsentNumbersAreNotCached) {
  Store store;
  EXPECT_TRUE(store.GetObject({9, 0}).IsNull());
  EXPECT_EQ(store.GetObjectCache().size(), 0u);
}

TEST(StoreCache, TouchingLookupsRenewTheStamp) {
  Store store;
  FixedObjects file{{{{5, 0}, 1}}};
  store.SetObjectLoader(file.Loader());
  store.GetObject({5, 0});
  const std::uint64_t first = store.GetObjectCache().AccessStamp(5);
  // The second argument decides whether the lookup counts as a use: with false the stamp stays
  // equal, with true it must grow.
  store.GetIndirectObject({5, 0}, false);
  EXPECT_EQ(store.GetObjectCache().AccessStamp(5), first);
  store.GetIndirectObject({5, 0}, true);
  EXPECT_GT(store.GetObjectCache().AccessStamp(5), first);
}

TEST(StoreCache, CachedPointerIsOnlyForTheVeryObject) {
  Store store;
  auto cached = store.CreateIndirectObject({3, 0}, ObjectKind::kInteger);
  EXPECT_EQ(store.GetCachedIndirectObject(cached.get()).get(), cached.get());
  // The twin has the same store and reference as the cached object, yet it is not found, because
  // the match is on the object itself.
  auto twin = MakeLoadedObject(&store, {3, 0}, 1);
  EXPECT_EQ(store.GetCachedIndirectObject(twin.get()), nullptr);
  // The flag alone hides the object, although the same pointer was found a moment ago.
  cached->set_outside_cache(true);
  EXPECT_EQ(store.GetCachedIndirectObject(cached.get()), nullptr);
}

TEST(StoreCreation, EmptyValuesOfEachKind) {
  Store store;
  struct Case {
    // The kind asked for and the kind the new object then reads as; they differ only for
    // kReference, which becomes null.
    ObjectKind kind;
    ObjectKind stored;
  };
  const Case cases[] = {
      {ObjectKind::kNull, ObjectKind::kNull},
      {ObjectKind::kBoolean, ObjectKind::kBoolean},
      {ObjectKind::kInteger, ObjectKind::kInteger},
      {ObjectKind::kReal, ObjectKind::kReal},
      {ObjectKind::kName, ObjectKind::kName},
      {ObjectKind::kString, ObjectKind::kString},
      {ObjectKind::kArray, ObjectKind::kArray},
      {ObjectKind::kDictionary, ObjectKind::kDictionary},
      {ObjectKind::kInteger64, ObjectKind::kInteger64},
      {ObjectKind::kReference, ObjectKind::kNull},
  };
  // Numbers follow the order of the table, so 4 is the real, 5 the name, 7 the array and 8 the
  // dictionary. The lookups after the loop rely on this, and reordering the rows would break them.
  std::int32_t number = 1;
  for (const Case& c : cases) {
    auto object = store.CreateIndirectObject({number, 0}, c.kind);
    Object value = store.GetObject({number, 0});
    EXPECT_EQ(value.GetKind(), c.stored) << static_cast<int>(c.kind);
    EXPECT_EQ(value.indirect_object(), object.get());
    EXPECT_EQ(object->state(), IndirectObject::kCreated);
    ++number;
  }
  EXPECT_TRUE(store.IsModified());
  EXPECT_EQ(store.GetObject({4, 0}).GetNumber(), 0.0);
  EXPECT_EQ(store.GetObject({5, 0}).GetBytes(), "");
  EXPECT_EQ(store.GetObject({7, 0}).AsArray().size(), 0u);
  EXPECT_EQ(store.GetObject({8, 0}).AsDictionary().size(), 0u);
  // New containers are identified by the store's serial.
  const IdentityRecord first =
      ObjectImpl::CurrentVersionSlot(*store.GetObject({7, 0}).GetValue().container);
  const IdentityRecord second =
      ObjectImpl::CurrentVersionSlot(*store.GetObject({8, 0}).GetValue().container);
  EXPECT_EQ(first.tag, -1);
  // The array and the dictionary are created one right after the other, so their positions differ
  // by exactly 1; the check relies on no other container being made in between.
  EXPECT_EQ(second.position, first.position + 1);
}

TEST(StoreCreation, ExistingObjectIsReturnedUnchanged) {
  Store store;
  FixedObjects file{{{{5, 0}, 42}}};
  store.SetObjectLoader(file.Loader());
  auto loaded = store.GetIndirectObject({5, 0}, true);
  // Number 5 already holds the integer 42, so the requested dictionary kind is ignored, and the
  // store does not count as modified.
  auto again = store.CreateIndirectObject({5, 0}, ObjectKind::kDictionary);
  EXPECT_EQ(again.get(), loaded.get());
  EXPECT_EQ(again->state(), IndirectObject::kAsRead);
  EXPECT_FALSE(store.IsModified());
  // A number resolved while absent can be created afterwards.
  Object before = store.GetObject({6, 0});
  EXPECT_TRUE(before.IsNull());
  store.CreateIndirectObject({6, 0}, ObjectKind::kInteger);
  EXPECT_EQ(store.GetObject({6, 0}).GetKind(), ObjectKind::kInteger);
}

TEST(StoreCreation, CreatedObjectsAreLoggedByVersion) {
  Store store;
  // The version is set before the object is created, because the log entry carries the version
  // current at creation.
  store.SetCurrentVersion(2);
  auto object = store.CreateIndirectObject({1, 0}, ObjectKind::kInteger);
  auto changes = store.GetChangeLog().Changes();
  // This must be an ASSERT: the lines below index changes[0], which an empty log would not have.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].version, 2u);
  EXPECT_EQ(changes[0].owner.get(), object.get());
  // The log holds the object: a purge cannot take it.
  object.reset();
  mvk::reclaim_memory(0);
  EXPECT_NE(store.GetObjectCache().Find(1, false), nullptr);
}

}  // namespace
}  // namespace morvane::pdf::store
