#include "engine/render/image/image_tile_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/gpu/textures.h"
#include "platform/gles/gles_test_support.h"

namespace morvane::pdf::render {
namespace {

// A chain's last pipe: grey rows whose samples tell where they are, reads
// counted.
class PositionRows final : public ImagePipe {
 public:
  explicit PositionRows(const mvk::int_rectangle& bounds)
      : bounds_(bounds), row_(static_cast<std::size_t>(bounds.x1 - bounds.x0)), y_(bounds.y0) {}
  static std::uint8_t At(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
  }
  const std::uint8_t* NextRow() override {
    if (y_ >= bounds_.y1) ADD_FAILURE() << "read past the chain";
    if (reads == ends_after) throw mvk::corrupt_data();
    for (std::int32_t x = bounds_.x0; x < bounds_.x1; ++x) row_[x - bounds_.x0] = At(x, y_);
    ++y_;
    ++reads;
    return row_.data();
  }
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_.size(); }
  std::uint64_t GetBitsPerPixel() const override { return 8; }

  std::int64_t reads = 0;
  // Data that end after so many rows.
  std::int64_t ends_after = -1;

 private:
  mvk::int_rectangle bounds_;
  std::vector<std::uint8_t> row_;
  std::int32_t y_;
};

ImageDecodePlan PlanOver(std::int32_t width, std::int32_t height, const mvk::int_rectangle& window,
                         std::int32_t shift = 0) {
  ImageDecodePlan plan;
  plan.imageWidth = width;
  plan.imageHeight = height;
  plan.window = window;
  plan.thumbnailShift = shift;
  return plan;
}

// The chain's bounds for a rewritten plan: its window, in reduced pixels.
mvk::int_rectangle ChainBounds(const ImageDecodePlan& plan) {
  const std::int32_t s = plan.thumbnailShift, m = (1 << s) - 1;
  const mvk::int_rectangle& w = plan.window;
  return {w.x0 >> s, w.y0 >> s, (w.x0 >> s) + ((w.x1 - w.x0 + m) >> s),
          (w.y0 >> s) + ((w.y1 - w.y0 + m) >> s)};
}

TEST(TileWindowTest, WindowsOfWholeTilesWithTheirGutters) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    mvk::int_rectangle window;
    std::int32_t shift;
    std::uint64_t bits;
    mvk::int_rectangle aligned, rewritten;
  };
  const Case cases[] = {
      {"one tile", 2044, 2044, {0, 0, 2044, 2044}, 0, 8, {0, 0, 2044, 2044}, {0, 0, 2044, 2044}},
      {"three columns", 4089, 10, {0, 0, 4089, 10}, 0, 24, {0, 0, 4089, 10}, {0, 0, 4089, 10}},
      {"visible from tile row 1", 10, 5000, {0, 2100, 10, 2200}, 0, 8, {0, 2042, 10, 4090},
       {0, 2042, 10, 4090}},
      // Halved: reduced columns from 2042, i.e. samples from 4084, which
      // is not a byte of 1-bit rows: the window starts at 4080.
      {"1 bit, halved", 9000, 4, {4200, 0, 4300, 4}, 1, 1, {2042, 0, 4090, 2}, {4080, 0, 8180, 4}},
      {"nothing visible", 100, 100, {}, 0, 8, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDecodePlan plan = PlanOver(c.width, c.height, c.window, c.shift);
    const ImageTileWindow t = TileWindow(plan, c.bits);
    EXPECT_EQ(t.aligned, c.aligned);
    EXPECT_EQ(plan.window, c.rewritten);
    EXPECT_EQ(static_cast<std::uint64_t>(plan.window.x0) * c.bits % 8, 0u);
  }
}

TEST(TileWindowTest, TextureKinds) {
  EXPECT_EQ(TileTextureKind(8, true), gpu::kAlpha8Format);
  EXPECT_EQ(TileTextureKind(8, false), gpu::kGray8Format);
  EXPECT_EQ(TileTextureKind(24, false), gpu::kRGB8Format);
  EXPECT_THROW(TileTextureKind(32, false), gpu::GLES2UnimplementedException);
}

class ImageTileSetTest : public platform::gles::GlesTest {
 protected:
  void TearDown() override {
    cache_.reset();
    if (context_) gpu::TextureRecyclePool::instance().Drain();
    GlesTest::TearDown();
  }

  // A set of the whole image (or the window), over a fresh chain.
  struct Made {
    std::unique_ptr<PositionRows> rows;
    std::unique_ptr<PDFImageTileSet> set;
  };
  Made Make(std::int32_t width, std::int32_t height, mvk::int_rectangle window = {}) {
    if (mvk::rectangle::is_empty(window)) window = {0, 0, width, height};
    ImageDecodePlan plan = PlanOver(width, height, window);
    const ImageTileWindow t = TileWindow(plan, 8);
    Made made;
    made.rows = std::make_unique<PositionRows>(ChainBounds(plan));
    ImageIdentity identity;
    identity.object_position = 42;
    made.set = std::make_unique<PDFImageTileSet>(identity, gpu::kGray8Format, plan, t,
                                                 *made.rows, Cache());
    return made;
  }
  gpu::ImageTileSetCache& Cache() {
    if (!cache_) cache_ = std::make_unique<gpu::ImageTileSetCache>();
    return *cache_;
  }

  std::unique_ptr<gpu::ImageTileSetCache> cache_;
};

TEST_F(ImageTileSetTest, OneTileOf2048TexelsRepeatsItsEdgesInTheGutters) {
  Made m = Make(2044, 2044);
  PDFImageTileSet& set = *m.set;
  EXPECT_EQ(set.tiles, (mvk::int_rectangle{0, 0, 1, 1}));
  set.PrepareTile(0, 0);
  EXPECT_EQ(m.rows->reads, 0);  // a buffer, no rows yet
  const gpu::ImageTileTexture made = set.CreateTileTexture(0, 0);
  ASSERT_TRUE(made.success);
  EXPECT_EQ(m.rows->reads, 2044);
  EXPECT_EQ(set.TileRect(0, 0), (mvk::int_rectangle{-2, -2, 2046, 2046}));
  const std::uint8_t* p = set.TilePixels(0);
  ASSERT_NE(p, nullptr);
  auto texel = [p](int x, int y) { return p[y * 2048 + x]; };
  using R = PositionRows;
  EXPECT_EQ(texel(0, 0), R::At(0, 0));
  EXPECT_EQ(texel(1, 2), R::At(0, 0));
  EXPECT_EQ(texel(5, 0), R::At(3, 0));
  EXPECT_EQ(texel(2047, 2047), R::At(2043, 2043));
  EXPECT_EQ(texel(2046, 100), R::At(2043, 98));
  EXPECT_EQ(texel(700, 2046), R::At(698, 2043));
  EXPECT_FLOAT_EQ(made.texture.s0, 2.0f / 2048);
  EXPECT_FLOAT_EQ(made.texture.t1, 2046.0f / 2048);
  EXPECT_EQ((std::vector<float>(made.inner, made.inner + 4)),
            (std::vector<float>{0, 0, 2044, 2044}));
}

TEST_F(ImageTileSetTest, ColumnsEndWithTheImageAndTheRowsTwoTileRowsShareAreReadOnce) {
  Made m = Make(4089, 4100);
  PDFImageTileSet& set = *m.set;
  EXPECT_EQ(set.tiles, (mvk::int_rectangle{0, 0, 3, 3}));
  EXPECT_EQ(set.TileRect(2, 0), (mvk::int_rectangle{4086, -2, 4091, 2046}));
  set.PrepareTile(0, 0);
  set.PrepareTile(2, 0);
  ASSERT_TRUE(set.CreateTileTexture(2, 0).success);
  // Through the bottom gutter: rows 0 to 2045.
  EXPECT_EQ(m.rows->reads, 2046);
  const std::uint8_t* last = set.TilePixels(2);
  ASSERT_NE(last, nullptr);
  // 5 texels a row: columns 4086 to 4088, then 4088 twice more.
  EXPECT_EQ(last[5 * 10 + 4], PositionRows::At(4088, 8));
  EXPECT_EQ(last[5 * 10 + 1], PositionRows::At(4087, 8));
  Cache().PurgeFormat(gpu::kGray8Format);  // a 2048 tile needs the whole cell
  ASSERT_TRUE(set.CreateTileTexture(0, 0).success);
  // Row 1: row 0's buffers go; its top gutter rows 2042 to 2045 come from
  // the scratch, not the chain.
  set.PrepareTile(1, 1);
  EXPECT_EQ(set.TilePixels(0), nullptr);
  EXPECT_EQ(set.TilePixels(2), nullptr);
  Cache().PurgeFormat(gpu::kGray8Format);  // room for one more 2048 tile
  ASSERT_TRUE(set.CreateTileTexture(1, 1).success);
  EXPECT_EQ(m.rows->reads, 4090);
  const std::uint8_t* p = set.TilePixels(1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(p[y * 2048 + 2], PositionRows::At(2044, 2042 + y));
  set.PrepareTile(0, 2);
  Cache().PurgeFormat(gpu::kGray8Format);
  ASSERT_TRUE(set.CreateTileTexture(0, 2).success);
  EXPECT_EQ(m.rows->reads, 4100);  // every row once
  // Below the image: the last row again.
  const std::uint8_t* bottom = set.TilePixels(0);
  const int height = 4100 - 4088 + 4;
  EXPECT_EQ(bottom[(height - 1) * 2048 + 10], PositionRows::At(8, 4099));
  EXPECT_THROW(set.PrepareTile(0, 1), std::logic_error);  // rows go downwards
}

TEST_F(ImageTileSetTest, ACachedTileReadsNoRowAndAFullAtlasTakesTilesAfterAPurge) {
  {
    Made first = Make(300, 200);
    first.set->PrepareTile(0, 0);
    ASSERT_TRUE(first.set->CreateTileTexture(0, 0).success);
    EXPECT_EQ(first.rows->reads, 200);
  }
  Made again = Make(300, 200);
  again.set->PrepareTile(0, 0);
  const gpu::ImageTileTexture cached = again.set->CreateTileTexture(0, 0);
  EXPECT_TRUE(cached.success);
  EXPECT_EQ(again.rows->reads, 0);
  EXPECT_GE(Cache().Hits(), 1u);
  // The image atlas has one cell: once uploaded (drawn), the next tile of
  // the kind finds no room until the kind is purged.
  Cache().FlushUploads();
  ImageDecodePlan plan = PlanOver(50, 50, {0, 0, 50, 50});
  const ImageTileWindow t = TileWindow(plan, 8);
  PositionRows rows(ChainBounds(plan));
  ImageIdentity other;
  other.object_position = 7;
  PDFImageTileSet set(other, gpu::kGray8Format, plan, t, rows, Cache());
  set.PrepareTile(0, 0);
  EXPECT_FALSE(set.CreateTileTexture(0, 0).success);
  Cache().PurgeFormat(gpu::kGray8Format);
  EXPECT_EQ(Cache().Find(again.set->TileKey(0, 0), true), nullptr);
  EXPECT_TRUE(set.CreateTileTexture(0, 0).success);
}

TEST_F(ImageTileSetTest, VisibleFromTileRowOneReadsNothingOfRowZero) {
  Made m = Make(10, 5000, {0, 2100, 10, 2200});
  PDFImageTileSet& set = *m.set;
  EXPECT_EQ(set.tiles, (mvk::int_rectangle{0, 1, 1, 2}));
  set.PrepareTile(0, 1);
  EXPECT_EQ(m.rows->reads, 0);
  ASSERT_TRUE(set.CreateTileTexture(0, 1).success);
  // Rows 2042 to 4089: the tile with both gutters, nothing before.
  EXPECT_EQ(m.rows->reads, 2048);
  EXPECT_EQ(set.TilePixels(0)[3], PositionRows::At(1, 2042));
}

TEST_F(ImageTileSetTest, ATruncatedImageKeepsItsRowsAndZerosAfterThem) {
  Made m = Make(30, 20);
  m.rows->ends_after = 5;
  m.set->PrepareTile(0, 0);
  ASSERT_TRUE(m.set->CreateTileTexture(0, 0).success);
  const std::uint8_t* p = m.set->TilePixels(0);
  const int w = 34;
  EXPECT_EQ(p[(2 + 4) * w + 3], PositionRows::At(1, 4));
  EXPECT_EQ(p[(2 + 5) * w + 3], 0);
  EXPECT_EQ(p[(2 + 19) * w + 3], 0);
  // No row at all: nothing to draw, the image is damaged.
  Made none = Make(30, 20);
  none.rows->ends_after = 0;
  none.set->PrepareTile(0, 0);
  Cache().PurgeFormat(gpu::kGray8Format);
  EXPECT_THROW(none.set->CreateTileTexture(0, 0), mvk::corrupt_data);
}

TEST_F(ImageTileSetTest, ATileRowBeyondTheLargestAllocationIsUnsupported) {
  // 80 tile columns of 2048² grey texels: 320 MiB for one tile row.
  EXPECT_THROW(Make(80 * 2044, 10), mvk::unimplemented);
  EXPECT_NO_THROW(Make(70 * 2044, 10));
}

}  // namespace
}  // namespace morvane::pdf::render
