// The store's caches under memory pressure: sections, entry chunks and
// objects may all be purged when nobody holds them, and are read again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/resource_pool.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store {
namespace {

using testing::OpenBytes;
using testing::TestPdf;
using testing::WriteDocument;

// An update chained to the original by Prev, and a cross-reference stream,
// so that every kind of cached section and chunk is in use.
std::string Chained() {
  TestPdf pdf;
  WriteDocument(pdf, "original");
  for (int n = 5; n < 400; ++n) pdf.Object(n, std::to_string(n));
  const std::uint64_t first = pdf.FullTable(400, "/Root 1 0 R /Info 4 0 R");
  pdf.Object(4, "<< /Title (updated) >>");
  std::string data = TestPdf::Fields({1, pdf.Offset(4), 0}, {1, 4, 1});
  pdf.XRefStream(
      400, data,
      "/Size 401 /W [1 4 1] /Index [4 1] /Root 1 0 R /Info 4 0 R /Prev " + std::to_string(first));
  return pdf.bytes();
}

TEST(StoreCaches, EverythingPurgedIsReadAgain) {
  auto store = OpenBytes(Chained());
  ASSERT_FALSE(store->repaired());
  EXPECT_EQ(store->GetObject({300, 0}).GetInteger(), 300);
  mvk::reclaim_memory(0);
  EXPECT_EQ(store->GetObjectCache().size(), 0u);
  EXPECT_EQ(store->GetObject({399, 0}).GetInteger(), 399);
  EXPECT_EQ(store->GetObject({300, 0}).GetInteger(), 300);
  EXPECT_EQ(
      std::string(
          store->GetTrailer().AsDictionary().GetDictionary("Info").GetString("Title").GetBytes()),
      "updated");
}

// What is observed is the object's lifetime, not its address: an allocator
// may well hand the freed object's memory to the reloaded one.
TEST(StoreCaches, AnObjectPurgedAndLoadedAgainIsANewObjectEqualInContent) {
  auto store = OpenBytes(Chained());
  const std::weak_ptr<IndirectObject> first = store->GetIndirectObject({3, 0}, true);
  const std::string before =
      std::string(store->GetObject({3, 0}).AsDictionary().GetName("Type").GetBytes());
  ASSERT_NE(store->GetObjectCache().Find(3, false), nullptr);
  EXPECT_TRUE(store->GetObjectCache().TryEvict(3));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(store->GetObjectCache().Find(3, false), nullptr);
  const std::shared_ptr<IndirectObject> second = store->GetIndirectObject({3, 0}, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(store->GetObjectCache().Find(3, false), second);
  EXPECT_EQ(store->GetObject({3, 0}).AsDictionary().GetName("Type").GetBytes(), before);
}

TEST(StoreCaches, HeldObjectsSurvivePurges) {
  auto store = OpenBytes(Chained());
  const Object held = store->GetObject({200, 0});
  mvk::reclaim_memory(0);
  EXPECT_EQ(store->GetObjectCache().size(), 1u);
  EXPECT_EQ(held.GetInteger(), 200);
  EXPECT_EQ(store->GetObject({200, 0}).indirect_object(), held.indirect_object());
}

TEST(StoreCaches, AStoreGivesBackEveryByteItCharged) {
  mvk::memory_pool& pool = mvk::default_resource_pool();
  const std::uint64_t total = pool.total();
  const std::size_t indexed = pool.index_size();
  {
    auto store = OpenBytes(Chained());
    for (int n = 1; n < 400; ++n) store->GetObject({n, 0});
    EXPECT_GT(pool.total(), total);
  }
  EXPECT_EQ(pool.total(), total);
  EXPECT_EQ(pool.index_size(), indexed);
}

}  // namespace
}  // namespace morvane::pdf::store
