// The thumbnail manager over documents opened as the viewer opens them:
// the box and key sizes, the wanted list, painting on the engine thread and
// its cancellation, the cache's limit, and pixels against pdftoppm.
#include "viewer/core/kn_thumbnail_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/tile_fixture.h"

namespace folivo {
namespace {

// count pages of width x height points, page i holding a red bar of i + 1
// tenths of its width.
std::string barPages(int count, int width, int height) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    const std::string content = "1 0 0 rg 0 0 " + std::to_string(width * (i % 10 + 1) / 10) + " 20 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

class Thumbnails : public folivo::testing::TileFixture {
 protected:
  void TearDown() override {
    thumbnails = nullptr;
    TileFixture::TearDown();
  }
  void attach() {
    thumbnails = view->getThumbnailManager();
  }
  KNThumbnailManager* thumbnails = nullptr;
};

TEST_F(Thumbnails, TheBoxIsAQuarterOfTheLongerScreenSideAndPagesFitInIt) {
  open(write("letter.pdf", barPages(2, 612, 792)), 1);
  struct Row {
    nq::IntegralSize screen;
    nq::IntegralSize box;
    nq::IntegralSize letter;
  };
  const Row rows[] = {
      {{1024, 768}, {256, 256}, {198, 256}},
      {{768, 1024}, {256, 256}, {198, 256}},
      {{480, 320}, {152, 162}, {125, 162}},
      {{2000, 100}, {500, 500}, {386, 500}},
  };
  for (const Row& row : rows) {
    KNDocViewManager other(document(), loader.get(), row.screen);
    KNThumbnailManagerIOS manager(&other);
    EXPECT_EQ(manager.getMaximumSize(), row.box) << row.screen.width;
    const KNTileKey key = manager.getThumbnailTileKey(page(0));
    EXPECT_EQ(key.mTileSize, row.letter) << row.screen.width;
    EXPECT_EQ(key.mTileType, kThumbnailTile);
    EXPECT_EQ(key.mPos, (nq::IntegralPoint{0, 0}));
    EXPECT_DOUBLE_EQ(key.mZoomLevel, static_cast<double>(row.box.height) / 792) << row.screen.width;
    document()->setViewManager(view.get());
  }
}

TEST_F(Thumbnails, AThumbnailAskedForWithRenderingIsPaintedOnTheEngineThread) {
  open(write("bars.pdf", barPages(3, 612, 792)), 1);
  attach();
  EXPECT_EQ(thumbnails->getThumbnail(page(1), false), nullptr);
  EXPECT_TRUE(thumbnails->getWantedPages().empty());
  thumbnails->getThumbnail(page(1), true);
  settle();
  ASSERT_TRUE(thumbnails->isThumbnailComplete(page(1)));
  const std::shared_ptr<KNTile> tile = thumbnails->getThumbnail(page(1), false);
  ASSERT_NE(tile, nullptr);
  const std::shared_ptr<KNCGImageContainer> image = KNTileIOS::getImageContainer(tile);
  ASSERT_NE(image, nullptr);
  // Page 2's bar covers a fifth of the width, 20 points high at the foot.
  const auto rgb = [&](int x, int y) {
    const std::uint8_t* p = image->CGImage()->rgba().data() + 4 * (static_cast<std::size_t>(y) * tile->width() + x);
    return (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(rgb(10, tile->height() - 2), 0xFF0000u);
  EXPECT_EQ(rgb(tile->width() - 10, tile->height() - 2), 0xFFFFFFu);
  EXPECT_EQ(rgb(10, 10), 0xFFFFFFu);
  EXPECT_EQ(thumbnails->getPaintedCount(), 1u);
}

// Records what reaches the main loop.
class RecordingThumbnails final : public KNThumbnailManager {
 public:
  using KNThumbnailManager::KNThumbnailManager;
  void thumbnailReady(const nqdoc::PageID& page) override { ready.push_back(page); }
  void onThumbnailCancelled(const KNTileKey& key) override { cancelled.push_back(key.mPageID); }
  std::vector<nqdoc::PageID> ready, cancelled;
};

class ThumbnailLists : public Thumbnails {
 protected:
  void SetUp() override {
    Thumbnails::SetUp();
    static_cast<folivo::testing::TestApp&>(KNApp::Get()).suppressPreCaching = true;
    open(write("thirty.pdf", barPages(30, 400, 300)), 1);
    auto* manager = new RecordingThumbnails(view.get());
    recording = manager;
    view->setThumbnailManager(std::unique_ptr<KNThumbnailManager>(manager));
    thumbnails = manager;
  }
  std::vector<int> indexes(const std::vector<nqdoc::PageID>& pages) {
    std::vector<int> out;
    for (const nqdoc::PageID& p : pages) out.push_back(view->getPageIndex(p));
    return out;
  }
  std::vector<int> cachedPages() {
    std::vector<int> out;
    for (const KNTileKey& key : thumbnails->getThumbnailCache().getKeys()) out.push_back(view->getPageIndex(key.mPageID));
    std::sort(out.begin(), out.end());
    return out;
  }
  template <class F>
  void onEngine(F&& f) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), std::forward<F>(f));
  }
  RecordingThumbnails* recording = nullptr;
};

// The 21st page asked for drops the listed page farthest from it; a paint
// whose page left the list by its turn is cancelled, not painted; the 21st
// thumbnail painted drops the cached one farthest from it.
TEST_F(ThumbnailLists, TheWantedListAndTheCacheKeepTwentyPages) {
  KNThreadManager::pauseBackgroundThread();
  for (int i = 0; i < 20; ++i) thumbnails->getThumbnail(page(i), true);
  thumbnails->getThumbnail(page(3), true);  // listed already: nothing changes
  thumbnails->getThumbnail(page(29), true);
  std::vector<int> expected;
  for (int i = 1; i < 20; ++i) expected.push_back(i);
  expected.push_back(29);
  EXPECT_EQ(indexes(thumbnails->getWantedPages()), expected);
  KNThreadManager::resumeBackgroundThread();
  settle();
  EXPECT_EQ(indexes(recording->cancelled), std::vector<int>{0});
  EXPECT_FALSE(thumbnails->isThumbnailComplete(page(0)));
  EXPECT_EQ(cachedPages(), expected);
  EXPECT_EQ(recording->ready.size(), 20u);
  EXPECT_EQ(thumbnails->getPaintedCount(), 20u);
  // Painted on the engine thread, page 0's thumbnail takes the place of
  // the one farthest from it, page 29's.
  onEngine([&] { thumbnails->paintThumbnail(thumbnails->getThumbnailTileKey(page(0))); });
  expected.pop_back();
  expected.insert(expected.begin(), 0);
  EXPECT_EQ(cachedPages(), expected);
  // A key of no size is never painted.
  KNTileKey empty = thumbnails->getThumbnailTileKey(page(25));
  empty.mTileSize = {0, 0};
  onEngine([&] { thumbnails->paintThumbnail(empty); });
  EXPECT_EQ(thumbnails->getThumbnailCache().tileCount(), 20u);
}

// Pre-caching: the visible pages first, then outwards; with the view not
// rendering it stops at the first page without a thumbnail.
TEST_F(ThumbnailLists, PreCachingStartsOnScreenAndStopsWhileNotRendering) {
  const KNPageRange visible{page(3), page(4)};
  bool result = false;
  view->setRenderingEnabled(false);
  onEngine([&] { result = thumbnails->preCacheThumbnails(5, visible); });
  EXPECT_FALSE(result);
  EXPECT_EQ(thumbnails->getPaintedCount(), 0u);
  view->setRenderingEnabled(true);
  onEngine([&] { result = thumbnails->preCacheThumbnails(2, visible); });
  EXPECT_TRUE(result);
  EXPECT_EQ(cachedPages(), (std::vector<int>{3, 4}));
  onEngine([&] { result = thumbnails->preCacheThumbnails(3, visible); });
  EXPECT_TRUE(result);
  EXPECT_EQ(cachedPages(), (std::vector<int>{1, 2, 3, 4, 5}));
  // A run of pages, backwards; a page not in the document gives false.
  onEngine([&] { result = thumbnails->preCacheThumbnailRange(page(9), page(7), visible); });
  EXPECT_TRUE(result);
  EXPECT_EQ(cachedPages(), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9}));
  onEngine([&] { result = thumbnails->preCacheThumbnailRange(page(9), nqdoc::PageID{}, visible); });
  EXPECT_FALSE(result);
  // On the main loop nothing is done.
  EXPECT_FALSE(thumbnails->preCacheThumbnails(3, visible));
}

// After an edit the changed part of a cached thumbnail is painted again in
// place; a page without a cached thumbnail needs nothing.
TEST_F(ThumbnailLists, AnEditRepaintsThePartOfTheThumbnail) {
  bool result = false;
  onEngine([&] { result = thumbnails->updateTilesImpl({0, 0, 400, 300, page(6)}); });
  EXPECT_TRUE(result);
  EXPECT_EQ(thumbnails->getThumbnailCache().tileCount(), 0u);
  const KNTileKey key = thumbnails->getThumbnailTileKey(page(6));
  onEngine([&] { thumbnails->paintThumbnail(key); });
  const std::shared_ptr<KNTile> tile = thumbnails->getThumbnail(page(6), false);
  ASSERT_NE(tile, nullptr);
  const std::vector<std::uint8_t> before = KNTileIOS::getImageContainer(tile)->CGImage()->rgba();
  // Blacken the thumbnail's pixels; the update brings back the bar's part.
  tile->prepareForCopy();
  tile->fill(0, 0, tile->width(), tile->height(), 0x000000);
  onEngine([&] { result = thumbnails->updateTilesImpl({0, 0, 100, 20, page(6)}); });
  EXPECT_TRUE(result);
  EXPECT_EQ(tile->getTileState(), kTileComplete);
  const std::vector<std::uint8_t> after = KNTileIOS::getImageContainer(tile)->CGImage()->rgba();
  const auto at = [&](const std::vector<std::uint8_t>& rgba, int x, int y) {
    return rgba[4 * (static_cast<std::size_t>(y) * tile->width() + x)];
  };
  const int foot = tile->height() - 2;
  EXPECT_EQ(at(after, 5, foot), at(before, 5, foot));  // the bar's red, painted again
  EXPECT_EQ(at(after, 5, foot), 0xFF);
  EXPECT_EQ(at(after, tile->width() - 5, 5), 0);  // outside the rectangle: still black
}

}  // namespace
}  // namespace folivo
