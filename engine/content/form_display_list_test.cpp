// Form display lists and their cache: one list per form version, shared by
// threads that miss at once, never purged while drawn, valid after the
// document's caches go.
#include "engine/content/form_display_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "engine/content/testing/gstate_probe.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/resource_pool.h"
#include "engine/store/container_impl.h"
#include "tests/support/guarded_thread.h"

namespace morvane::pdf::document {
namespace {

using content::testing::TestDocument;
using store::testing::StreamObject;

const std::map<std::int32_t, std::string> kForms = {
    {1, "<< /Type /Catalog >>"},
    {4, StreamObject("/Subtype /Form /BBox [0 0 10 10]", "1 w 2 w")},
    {5, StreamObject("/Subtype /Form /BBox [0 0 10 10] /Resources 7", "1 w")},
};

std::string Played(FormDisplayList& list) {
  content::testing::RecordingConsumer consumer;
  list.content().Play(consumer);
  return consumer.Text();
}

TEST(FormDisplayListCache, SameListUntilTheFormIsEdited) {
  TestDocument document(kForms);
  mvk::transient_heap_scope scope;
  FormDisplayListCache& cache = GetFormDisplayListCache(document.caches());
  EXPECT_EQ(&cache, &GetFormDisplayListCache(document.caches()));
  const store::Dictionary form = document.Dict(4);
  const std::shared_ptr<FormDisplayList> first = GetFormDisplayList(cache, form);
  EXPECT_EQ(first, GetFormDisplayList(cache, form));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(Played(*first), "w 1; w 2; ");
  EXPECT_FALSE(first->content_record().GetInheritedResources());

  // New data make a new version of the form: a new list; the old one
  // stays in the cache (until purged) and with whoever holds it.
  document.store().SetCurrentVersion(1);
  form.SetStreamData("3 w", 3);
  const std::shared_ptr<FormDisplayList> edited = GetFormDisplayList(cache, form);
  EXPECT_NE(first, edited);
  EXPECT_EQ(edited, GetFormDisplayList(cache, form));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(Played(*edited), "w 3; ");
  EXPECT_EQ(Played(*first), "w 1; w 2; ");
}

TEST(FormDisplayListCache, FailingBuildCachesNothing) {
  TestDocument document(kForms);
  FormDisplayListCache& cache = GetFormDisplayListCache(document.caches());
  EXPECT_THROW(GetFormDisplayList(cache, document.Dict(5)), mvk::corrupt_data);
  EXPECT_EQ(cache.size(), 0u);
}

// Threads that miss on one form at once may each build it; the first list
// inserted stays and every caller gets that one or its own valid list.
TEST(FormDisplayListCache, ThreadsRacingOnOneForm) {
  TestDocument document(kForms);
  FormDisplayListCache& cache = GetFormDisplayListCache(document.caches());
  constexpr int kRounds = 40;
  std::shared_ptr<FormDisplayList> got[2][kRounds];
  std::atomic<int> ready{0};
  {
    auto race = [&](int thread) {
      return [&, thread] {
        for (int round = 0; round < kRounds; ++round) {
          // Both threads start each round together.
          ready.fetch_add(1);
          while (ready.load() < 2 * (round + 1)) {
          }
          got[thread][round] = GetFormDisplayList(cache, document.Dict(4));
        }
      };
    };
    folivo::testing::GuardedThread a(race(0));
    folivo::testing::GuardedThread b(race(1));
  }
  const std::shared_ptr<FormDisplayList> kept = GetFormDisplayList(cache, document.Dict(4));
  EXPECT_EQ(cache.size(), 1u);
  for (auto& thread : got) {
    for (auto& list : thread) {
      ASSERT_TRUE(list);
      EXPECT_EQ(list, kept);
    }
  }
  EXPECT_EQ(Played(*kept), "w 1; w 2; ");
}

// The memory pool purges an entry only when no drawing holds its list.
TEST(FormDisplayListCache, PurgeRefusedWhileTheListIsDrawn) {
  TestDocument document(kForms);
  FormDisplayListCache& cache = GetFormDisplayListCache(document.caches());
  std::shared_ptr<FormDisplayList> held = GetFormDisplayList(cache, document.Dict(4));
  mvk::default_resource_pool().purge(0);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(Played(*held), "w 1; w 2; ");
  held.reset();
  mvk::default_resource_pool().purge(0);
  EXPECT_EQ(cache.size(), 0u);
}

// A list still held when the document's caches go stays valid until its
// holder lets go; its entry keeps the map alive meanwhile.
TEST(FormDisplayListCache, CachesClosedWhileAListIsHeld) {
  std::unique_ptr<store::Store> store = store::testing::OpenStore(kForms);
  std::optional<DocumentCaches> caches(std::in_place, *store);
  std::shared_ptr<FormDisplayList> held =
      GetFormDisplayList(GetFormDisplayListCache(*caches),
                         store->GetObject({4, 0}).AsDictionary());
  EXPECT_EQ(Played(*held), "w 1; w 2; ");
  folivo::testing::GuardedThread closer([&] { caches.reset(); });
  closer.JoinOrAbort();
  EXPECT_EQ(Played(*held), "w 1; w 2; ");
  held.reset();
  mvk::default_resource_pool().purge(0);
}

}  // namespace
}  // namespace morvane::pdf::document
