/*
 * Checks the byte layout of pixel buffers and rasters, and how a painter built over raster planes
 * presents them. The layout tests compare sizes and whole descriptors with values worked out by
 * hand, then write through walkers and read the raw bytes back. The painter tests pass plane views
 * to a factory and look at segments, row movement, constant-one flags and the GPU hooks.
 * Everything is allocated from the fixture's transient heap, which outlives the rasters and
 * buffers local to a test body.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/raster.h"

namespace morvane::imaging_model {
namespace {

// A new fixture is built for each test, so the heap starts afresh every time, while the context
// comes from a global getter.
class RasterBuffers : public ::testing::Test {
 protected:
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{16384, 4096};
};

TEST_F(RasterBuffers, RowBytesRoundUpToFour) {
  EXPECT_EQ(align_row_bytes(0), 0u);
  EXPECT_EQ(align_row_bytes(1), 4u);
  EXPECT_EQ(align_row_bytes(8), 8u);
  // UINT64_MAX - 3 is the largest multiple of four in 64 bits; anything above it would round up
  // past the end of the range.
  EXPECT_EQ(align_row_bytes(UINT64_MAX - 3), UINT64_MAX - 3);
  EXPECT_THROW(align_row_bytes(UINT64_MAX - 2), std::out_of_range);
}

// Descriptor values read in the order channel count, first offset, channel step, x step, y step,
// packed.
TEST_F(RasterBuffers, PixelBufferLayouts) {
  struct Case {
    const char* what;
    mvk::int_rectangle bounds;
    PlaneLayout layout;
    std::uint64_t size;
    PlaneDescriptor descriptor;
  };
  // Interleaved BGR has 3 columns of 3 bytes, 9 rounded up to 12 per row, so 24 for two rows.
  // Planar has 4-byte rows and 8 bytes per plane, so first channel 1 starts at offset 8. Constant
  // along y stores a single 8-byte row for all 1000 and has y step 0.
  const Case cases[] = {
      {"one channel", {0, 0, 5, 3}, {0, static_cast<std::uint64_t>(-1), 1, 0, 0, 0, 0, 1}, 24,
       {-1, 0, 0, 1, 8, 1}},
      {"interleaved BGR", {2, 0, 5, 2}, {0, 3, 3, 1, 0, 0, 0, 0}, 24, {3, 2, -1, 3, 12, 1}},
      // The first channel's plane starts that many planes in.
      {"planar", {0, 0, 3, 2}, {1, 2, 2, 0, 1, 0, 0, 0}, 16, {2, 8, 8, 1, 4, 1}},
      {"constant along y", {0, 0, 7, 1000}, {0, static_cast<std::uint64_t>(-1), 1, 1, 0, 0, 1, 1},
       8, {-1, 0, 0, 1, 0, 1}},
      {"constant along x", {0, 0, 1000, 2}, {0, 1, 1, 0, 0, 1, 0, 0}, 8, {1, 0, 1, 0, 4, 1}},
      {"empty", {4, 4, 4, 9}, {0, 1, 1, 0, 0, 0, 0, 0}, 0, {1, 0, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PixelBuffer buffer(context, heap, c.bounds, c.layout, true);
    EXPECT_EQ(buffer.size(), c.size);
    EXPECT_EQ(buffer.descriptor(), c.descriptor);
    // Zero fill was requested, and it has to cover the padding at the ends of rows as well.
    for (std::uint64_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer.data()[i], 0);
  }
}

TEST_F(RasterBuffers, InvalidSizesAreRefusedBeforeAllocating) {
  const std::uint64_t before = heap.bytes_held();
  const PlaneLayout layout{0, 1, 1, 0, 0, 0, 0, 0};
  // The first rectangle is -1 wide and the second -1 high; neither may take anything from the
  // heap.
  EXPECT_THROW(PixelBuffer(context, heap, {5, 0, 4, 1}, layout, false), std::invalid_argument);
  EXPECT_THROW(PixelBuffer(context, heap, {0, 5, 1, 4}, layout, false), std::invalid_argument);
  EXPECT_EQ(heap.bytes_held(), before);
  // Constant along a direction ignores that direction's extent.
  PlaneLayout constant = layout;
  // The same -1 height is accepted now, because one row is stored whatever the bounds say.
  constant.constantY = 1;
  EXPECT_NO_THROW(PixelBuffer(context, heap, {0, 5, 1, 4}, constant, false));
  // The whole 32-bit range: sizes overflow.
  PlaneLayout wide{0, 4, 4, 0, 1, 0, 0, 0};
  // A single channel plane would already need 2^32 bytes per row times 2^32 - 1 rows, which is
  // beyond a signed 64-bit size.
  EXPECT_THROW(PixelBuffer(context, heap, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, wide, false),
               std::overflow_error);
  // A first channel outside the pixel.
  EXPECT_THROW(PixelBuffer(context, heap, {0, 0, 1, 1}, {4, 1, 3, 0, 0, 0, 0, 0}, false),
               std::invalid_argument);
}

// Builds a layout in one expression for the case tables. Shape and alpha are the kind numbers of
// RasterLayout, and its flags keep their defaults.
RasterLayout LayoutOf(std::uint64_t leading, std::uint64_t n, std::uint64_t pixel, bool reversed,
                      std::int32_t arrangement, std::uint32_t shape, std::uint32_t alpha,
                      bool colour, bool constantX = false, bool constantY = false) {
  RasterLayout l;
  l.leadingChannels = leading;
  l.colourChannels = n;
  l.pixelChannels = pixel;
  l.reversed = reversed;
  l.arrangement = arrangement;
  l.shapeKind = shape;
  l.alphaKind = alpha;
  l.colourPresent = colour;
  l.constantX = constantX;
  l.constantY = constantY;
  return l;
}

TEST_F(RasterBuffers, RasterLayouts) {
  struct Case {
    const char* what;
    mvk::int_rectangle bounds;
    RasterLayout layout;
    std::uint64_t size;
    // Expected descriptors of shape, alpha, colour (channel count 0: absent).
    PlaneDescriptor planes[3];
  };
  // Stands for a plane that the case does not have; its channel count of 0 makes the loop below
  // pass over it.
  const PlaneDescriptor none{0, 0, 0, 0, 0, 0};
  // BGRA has 3 columns of 4 bytes, so 12 per row and 24 in all, with alpha at 3 and red at 2. BGRX
  // has the same size, but its leading channel belongs to no plane, so colour is the one real
  // plane and is packed. Plane regions add 2 rows of 4 bytes for shape to 2 rows of 12 for colour.
  const Case cases[] = {
      {"BGRA", {0, 0, 3, 2}, LayoutOf(0, 3, 4, true, kInterleaved, 0, 3, true), 24,
       {none, {-1, 3, 0, 4, 12, 0}, {3, 2, -1, 4, 12, 0}}},
      {"BGRX", {0, 0, 3, 2}, LayoutOf(1, 3, 4, true, kInterleaved, 0, 0, true), 24,
       {none, none, {3, 2, -1, 4, 12, 1}}},
      {"one row", {0, 0, 5, 40}, LayoutOf(0, 3, 4, true, kInterleaved, 0, 3, true, false, true), 20,
       {none, {-1, 3, 0, 4, 0, 0}, {3, 2, -1, 4, 0, 0}}},
      {"shape and alpha, one byte each, not reversed", {0, 0, 2, 2},
       LayoutOf(0, 1, 2, false, kInterleaved, 2, 3, false), 8,
       {{-1, 0, 0, 2, 4, 0}, {-1, 1, 0, 2, 4, 0}, none}},
      {"plane regions", {0, 0, 3, 2}, LayoutOf(0, 3, 3, false, kPlaneRegions, 2, 0, true), 8 + 24,
       {{-1, 0, 0, 1, 4, 1}, none, {3, 0, 1, 3, 12, 1}}},
      {"channel planes", {0, 0, 3, 2}, LayoutOf(0, 3, 1, true, kChannelPlanes, 0, 3, true), 32,
       {none, {-1, 24, 0, 1, 4, 1}, {3, 16, -8, 1, 4, 0}}},
      {"packed single plane", {0, 0, 3, 2},
       LayoutOf(0, 1, 1, false, kChannelPlanes, 2, 1, false), 8,
       {{-1, 0, 0, 1, 4, 1}, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raster raster(context, heap, c.bounds, c.layout, true);
    EXPECT_EQ(raster.size(), c.size);
    const PlaneView* views[3] = {raster.shape(), raster.alpha(), raster.colour()};
    for (int plane = 0; plane < 3; ++plane) {
      // An absent plane may have a null view, so there is nothing to dereference.
      if (c.planes[plane].channelCount == 0) continue;
      ASSERT_NE(views[plane], nullptr) << plane;
      EXPECT_EQ(*views[plane]->descriptor, c.planes[plane]) << plane;
      // Compared by address: stored planes share the raster's own bounds object as their origin.
      EXPECT_EQ(views[plane]->origin, &raster.bounds());
    }
  }
}

// The bounds start at (10, 20) to show that walkers take absolute coordinates and subtract the
// origin themselves.
TEST_F(RasterBuffers, BGRAPixelBytes) {
  Raster raster(context, heap, {10, 20, 13, 22}, LayoutOf(0, 3, 4, true, kInterleaved, 0, 3, true),
                true);
  PlaneCursor* colour = MakePlaneWalker(heap, *raster.colour());
  PlaneCursor* alpha = MakePlaneWalker(heap, *raster.alpha());
  // SetRow has to come before At, which adds to the current row pointer. Row 21 is one row below
  // the origin, so the pointer moves 12 bytes.
  colour->SetRow(21);
  alpha->SetRow(21);
  // Column 12 adds 2 * 4 to the row and 2 for the first offset, reaching byte 22, which is red.
  std::uint8_t* pixel = colour->At(12);
  // The step is -1, so green goes to byte 21 and blue to byte 20; alpha, with first offset 3, goes
  // to byte 23.
  const std::int64_t step = colour->descriptor->channelStep;
  pixel[0] = 0xA0;         // red
  pixel[step] = 0xB0;      // green
  pixel[2 * step] = 0xC0;  // blue
  *alpha->At(12) = 0xFF;
  const std::uint8_t* bytes = raster.data() + 12 + 2 * 4;  // row 1, column 2
  EXPECT_EQ(bytes[0], 0xC0);
  EXPECT_EQ(bytes[1], 0xB0);
  EXPECT_EQ(bytes[2], 0xA0);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST_F(RasterBuffers, ConstantPlanesAndPainterViews) {
  // Shape constant one, alpha shared with the shape: the painter's views
  // leave the constant out.
  Raster constant(context, heap, {0, 0, 2, 2}, LayoutOf(0, 1, 1, false, kInterleaved, 1, 2, true),
                  false);
  ASSERT_NE(constant.shape(), nullptr);
  EXPECT_EQ(constant.shape()->data, OneSample());
  EXPECT_EQ(constant.shape()->origin, &context.origin_rectangle());
  // Alpha kind 2 repeats the shape pointer, even when that is the constant view.
  EXPECT_EQ(constant.alpha(), constant.shape());
  EXPECT_EQ(constant.painterViews()[0], nullptr);
  EXPECT_EQ(constant.painterViews()[1], nullptr);
  EXPECT_EQ(constant.painterViews()[2], constant.colour());

  // Here the shared shape is stored in the buffer, so the painter receives it in both slots.
  Raster shared(context, heap, {0, 0, 2, 2}, LayoutOf(0, 1, 1, false, kInterleaved, 2, 2, false),
                false);
  EXPECT_EQ(shared.painterViews()[1], shared.painterViews()[0]);
  EXPECT_NE(shared.painterViews()[0], nullptr);
}

TEST_F(RasterBuffers, RasterRefusesPixelsTooSmallForTheirPlanes) {
  // Alpha and three colour channels need 4 samples, but the pixel has 3.
  EXPECT_THROW(Raster(context, heap, {0, 0, 2, 2},
                      LayoutOf(0, 3, 3, false, kInterleaved, 0, 3, true), false),
               std::invalid_argument);
  // The pixel is large enough this time; the width of -2 is what gets refused.
  EXPECT_THROW(Raster(context, heap, {0, 0, -2, 2},
                      LayoutOf(0, 3, 4, false, kInterleaved, 0, 3, true), false),
               std::invalid_argument);
  // A raster made on the heap is released with its mark.
  mvk::transient_heap::mark mark(heap);
  Raster* made = MakeRaster(heap, context, heap, {0, 0, 4, 4},
                            LayoutOf(0, 3, 4, true, kInterleaved, 0, 3, true));
  // Four columns of 4 bytes make 16 per row, times four rows.
  EXPECT_EQ(made->size(), 64u);
}

// Pulls one row of a painter: the segment kind of every column.
std::vector<std::uint64_t> Kinds(RasterPainter& painter, std::int32_t y, std::int32_t x0,
                                 std::int32_t x1) {
  std::vector<std::uint64_t> kinds;
  // The row is chosen before any column is asked for.
  painter.SetYImpl(y);
  for (std::int32_t x = x0; x < x1;) {
    // SetXImpl returns the end of the segment that starts at x, and segmentKind then holds for
    // every column up to that end. The end has to lie past x for the walk to advance.
    const std::int32_t end = painter.SetXImpl(x, x1);
    EXPECT_GT(end, x);
    for (; x < end; ++x) kinds.push_back(painter.segmentKind);
  }
  return kinds;
}

TEST_F(RasterBuffers, FastPixelBufferPainterPresentsItsPlanes) {
  Raster raster(context, heap, {0, 0, 4, 3}, LayoutOf(0, 3, 4, true, kInterleaved, 0, 3, true),
                true);
  FastPixelBufferRasterPainter* painter =
      MakeFastPixelBufferRasterPainter(heap, context, {0, 0, 4, 3}, raster.painterViews());
  EXPECT_EQ(painter->flags(), kPlainRasterSource | kNotSteppedByRow);
  // The painter reports unbounded bounds although a 4 by 3 rectangle was passed in.
  EXPECT_EQ(painter->bounds(), kUnboundedRect);
  EXPECT_EQ(painter->tripleCount(), 1u);
  // Starting in the middle of the row still yields a single segment that runs to the limit.
  EXPECT_EQ(painter->SetXImpl(1, 4), 4);
  EXPECT_EQ(Kinds(*painter, 1, 0, 4), std::vector<std::uint64_t>(4, 0));
  EXPECT_FALSE(painter->alphaIsOne());
  EXPECT_EQ(painter->GetGPUElementKind(), kGPUNone);

  // Its moving walkers go to the set; a blitter's row change moves them.
  BlitWalkerSet set(heap);
  painter->AttachToBlitWalkerSet(set);
  // Alpha and colour are the two walkers; this raster has no shape plane.
  EXPECT_EQ(set.walkers.size(), 2u);
  EXPECT_EQ(set.painters.size(), 0u);
  set.SetRow(2);
  // Row 2 starts at 2 * 16, and alpha is byte 3 of its pixel.
  EXPECT_EQ(painter->alphaWalker()->At(0), raster.data() + 2 * 16 + 3);
  set.IncrementRow();
  // Three rows fill 48 bytes, so this is one past the end: the pointer is compared, not read.
  EXPECT_EQ(painter->alphaWalker()->row, raster.data() + 3 * 16);
}

// The views are passed directly, because painterViews() would have replaced the constant ones with
// null.
TEST_F(RasterBuffers, SetPlanesRecordsConstantOnesForOneTripleOnly) {
  const PlaneView one{&context.origin_rectangle(), &context.constant_plane_descriptor(),
                      OneSample(), 0};
  const PlaneView* views[3] = {&one, &one, nullptr};
  FastPixelBufferRasterPainter* painter =
      MakeFastPixelBufferRasterPainter(heap, context, {}, views);
  EXPECT_TRUE(painter->shapeIsOne());
  EXPECT_TRUE(painter->alphaIsOne());
  WalkerTriple triples[2] = {painter->currentTriple(), painter->currentTriple()};
  // Both triples are copies of the one that had the flags set, so the count of 2 is what makes the
  // difference here.
  painter->SetPlanes(2, triples, kUnboundedRect, 0);
  EXPECT_FALSE(painter->shapeIsOne());
  EXPECT_FALSE(painter->alphaIsOne());
}

TEST_F(RasterBuffers, GPUHooksOfConstantAndBufferPlanes) {
  // Both steps are zero, so the planes are constant, yet their data is neither of the shared
  // samples. The values therefore have to be read from memory.
  static const PlaneDescriptor kConstantGrey{-1, 0, 0, 0, 0, 1};
  static const PlaneDescriptor kConstantColour{3, 2, -1, 0, 0, 0};
  std::uint8_t grey = 128;
  std::uint8_t bgr[3] = {10, 20, 30};
  const PlaneView shape{&context.origin_rectangle(), &kConstantGrey, &grey, 0};
  const PlaneView colour{&context.origin_rectangle(), &kConstantColour, bgr, 0};
  const PlaneView* views[3] = {&shape, nullptr, &colour};
  FastPixelBufferRasterPainter* painter =
      MakeFastPixelBufferRasterPainter(heap, context, {}, views);
  gpu::gpuElementAttributes element;
  // The clip hook takes its opacity from the shape plane, here the single grey sample.
  painter->CompositeClip(element);
  EXPECT_EQ(element.opacity, 128);
  painter->CompositeMask(element);  // no alpha plane: nothing
  EXPECT_EQ(element.opacity, 128);
  painter->CompositeColor(element);
  EXPECT_TRUE(element.hasColor);
  EXPECT_EQ(element.color[0], 30);  // channel 0 at the first offset, 2
  // Channel 2 lies at 2 + 2 * -1 = 0, the first byte of bgr.
  EXPECT_EQ(element.color[2], 10);

  // A buffer shape is not for the GPU; a constant-zero alpha marks nothing.
  Raster raster(context, heap, {0, 0, 2, 2}, LayoutOf(0, 1, 1, false, kInterleaved, 2, 0, false),
                true);
  const PlaneView zero{&context.origin_rectangle(), &context.constant_plane_descriptor(),
                       ZeroSample(), 0};
  const PlaneView* buffer[3] = {raster.shape(), nullptr, nullptr};
  // The shape is the same buffer plane as in the other array, so the different exception below
  // comes from the zero alpha, which takes precedence over the unsupported shape.
  const PlaneView* zeroAlpha[3] = {raster.shape(), &zero, nullptr};
  gpu::gpuElementAttributes other;
  // Written out as try and catch because the message is checked too; FAIL() reports the case where
  // nothing is thrown.
  try {
    MakeFastPixelBufferRasterPainter(heap, context, {}, buffer)->CompositeClip(other);
    FAIL();
  } catch (const gpu::GLES2UnimplementedException& e) {
    EXPECT_STREQ(e.what(), "CompositeClip - Unsupported data format");
  }
  EXPECT_THROW(MakeFastPixelBufferRasterPainter(heap, context, {}, zeroAlpha)->CompositeClip(other),
               gpu::GLES2NonMarkingObjectException);
  // No colour plane: nothing to give.
  EXPECT_NO_THROW(MakeFastPixelBufferRasterPainter(heap, context, {}, buffer)->CompositeColor(other));
}

}  // namespace
}  // namespace morvane::imaging_model
