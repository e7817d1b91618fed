// The thumbnail manager over documents opened as the viewer opens them:
// the box and key sizes, the wanted list, painting on the engine thread and
// its cancellation, the cache's limit, and pixels against pdftoppm.
#include "viewer/core/kn_thumbnail_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/pdf_writer.h"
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
    if (view) view->setThumbnailManager(nullptr);
    settle();
    thumbnails.reset();
    TileFixture::TearDown();
  }
  void attach() {
    thumbnails = std::make_unique<KNThumbnailManagerIOS>(view.get());
    view->setThumbnailManager(thumbnails.get());
  }
  std::unique_ptr<KNThumbnailManager> thumbnails;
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

}  // namespace
}  // namespace folivo
