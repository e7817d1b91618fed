/*
 * Runs small images held in memory through a planned chain and compares the bytes that come out.
 * The tests build an ImageInfo and a buffer pipe, let PlanImageDecode choose window and shift,
 * then drain the chain's rows. Between them they cover both places of the colour conversion, the
 * colour-key path and a window on packed samples. The scope's heap holds the pipes, so it is
 * declared before them.
 */
#include "engine/render/image/image_pipe_chain.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/colour/indexed_color_space.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/testing/image_info_support.h"

namespace morvane::pdf::render {
namespace {

using ChainBytes = std::vector<std::uint8_t>;

color::ColorSpaceRef ChainDeviceSpace(std::int32_t family) {
  return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                       family);
}

ImageInfo ChainTestInfo(std::int32_t width, std::int32_t height, std::int64_t bpc,
                        color::ColorSpaceRef space) {
  // A null space stands for one component, since there is no space to ask.
  ImageInfo info = testing::TestImageInfo(width, height, bpc, space ? space->ComponentCount() : 1);
  info.color_space = std::move(space);
  return info;
}

// Every row the chain gives, one after the other.
ChainBytes ChainRows(ImagePipe& pipe) {
  ChainBytes out;
  const mvk::int_rectangle& bounds = *pipe.GetBounds();
  for (std::int32_t y = bounds.y0; y < bounds.y1; ++y) {
    const std::uint8_t* row = pipe.NextRow();
    // The bytes are copied at once because a pipe may fill the same row buffer again on the next
    // call.
    out.insert(out.end(), row, row + pipe.GetRowBytes());
  }
  return out;
}

TEST(ImagePipeChainTest, GrayToRGBAfterTheReduction) {
  mvk::transient_heap_scope scope;
  const ImageInfo info = ChainTestInfo(4, 2, 8, ChainDeviceSpace(color::kDeviceGray));
  // The pipes truncate twice, not once: across, the rows become 50 227 and 55 75; down, (50 + 55)
  // >> 1 = 52 and (227 + 75) >> 1 = 151. The result here equals that of a single division by 4.
  const ChainBytes samples{0, 100, 200, 255, 50, 60, 70, 80};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
  const ImageDecodePlan plan = PlanImageDecode(info, {0, 0, 100, 100}, {0.5, 0, 0, 0.5, 0, 0});
  ASSERT_EQ(plan.thumbnailShift, 1);
  ImagePipe* pipe = MakeImagePipeChain(scope.heap(), *source, info, plan,
                                       ChainDeviceSpace(color::kDeviceRGB).get(), 1);
  EXPECT_EQ(*pipe->GetBounds(), (mvk::int_rectangle{0, 0, 2, 1}));
  EXPECT_EQ(pipe->GetBitsPerPixel(), 24u);
  // (0 + 100 + 50 + 60) / 4 = 52, (200 + 255 + 70 + 80) / 4 = 151.
  EXPECT_EQ(ChainRows(*pipe), (ChainBytes{52, 52, 52, 151, 151, 151}));
}

TEST(ImagePipeChainTest, IndexedIsConvertedBeforeTheReduction) {
  mvk::transient_heap_scope scope;
  const ChainBytes palette{0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
  auto indexed = std::make_shared<pdfcolor::IndexedColorSpace>(
      &GetMorvaneContext(), ChainDeviceSpace(color::kDeviceRGB), 3, palette.data(),
      palette.data() + palette.size());
  ImageInfo info = ChainTestInfo(2, 2, 2, indexed);
  info.indexed = true;
  // Indices 0 1 / 2 3: averaging the indices would give colour 1 or 2;
  // averaging the colours gives their mean.
  const ChainBytes samples{0x10, 0xB0};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
  const ImageDecodePlan plan = PlanImageDecode(info, {0, 0, 100, 100}, {0.5, 0, 0, 0.5, 0, 0});
  ImagePipe* pipe = MakeImagePipeChain(scope.heap(), *source, info, plan,
                                       ChainDeviceSpace(color::kDeviceRGB).get(), 1);
  EXPECT_EQ(ChainRows(*pipe), (ChainBytes{127, 63, 127}));
}

TEST(ImagePipeChainTest, ColorKeySkipsDecodeAndConversion) {
  mvk::transient_heap_scope scope;
  ImageInfo info = ChainTestInfo(3, 1, 8, ChainDeviceSpace(color::kDeviceGray));
  const std::int32_t ranges[] = {10, 20};
  const double decode[] = {1, 0};
  info.color_key_ranges = ranges;
  info.mask_kind = ImageInfo::kColorKey;
  info.decode = decode;
  info.inverted = true;
  // 15 lies within 10 to 20 and becomes 0; 21 and 9 lie just outside and become 255. Had the
  // inverted Decode been applied, these would be swapped.
  const ChainBytes samples{15, 21, 9};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 1);
  const ImageDecodePlan plan = PlanImageDecode(info, {0, 0, 100, 100}, {1, 0, 0, 1, 0, 0});
  ImagePipe* pipe = MakeImagePipeChain(scope.heap(), *source, info, plan,
                                       ChainDeviceSpace(color::kDeviceRGB).get(), 1);
  EXPECT_EQ(pipe->GetBitsPerPixel(), 8u);
  EXPECT_EQ(ChainRows(*pipe), (ChainBytes{0, 255, 255}));
}

TEST(ImagePipeChainTest, WindowAndDecodeOfAOneBitImage) {
  mvk::transient_heap_scope scope;
  // 16 x 2 1-bit gray with [1 0]: the widening tables invert, no decode
  // pipe follows. Only samples 8.. reach the clip.
  ImageInfo info = ChainTestInfo(16, 2, 1, ChainDeviceSpace(color::kDeviceGray));
  const double decode[] = {1, 0};
  info.decode = decode;
  info.inverted = true;
  // The window starts at sample 8, so byte 1 of each row is used: 0xF0 and 0x0F. Inverted, the
  // first gives four 0 then four 255, and the second the reverse. The clip begins at 12, yet
  // samples 8 to 11 come out too, as the window starts on a whole byte.
  const ChainBytes samples{0x00, 0xF0, 0xFF, 0x0F};
  BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
  const ImageDecodePlan plan = PlanImageDecode(info, {12, 0, 100, 100}, {1, 0, 0, 1, 0, 0});
  ASSERT_EQ(plan.window, (mvk::int_rectangle{8, 0, 16, 2}));
  ImagePipe* pipe = MakeImagePipeChain(scope.heap(), *source, info, plan,
                                       ChainDeviceSpace(color::kDeviceGray).get(), 1);
  EXPECT_EQ(ChainRows(*pipe), (ChainBytes{0, 0, 0, 0, 255, 255, 255, 255,  //
                                          255, 255, 255, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace morvane::pdf::render
