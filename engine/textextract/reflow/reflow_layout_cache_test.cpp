/*
 * Checks the layout cache on small in-memory PDFs, then the drawing of pages through a reflow
 * layout. The cache tests compare addresses and map sizes to tell a shared entry from a rebuilt
 * one, evict entries by hand, and race two threads on one key. The drawing test renders to a 100 x
 * 100 raster and probes single pixels. It swaps the process-wide layout source, first for a fake,
 * then for none, then for the cache's own, so the order of its steps matters.
 */
#include "engine/textextract/reflow/reflow_layout_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_drawing.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/reflow/reflow_drawing.h"

namespace morvane::pdf::reflow {
namespace {

// Builds a one-page document with a 100 x 100 media box. pageExtra is spliced into the page
// dictionary, and object6 gives it something to refer to, such as an annotation; when empty, no
// object 6 is written.
std::unique_ptr<mvk::pdf::document> CacheDocument(const std::string& content,
                                                  const std::string& pageExtra = "",
                                                  const std::string& object6 = "") {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> " + pageExtra + ">>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  if (!object6.empty()) objects[6] = object6;
  auto document = mvk::pdf::testing::OpenDocument(objects);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID FirstPage(mvk::pdf::document& document) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
}

constexpr const char* kCacheText = "BT /F1 10 Tf 10 80 Td (Cached words) Tj ET";

TEST(ReflowLayoutCache, OneLayoutPerKey) {
  ContextLock lock;
  auto document = CacheDocument(kCacheText);
  ReflowLayoutCache& cache = GetReflowLayoutCache(document->caches());
  EXPECT_EQ(&cache, &GetReflowLayoutCache(document->caches()));
  const ReflowLayoutKey key{FirstPage(*document), 80, 0, 0, 0, 0};
  const auto first = cache.GetLayout(*document, key);
  // Read before the second GetLayout, whose default touch must raise the stamp.
  const std::uint64_t stamp = cache.layouts().find(key, false)->access_stamp.load();
  const auto again = cache.GetLayout(*document, key);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_GT(cache.layouts().find(key, false)->access_stamp.load(), stamp);
  // The height was recorded when it was built.
  ASSERT_EQ(cache.geometries().size(), 1u);
  // The -1 would show if the record were made anew; the height of the build comes back instead.
  EXPECT_EQ(cache.SetGeometry(key, -1)->height, first->height);
  // Keys that differ only in the first page's offset are other layouts.
  ReflowLayoutKey paged = key;
  paged.pageHeight = 50;
  paged.firstPageOffset = 10;
  ReflowLayoutKey offset = paged;
  offset.firstPageOffset = 20;
  const auto a = cache.GetLayout(*document, paged);
  const auto b = cache.GetLayout(*document, offset);
  EXPECT_NE(a.get(), b.get());
  // The three are the unpaged layout and the two with page height 50, at offsets 10 and 20.
  EXPECT_EQ(cache.layouts().size(), 3u);
}

TEST(ReflowLayoutCache, BadKeysAreRefusedBeforeTheLookUp) {
  ContextLock lock;
  auto document = CacheDocument(kCacheText);
  ReflowLayoutCache& cache = GetReflowLayoutCache(document->caches());
  const document::PageID page = FirstPage(*document);
  // Each key spoils one field: width, page height, offset, view rotation and page rotation in
  // turn. The rest are valid, so a refusal can be traced to that field.
  const ReflowLayoutKey bad[] = {{page, std::nan(""), 0, 0, 0, 0},
                                 {page, 80, 0, 0, INFINITY, 0},
                                 {page, 80, 0, 0, 50, std::nan("")},
                                 {page, 80, -1, 0, 0, 0},
                                 {page, 80, 0, 7, 0, 0}};
  for (const ReflowLayoutKey& key : bad) {
    EXPECT_THROW(cache.GetLayout(*document, key), mvk::corrupt_data);
    EXPECT_THROW(cache.SetGeometry(key, 1), mvk::corrupt_data);
  }
  // Empty maps show that the throw came before anything was inserted, in GetLayout and in
  // SetGeometry alike.
  EXPECT_EQ(cache.layouts().size(), 0u);
  EXPECT_EQ(cache.geometries().size(), 0u);
}

TEST(ReflowLayoutCache, HeldLayoutsOutliveThePurgeAndTheCaches) {
  // Declared outside the block so that it outlives the document, its caches and the lock.
  std::shared_ptr<const ReflowLayout> held;
  {
    ContextLock lock;
    auto document = CacheDocument(kCacheText);
    ReflowLayoutCache& cache = GetReflowLayoutCache(document->caches());
    const ReflowLayoutKey key{FirstPage(*document), 80, 0, 0, 0, 0};
    held = cache.GetLayout(*document, key);
    // A purge takes only entries the map alone holds.
    EXPECT_FALSE(cache.layouts().try_evict_key(key));
    ReflowLayoutKey other = key;
    other.width = 60;
    // The returned pointer is dropped at once, which leaves the map as the sole holder and lets
    // the eviction below succeed.
    cache.GetLayout(*document, other);
    EXPECT_TRUE(cache.layouts().try_evict_key(other));
    EXPECT_EQ(cache.layouts().size(), 1u);
    // A held drawing layout holds its layout's entry too; once let go, the
    // entry goes with the purge, and a new one brings a new layout.
    auto drawing = cache.GetDrawingLayout(*document, other);
    // Width 60 was evicted above, so asking for its drawing layout built the layout again: one
    // entry for 80 and one for 60.
    EXPECT_EQ(cache.layouts().size(), 2u);
    EXPECT_FALSE(cache.layouts().try_evict_key(other));
    EXPECT_GT(drawing->layout().height, 0);
    drawing.reset();
    EXPECT_TRUE(cache.layouts().try_evict_key(other));
    // Both calls reach the same new entry, so the layout behind the drawing and the plain one have
    // one address.
    EXPECT_EQ(&cache.GetDrawingLayout(*document, other)->layout(),
              cache.GetLayout(*document, other).get());
  }
  // The document and its caches are gone; the layout is not.
  ASSERT_TRUE(held);
  // Reads through the held pointer, which still owns the cache entry and with it the regions and
  // runs.
  EXPECT_GT(held->height, 0);
  EXPECT_FALSE(held->regions.empty());
  EXPECT_EQ(held->regions[0]->runs.empty(), false);
}

TEST(ReflowLayoutCache, TwoThreadsMissingOneKeyShareTheFirstInsertion) {
  std::unique_ptr<mvk::pdf::document> document;
  {
    ContextLock lock;
    document = CacheDocument(kCacheText);
  }
  const ReflowLayoutKey key{FirstPage(*document), 70, 0, 0, 0, 0};
  // A starting gate: each thread counts itself in and spins until both have arrived, which makes a
  // simultaneous miss likely but does not force one.
  std::atomic<int> ready{0};
  std::shared_ptr<const ReflowLayout> results[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // i is captured by value, since the loop changes it while the thread runs. Each thread writes
    // its own slot, so the results need no lock.
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      // Taken after the gate. A thread that waited at the gate with the lock held could keep the
      // other from getting through, if the lock admits one at a time.
      ContextLock lock;
      results[i] = GetReflowLayoutCache(document->caches()).GetLayout(*document, key);
    });
  }
  // Joining also makes the threads' writes to results visible to the checks below.
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(results[0] && results[1]);
  // Holds whether one thread built or both did: the loser of the race gets the entry already in
  // the map.
  EXPECT_EQ(results[0].get(), results[1].get());
  {
    ContextLock lock;
    EXPECT_EQ(GetReflowLayoutCache(document->caches()).layouts().size(), 1u);
  }
  // Both ask for the drawing layout of that entry: one is made.
  std::shared_ptr<const ReflowDrawingLayout> drawings[2];
  // Back to 0, or the count would still be 2 and the new threads would pass the gate without
  // waiting.
  ready = 0;
  threads.clear();
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      ContextLock lock;
      drawings[i] = GetReflowLayoutCache(document->caches()).GetDrawingLayout(*document, key);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(drawings[0] && drawings[1]);
  EXPECT_EQ(drawings[0].get(), drawings[1].get());
  EXPECT_EQ(&drawings[0]->layout(), results[0].get());
  // Declared last, so it would be destroyed first. The resets below therefore release the layouts
  // and the document by hand while it is still held.
  ContextLock lock;
  results[0].reset();
  results[1].reset();
  drawings[0].reset();
  drawings[1].reset();
  document.reset();
}

// ---- Reflowed page drawing

struct Drawing {
  std::vector<std::uint8_t> rgb;  // 100 x 100
  std::exception_ptr error;
  std::array<std::uint8_t, 3> At(int x, int y) const {
    // Three bytes a pixel, row by row: (15, 50) starts at 3 * (50 * 100 + 15) = 15045. x and y
    // must lie in 0 to 99; nothing checks them.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * 100 + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};


// Keeps the exception passed to Finished, so that a test can look at it after the drawing has
// returned. The other calls answer with no override or do nothing.
class ErrorClient final : public render::DrawClient {
 public:
  void HandleDisplayEvent(int, int, int) override {}
  void ReportProgress(int, const mvk::int_rectangle*, imaging_model::TransparencyGroup&) override {}
  void Finished(int, imaging_model::TransparencyGroup&, std::exception_ptr e) override {
    error = e;
    finished = true;
  }
  int GetRequiredFieldHighlightColor() override { return -1; }
  int GetFieldHighlightColor() override { return -1; }
  std::optional<store::Dictionary> GetAppearanceOverride(const store::Dictionary&) override {
    return std::nullopt;
  }
  std::exception_ptr error;
  bool finished = false;
};

// The page at one pixel a unit, y down, shifted right by shiftX.
Drawing DrawReflowed(mvk::pdf::document& document, const render::ReflowParameters* reflow,
                     double shiftX = 0) {
  ContextLock lock;
  // The raster lives on this scope's heap, so its pixels are copied into the result before the
  // function returns.
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle device{0, 0, 100, 100};
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(scope.heap(), GetMorvaneContext(), scope.heap(), device,
                                imaging_model::GroupRasterLayout(3, false));
  // Maps (x, y) to (x + shiftX, 100 - y). With a shift of 50 the page point (10, 30) lands on
  // pixel (60, 70).
  const Matrix matrix{1, 0, 0, -1, shiftX, 100};
  ErrorClient client;
  render::DrawPageToRaster(raster->painterViews(), document, 0, Matrix{}, matrix, device, client,
                           reflow);
  Drawing d;
  d.error = client.error;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& p = *colour->descriptor;
  // Rows, then columns, then channels, the order Drawing::At counts on. The descriptor's steps are
  // followed because the raster need not store its channels side by side.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      for (int i = 0; i < 3; ++i)
        d.rgb.push_back(colour->data[p.firstOffset + x * p.xStep + y * p.yStep + i * p.channelStep]);
  return d;
}

// A layout with link rectangles, handed out in place of the page's own.
std::shared_ptr<const ReflowLayout>& FakeLayout() {
  // The source is installed as a plain function and can capture nothing, so the test passes its
  // layout through this static.
  static std::shared_ptr<const ReflowLayout> layout;
  return layout;
}
std::shared_ptr<const render::ReflowLinkLayout> FakeSource(mvk::pdf::document&, document::PageID,
                                                           const render::ReflowParameters&) {
  return FakeLayout();
}

TEST(ReflowedPageDrawing, LinkBordersFollowTheLayoutAndNothingIsClipped) {
  // A black square left of the media box, and a link whose own Rect is at
  // (10 10 50 30).
  auto document = CacheDocument(
      "0 g -40 40 20 20 re f", "/Annots [6 0 R]",
      "<< /Type /Annot /Subtype /Link /C [0 0 1] /Rect [10 10 50 30] /AP << /N << >> >> >>");
  const std::array<std::uint8_t, 3> white{255, 255, 255}, blue{0, 0, 255}, black{0, 0, 0};
  // Drawn unflowed 50 units to the right: the box clips the square away and
  // the border lies on the Rect.
  const Drawing plain = DrawReflowed(*document, nullptr, 50);
  // The square spans x 10 to 30 and y 40 to 60 on the raster, so this pixel is black unless it is
  // clipped.
  EXPECT_EQ(plain.At(15, 50), white);
  // The Rect covers x 60 to 100 and y 70 to 90 here; the pixel lies on its left edge.
  EXPECT_EQ(plain.At(60, 80), blue);
  // Reflowed: no clip, and the border around the layout's rectangle
  // (60 60 80 80 in the layout's space) instead of the Rect.
  auto layout = std::make_shared<ReflowLayout>(ReflowLayoutKey{});
  layout->annotationGeometries.push_back(std::make_unique<render::LinkRecord>(
      render::LinkRecord{{Rectangle{10, 60, 20, 20}}}));
  FakeLayout() = layout;
  render::InstallReflowLayoutSource(&FakeSource);
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  const Drawing reflowed = DrawReflowed(*document, &params, 50);
  EXPECT_FALSE(reflowed.error);
  EXPECT_EQ(reflowed.At(15, 50), black);
  EXPECT_EQ(reflowed.At(60, 80), white);
  // The layout's rectangle, x 10 to 30 and y 60 to 80, lands on x 60 to 80 and y 20 to 40; this is
  // its left edge.
  EXPECT_EQ(reflowed.At(60, 30), blue);
  // A layout that cannot be had is the drawing's error, nothing drawn.
  render::InstallReflowLayoutSource(nullptr);
  const Drawing none = DrawReflowed(*document, &params, 50);
  EXPECT_TRUE(none.error);
  EXPECT_EQ(none.At(15, 50), white);
  // The cache's own layouts: a width that cannot be laid out is refused.
  InstallReflowLayouts();
  // The key check throws inside the layout source, and the exception has to come out through the
  // client's Finished.
  const render::ReflowParameters nan{std::nan(""), 0, 0, std::nullopt};
  EXPECT_TRUE(DrawReflowed(*document, &nan).error);
  EXPECT_FALSE(DrawReflowed(*document, &params).error);
  // Lets the fake layout go here, or the static would keep it until the process ends.
  FakeLayout().reset();
}

}  // namespace
}  // namespace morvane::pdf::reflow
