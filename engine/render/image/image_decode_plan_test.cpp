#include "engine/render/image/image_decode_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include "engine/render/testing/image_info_support.h"

namespace morvane::pdf::render {
namespace {

using testing::TestImageInfo;

TEST(ImageDecodePlanTest, ReductionFactors) {
  struct Case {
    double scale;
    std::int32_t factor;
    std::int32_t shift;
  } cases[] = {
      {1, 1, 0},    {0.51, 1, 0},  {0.5, 2, 1},   {0.3, 3, 1},    {0.26, 3, 1}, {0.25, 4, 2},
      {0.1, 10, 3}, {0.05, 20, 4}, {0.02, 32, 5}, {0.001, 32, 5}, {8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const Matrix m{c.scale, 0, 0, c.scale, 0, 0};
    EXPECT_EQ(GetImageReductionFactor(m), c.factor);
    EXPECT_EQ(PlanImageDecode(TestImageInfo(100, 100, 8, 1), {0, 0, 1000, 1000}, m).thumbnailShift,
              c.shift);
  }
  // The more stretched direction decides.
  EXPECT_EQ(GetImageReductionFactor({0.02, 0, 0, 0.6, 0, 0}), 1);
}

TEST(ImageDecodePlanTest, WindowsAgainstTheClip) {
  const ImageInfo gray1 = TestImageInfo(100, 100, 1, 1);
  // Inside the clip: the whole image.
  ImageDecodePlan plan = PlanImageDecode(gray1, {0, 0, 500, 500}, {1, 0, 0, 1, 10, 10});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 100, 100}));
  EXPECT_EQ(plan.matrix, (Matrix{1, 0, 0, 1, 10, 10}));
  // Outside it: nothing.
  plan = PlanImageDecode(gray1, {0, 0, 50, 50}, {1, 0, 0, 1, 200, 200});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 0, 0}));
  // Singular: nothing, through the identity.
  plan = PlanImageDecode(gray1, {0, 0, 50, 50}, {1, 2, 2, 4, 5, 5});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 0, 0}));
  EXPECT_EQ(plan.matrix, Matrix());
  // Cut on the left: one device pixel of margin, x0 down to a byte (8
  // one-bit samples).
  plan = PlanImageDecode(gray1, {13, 0, 100, 100}, {1, 0, 0, 1, 0, 0});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{8, 0, 100, 100}));
}

TEST(ImageDecodePlanTest, AClippedWindowHoldsWhatTheFilterReads) {
  // 8-bit gray blown up 4 times, the clip across its middle: without a
  // filter, the samples the clip's pixels reach and a pixel more; with one
  // reaching 2 samples before and 3 after, those too, in the samples the
  // chain delivers (halved when the image is drawn small).
  const ImageInfo gray8 = TestImageInfo(100, 100, 8, 1);
  const Matrix blownUp{4, 0, 0, 4, 0, 0};
  Matrix asked;
  const FilterReachOf reach = [&asked](const Matrix& m) {
    asked = m;
    return mvk::int_rectangle{-2, -2, 3, 3};
  };
  EXPECT_EQ(PlanImageDecode(gray8, {100, 100, 200, 200}, blownUp).window,
            (mvk::int_rectangle{24, 24, 51, 51}));
  EXPECT_EQ(PlanImageDecode(gray8, {100, 100, 200, 200}, blownUp, nullptr, false, reach).window,
            (mvk::int_rectangle{22, 22, 54, 54}));
  EXPECT_EQ(asked, blownUp);
  const ImageDecodePlan small =
      PlanImageDecode(gray8, {10, 10, 20, 20}, {0.4, 0, 0, 0.4, 0, 0}, nullptr, false, reach);
  EXPECT_EQ(asked, (Matrix{0.8, 0, 0, 0.8, 0, 0}));
  EXPECT_EQ(small.window, (mvk::int_rectangle{18, 18, 59, 60}));  // y1 to a whole block
}

TEST(ImageDecodePlanTest, AlignmentUnderReduction) {
  struct Case {
    const char* name;
    std::int64_t bpc;
    std::uint64_t components;
    mvk::int_rectangle window;
  } cases[] = {
      // Samples 29.5 .. 201.5 across and 19.5 .. 121.5 down reach the clip:
      // x0 steps by lcm(8, 2b) / b samples, y0 and y1 by 2 rows.
      {"8-bit RGB: steps of 2", 8, 3, {28, 18, 200, 122}},
      {"8-bit gray: steps of 2", 8, 1, {28, 18, 200, 122}},
      {"4-bit gray: steps of 2", 4, 1, {28, 18, 200, 122}},
      {"2-bit gray: steps of 4", 2, 1, {28, 18, 200, 122}},
      {"1-bit gray: steps of 8", 1, 1, {24, 18, 200, 122}},
      {"2-bit RGB: steps of 4", 2, 3, {28, 18, 200, 122}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDecodePlan plan = PlanImageDecode(TestImageInfo(200, 200, c.bpc, c.components),
                                                 {16, 11, 100, 60}, {0.5, 0, 0, 0.5, 0.25, 0.25});
    EXPECT_EQ(plan.thumbnailShift, 1);
    EXPECT_EQ(plan.window, c.window);
    // The plan's matrix maps pixels of the halved image.
    EXPECT_EQ(plan.matrix, (Matrix{1, 0, 0, 1, 0.25, 0.25}));
  }
}

// A codec that reduces by up to max_scale (JPEG: 2, 4, 8; JPEG 2000: as
// many levels as it has), rounding the size up.
class ReducingCodec final : public ImageStream {
 public:
  ReducingCodec(int max_scale, int component_bits)
      : max_scale_(max_scale), component_bits_(component_bits) {}

  int StartDecode(int scale, std::int32_t* width, std::int32_t* height) override {
    asked = scale;
    const int applied = std::min(scale, max_scale_);
    if (applied < 2) return 0;
    *width = (*width + applied - 1) / applied;
    *height = (*height + applied - 1) / applied;
    return applied;
  }
  bool DefinesBitsPerComponent() override { return false; }
  bool CanDecodeAlpha() override { return false; }
  void SelectColorChannels(bool) override {}
  bool ColorChannelsSelected() override { return true; }
  int BitsPerComponent() override { return 8; }
  int ComponentBits(int) override { return component_bits_; }
  std::optional<ImageColorSpace> GetColorSpace() override { return std::nullopt; }
  bool HasAlpha() override { return false; }
  bool GetDecodeWarning(int&, int&, int&) override { return false; }
  void GetReducedSampleCentre(int scale, double* x, double* y) override {
    if (centre) {
      *x = centre->x;
      *y = centre->y;
    } else {
      ImageStream::GetReducedSampleCentre(scale, x, y);
    }
  }

  int asked = 0;
  // Where the first reduced sample's centre lies (JPEG 2000: on a sample of
  // the full-size grid); unset, the centre of the first block.
  std::optional<Point> centre;

 private:
  int max_scale_;
  int component_bits_;
};

TEST(ImageDecodePlanTest, NativeReduction) {
  struct Case {
    const char* name;
    double scale;
    int max_scale;
    int component_bits;
    bool conditional;
    bool indexed;
    int asked;
    std::int32_t levels;
    std::int32_t shift;
    std::int32_t width;
  } cases[] = {
      {"JPEG takes all of 4x", 0.25, 8, 8, false, false, 4, 2, 0, 25},
      {"JPEG takes 8x of 32x", 0.02, 8, 8, false, false, 8, 3, 2, 13},
      {"JPEG 2000 with one level", 0.25, 2, 8, true, false, 4, 1, 1, 50},
      {"refused", 0.25, 1, 8, false, false, 4, 0, 2, 100},
      {"no reduction needed", 1, 8, 8, false, false, 0, 0, 0, 100},
      {"JPEG 2000, 4-bit samples", 0.25, 8, 4, true, false, 0, 0, 2, 100},
      {"JPEG 2000, Indexed", 0.25, 8, 8, true, true, 0, 0, 2, 100},
      {"JPEG, Indexed", 0.25, 8, 8, false, true, 4, 2, 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageInfo info = TestImageInfo(100, 100, 8, 1);
    info.indexed = c.indexed;
    ReducingCodec codec(c.max_scale, c.component_bits);
    const ImageDecodePlan plan = PlanImageDecode(
        info, {0, 0, 1000, 1000}, {c.scale, 0, 0, c.scale, 3, 4}, &codec, c.conditional);
    EXPECT_EQ(codec.asked, c.asked);
    EXPECT_EQ(plan.nativeReductionLevels, c.levels);
    EXPECT_EQ(plan.thumbnailShift, c.shift);
    EXPECT_EQ(plan.imageWidth, c.width);
    EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, c.width, c.width}));
    // The plan's matrix maps output pixels: both reductions together.
    const double total = c.scale * (1 << (c.levels + c.shift));
    EXPECT_EQ(plan.matrix, (Matrix{total, 0, 0, total, 3, 4}));
  }
}

// Reduced samples that sit on every 4th full-size sample (centre 0.5 and,
// with an image origin of 3 on the codec's grid, 1.5) rather than on the
// centres of 4 x 4 blocks (2): the matrix moves by the difference, in
// full-size samples, so the image is not drawn 1.5 samples right and down.
TEST(ImageDecodePlanTest, NativeReductionFollowsWhereTheReducedSamplesSit) {
  const ImageInfo info = TestImageInfo(100, 100, 8, 1);
  struct Case {
    const char* name;
    std::optional<Point> centre;
    double e;
    double f;
  } cases[] = {
      {"block means", std::nullopt, 3, 4},
      {"every 4th sample", Point{0.5, 0.5}, 3 - 1.5 * 0.25, 4 - 1.5 * 0.25},
      {"every 4th sample past an origin of 3", Point{1.5, 0.5}, 3 - 0.5 * 0.25, 4 - 1.5 * 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReducingCodec codec(8, 8);
    codec.centre = c.centre;
    const ImageDecodePlan plan =
        PlanImageDecode(info, {0, 0, 1000, 1000}, {0.25, 0, 0, 0.25, 3, 4}, &codec, true);
    EXPECT_EQ(plan.nativeReductionLevels, 2);
    EXPECT_EQ(plan.matrix, (Matrix{1, 0, 0, 1, c.e, c.f}));
  }
  // Rotated a quarter turn: x of the image runs down the device.
  ReducingCodec codec(8, 8);
  codec.centre = Point{0.5, 2};
  const ImageDecodePlan plan =
      PlanImageDecode(info, {0, 0, 1000, 1000}, {0, 0.25, -0.25, 0, 30, 4}, &codec, true);
  EXPECT_EQ(plan.matrix, (Matrix{0, 1, -1, 0, 30, 4 - 1.5 * 0.25}));
}

}  // namespace
}  // namespace morvane::pdf::render
