/*
 * Tests the image painters at three levels. Two tests feed plain numbers to the quad and
 * border-side helpers. One builds a painter on a default-constructed context and checks what it
 * refuses, and the last runs under the GLES fixture with a tile cache too small for its mask.
 * FlatRows stands in for a decoded image and counts the rows pulled from it, so a test can tell
 * whether a refusal came before any decoding.
 */
#include "engine/render/image/gles2_image_painters.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/textures.h"
#include "platform/gles/gles_test_support.h"

namespace morvane::pdf::render {
namespace {

// Grey rows of one value.
class FlatRows final : public ImagePipe {
 public:
  FlatRows(std::int32_t width, std::int32_t height)
      : bounds_{0, 0, width, height}, row_(static_cast<std::size_t>(width), 128) {}
  // Hands out the same buffer on every call and never runs out, so the height in the bounds does
  // not limit reading.
  const std::uint8_t* NextRow() override {
    ++reads;
    return row_.data();
  }
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_.size(); }
  std::uint64_t GetBitsPerPixel() const override { return 8; }
  // Only the rectangle changes: row_ keeps its constructed width, and so does GetRowBytes.
  void SetBounds(const mvk::int_rectangle& bounds) override { bounds_ = bounds; }
  std::int64_t reads = 0;

 private:
  mvk::int_rectangle bounds_;
  std::vector<std::uint8_t> row_;
};

// A grey image mask of width × height samples.
ImageInfo MaskInfo(std::int32_t width, std::int32_t height) {
  ImageInfo info;
  info.width = width;
  info.height = height;
  info.bits_per_component = 8;
  info.image_mask = true;
  info.identity.object_position = 9;
  return info;
}

TEST(GLES2ImagePainterTest, RowByRowAccessIsAGpuRefusalAndAnImageWithoutColoursDrawsNothing) {
  gpu::gpuRenderContext fake;
  FlatRows rows(4, 4);
  ImageInfo info = MaskInfo(4, 4);
  // MaskInfo sets no colour space, so clearing the mask flag leaves nothing to paint with, and
  // CompositeColor below throws the non-marking exception.
  info.image_mask = false;  // and no colour space
  GLES2ImageRasterPainter painter(fake, {0, 0, 10, 10}, nullptr, 0, info, rows,
                                  {1, 0, 0, 1, 0, 0}, nullptr, false);
  EXPECT_EQ(painter.GetGPUElementKind(), imaging_model::kGPUImage);
  EXPECT_EQ(painter.tripleCount(), 0u);
  // The bounds follow the image, 4 × 4 under the identity matrix, not the 10 × 10 rectangle passed
  // in.
  EXPECT_EQ(painter.bounds(), (mvk::int_rectangle{0, 0, 4, 4}));
  // Returns the refusal's message for comparison; an exception of another type passes through and
  // fails the test.
  auto text = [](auto call) {
    try {
      call();
    } catch (const gpu::GLES2UnimplementedException& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ(text([&] { painter.SetYImpl(0); }), "SetYImpl");
  EXPECT_EQ(text([&] { painter.IncrementYImpl(); }), "IncrementYImpl");
  EXPECT_EQ(text([&] { painter.SetXImpl(0, 4); }), "SetXImpl");
  gpu::gpuElementAttributes element;
  EXPECT_THROW(painter.CompositeColor(element), gpu::GLES2NonMarkingObjectException);
  EXPECT_EQ(rows.reads, 0);
}

TEST(GLES2ImagePainterTest, AnImageThinnerThanAPixelBecomesOnePixelAroundItsMiddle) {
  const float rect[4] = {0, 0, 1, 1};
  struct Case {
    const char* name;
    float matrix[6];
    float x0, x1, y0, y1;  // corners (x0, y0) and (x1, y1) after widening
  };
  // Widening keeps the middle and the direction. Narrow: x runs from 3.1 to 3.5, middle 3.3, so
  // 2.8 to 3.8, while the height of 10 stays. Mirrored: x runs from 2 down to 1.8, middle 1.9, so
  // 2.4 down to 1.4.
  const Case cases[] = {
      {"narrow", {0.4f, 0, 0, 10, 3.1f, 5}, 2.8f, 3.8f, 5, 15},
      {"narrow at negative x", {0.4f, 0, 0, 10, -3.3f, 5}, -3.6f, -2.6f, 5, 15},
      {"mirrored and flat", {-0.2f, 0, 0, -0.5f, 2, 2}, 2.4f, 1.4f, 2.25f, 1.25f},
      {"wide enough", {3, 0, 0, 1, 0, 0}, 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gpu::gpuQuadElement quad =
        MakeImageTileElement(nullptr, c.matrix, rect, {0, 0, 1, 1}, gpu::kImageKind);
    EXPECT_NEAR(quad.corners[0][0], c.x0, 1e-5);
    EXPECT_NEAR(quad.corners[0][1], c.y0, 1e-5);
    EXPECT_NEAR(quad.corners[3][0], c.x1, 1e-5);
    EXPECT_NEAR(quad.corners[3][1], c.y1, 1e-5);
  }
  // A rotated quad is left as it is, its border sides anti-aliased; an
  // axis-aligned one lies on whole pixels and has none.
  const float turned[6] = {0.3f, 0.3f, -0.3f, 0.3f, 0, 0};
  const gpu::gpuQuadElement quad = MakeImageTileElement(nullptr, turned, rect, {0, 0, 1, 1},
                                                        gpu::kImageMaskKind, gpu::kSideS0);
  // The unit corner (1, 1) lands on (0.3 - 0.3, 0.3 + 0.3); the sides are about 0.42 long, yet are
  // not widened.
  EXPECT_FLOAT_EQ(quad.corners[3][0], 0);
  EXPECT_FLOAT_EQ(quad.corners[3][1], 0.6f);
  EXPECT_FLOAT_EQ(quad.coverage.s1, 1);
  EXPECT_EQ(quad.antiAliasedSides, gpu::kSideS0);
  EXPECT_EQ(MakeImageTileElement(nullptr, cases[3].matrix, rect, {0, 0, 1, 1}, gpu::kImageKind,
                                 gpu::kSideS0)
                .antiAliasedSides,
            0);
}

// The sides of a tile's piece that are the image's border: a piece inside
// has none, the whole image all four.
TEST(GLES2ImagePainterTest, BorderSidesAreThoseOnTheImagesEdge) {
  const float whole[4] = {0, 0, 40, 20}, inside[4] = {2, 3, 30, 10}, corner[4] = {20, 0, 40, 9};
  EXPECT_EQ(ImageBorderSides(whole, 40, 20),
            gpu::kSideS0 | gpu::kSideT0 | gpu::kSideS1 | gpu::kSideT1);
  EXPECT_EQ(ImageBorderSides(inside, 40, 20), 0);
  // This piece touches y = 0 and x = 40, but starts at x = 20 and stops at y = 9 of 20.
  EXPECT_EQ(ImageBorderSides(corner, 40, 20), gpu::kSideT0 | gpu::kSideS1);
}

using GLES2ImagePainterGpuTest = platform::gles::GlesTest;

TEST_F(GLES2ImagePainterGpuTest, ATileThatNeverFitsIsRefusedWithTheText) {
  {
    // Declared first so that it is destroyed last, after the painter and the context.
    mvk::transient_heap_scope scope;
    gpu::gpuRenderContext context(nullptr, nullptr, nullptr, nullptr, false);
    gpu::ImageTileSetCache small(1024);
    context.AttachImageTileCache(&small);
    // 2044 × 10 is 20440 samples of 8 bits, against a cache built with 1024.
    FlatRows rows(2044, 10);
    GLES2MaskRasterPainter painter(context, {0, 0, 3000, 3000}, nullptr, 0, MaskInfo(2044, 10),
                                   rows, {1, 0, 0, 1, 0, 0}, nullptr, false);
    gpu::gpuElementAttributes element;
    element.SetColor(0, 0, 0);
    try {
      painter.CompositeClip(element);
      ADD_FAILURE() << "drawn";
    } catch (const gpu::GLES2UnimplementedException& e) {
      EXPECT_STREQ(e.what(),
                   "GLES2ImagePipeRasterPainter::CompositeImageTiles - unable to create tile");
    }
    EXPECT_EQ(small.TileCount(), 0u);  // purged before the refusal
  }
  // Runs after the block has destroyed the painter, cache and context, but before the fixture is
  // torn down.
  gpu::TextureRecyclePool::instance().Drain();
}

}  // namespace
}  // namespace morvane::pdf::render
