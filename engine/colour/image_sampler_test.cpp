#include "engine/colour/image_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/foundation/base/exceptions.h"

namespace morvane::imaging_model {
namespace image_sampler_test {

using Tiler = PatternTilerImageSamplerTraits;

// A raster of its own: planar (a plane per channel) or interleaved.
struct TestRaster {
  TestRaster(const mvk::int_rectangle& b, int channels, bool planar) : bounds(b) {
    const std::int64_t w = b.x1 - b.x0, h = b.y1 - b.y0;
    bytes.assign(static_cast<std::size_t>(w * h * channels), 0);
    view.bounds = b;
    view.channels = channels;
    view.planar = planar;
    view.pixelStride = planar ? 1 : channels;
    view.rowStride = w * view.pixelStride;
    view.channelStride = planar ? w * h : 1;
    view.base = bytes.data();
  }
  void Fill(const std::function<std::uint8_t(std::int32_t, std::int32_t, int)>& f) {
    for (std::int32_t y = bounds.y0; y < bounds.y1; ++y)
      for (std::int32_t x = bounds.x0; x < bounds.x1; ++x)
        for (int c = 0; c < view.channels; ++c) At(x, y, c) = f(x, y, c);
  }
  std::uint8_t& At(std::int32_t x, std::int32_t y, int c = 0) {
    return view.PixelAt(x, y)[view.firstOffset + c * view.channelStride];
  }

  mvk::int_rectangle bounds;
  std::vector<std::uint8_t> bytes;
  SampledRasterView view;
};

class ImageSamplers : public ::testing::Test {
 protected:
  SamplingRequest Request(const TestRaster& r, const mvk::int_rectangle& domain, const Matrix& map,
                          const mvk::int_rectangle& output) {
    SamplingRequest q;
    q.context = &GetMorvaneContext();
    q.map = map;
    q.domain = domain;
    q.source = r.view;
    q.output = {output, output.x0, output.x1};
    return q;
  }
  // Output sample of channel c at device column x of the sampler's row.
  static int Out(const base_image_sampler<Tiler>& s, std::int32_t x, int c = 0) {
    const SamplerOutputRow row = s.GetOutputRow();
    return row.data[row.layout.firstOffset + (x - row.x0) * row.layout.xStep +
                    c * row.layout.channelStep];
  }

  mvk::transient_heap heap{16384, 4096};
};

// The filter bank's choices at the scales the tiler meets.
TEST_F(ImageSamplers, FilterDescriptions) {
  const struct {
    int kind, subKind;
    double scale;
    FilterKernel kernel;
    int taps, phases, reachX0;
    bool shift;
  } cases[] = {
      {3, 5, 1.0, FilterKernel::kBSpline, 4, 32, -2, true},
      {3, 5, 0.5, FilterKernel::kBSpline, 8, 16, -4, true},
      {3, 5, 0.1, FilterKernel::kBox, 10, 4, -5, true},
      {3, 5, 0.01, FilterKernel::kBox, 16, 2, -8, true},
      {3, 0, 5.0, FilterKernel::kMitchellNetravali, 4, 32, -2, true},
      {3, 0, 2.0, FilterKernel::kKeys, 4, 32, -2, true},
      {2, 0, 1.0, FilterKernel::kTent, 2, 32, -1, true},
      {2, 0, 0.5, FilterKernel::kTent, 4, 16, -2, true},
      {2, 0, 0.1, FilterKernel::kBox, 10, 4, -5, true},
      {7, 0, 1.0, FilterKernel::kLanczos3, 6, 32, -3, true},
      {9, 0, 1.0, FilterKernel::kLanczos4, 8, 32, -4, true},
      {9, 0, 0.8, FilterKernel::kLanczos4, 10, 26, -5, true},
      {7, 0, 0.001, FilterKernel::kBox, 66, 2, -33, true},
      {0, 0, 1.0, FilterKernel::kBox, 1, 32, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << "." << c.subKind << " at " << c.scale);
    const FilterDescription f = MakeFilterDescription(c.kind, c.subKind, c.scale, 0);
    EXPECT_EQ(f.kernel, c.kernel);
    EXPECT_EQ(f.taps, c.taps);
    EXPECT_EQ(FilterPhaseCount(f), c.phases);
    EXPECT_EQ(f.reach.x0, c.reachX0);
    EXPECT_EQ(f.reach.y0, c.reachX0);
    EXPECT_EQ(f.shiftOnNegativePhase, c.shift);
    EXPECT_DOUBLE_EQ(f.step * f.taps, 2 * f.support);
  }
  // Keys at an enlargement of 2 with the base 0.25: a = −0.5.
  EXPECT_DOUBLE_EQ(MakeFilterDescription(3, 0, 2.0, 0).a, -0.5);
  // Shrinking with the cubic family at 0.8 (second scale 0.8): a = −0.6.
  EXPECT_NEAR(MakeFilterDescription(3, 0, 0.8, 0).a, -0.6, 1e-12);
  // Scale 0.5 (B-spline): r = 4, h = 0.5.
  EXPECT_DOUBLE_EQ(MakeFilterDescription(3, 5, 0.5, 0).radius, 4);
  EXPECT_DOUBLE_EQ(MakeFilterDescription(3, 5, 0.5, 0).step, 0.5);
  // The reach of a domain: by the whole window on every side (mode 0), or
  // by the window's own offsets (mode 1).
  const FilterDescription b = MakeFilterDescription(3, 5, 1.0, 0);
  EXPECT_EQ(b.reach, (mvk::int_rectangle{-2, -2, 3, 3}));
  EXPECT_EQ(FilterReach({0, 0, 10, 5}, b, 0), (mvk::int_rectangle{-6, -6, 16, 11}));
  EXPECT_EQ(FilterReach({0, 0, 10, 5}, b, 1), (mvk::int_rectangle{-2, -2, 13, 8}));
}

TEST_F(ImageSamplers, RowFunctions) {
  const auto rowOf = [](int kind, int sub, double s) {
    return ChooseSamplerRowFunction(MakeFilterDescription(kind, sub, s, 0));
  };
  // One row function per tap count from 2 to 8, the general one above, a
  // copy for one tap, the block average for a shrinking box.
  EXPECT_EQ(rowOf(3, 5, 1.0), rowOf(2, 0, 0.5));  // 4 taps
  EXPECT_EQ(rowOf(3, 5, 0.5), rowOf(9, 0, 1.0));  // 8 taps
  EXPECT_NE(rowOf(3, 5, 1.0), rowOf(3, 5, 0.5));
  EXPECT_EQ(rowOf(9, 0, 0.8), rowOf(9, 0, 0.7));  // 10 and 12 taps: the general one
  EXPECT_NE(rowOf(9, 0, 0.8), rowOf(3, 5, 0.5));
  EXPECT_EQ(rowOf(3, 5, 0.1), rowOf(3, 5, 0.01));  // the block average
  EXPECT_EQ(rowOf(0, 0, 1.0), rowOf(0, 0, 7.0));   // the copy
  EXPECT_NE(rowOf(0, 0, 1.0), rowOf(3, 5, 0.1));
  EXPECT_NE(rowOf(9, 0, 0.8), rowOf(3, 5, 0.1));
}

TEST_F(ImageSamplers, WeightTables) {
  // The B-spline at scale 1, 32 phases: at phase 0 (a sample at a pixel's
  // centre) the window of 4 weighs 0, 1/6, 2/3, 1/6.
  const FilterWeightTable bspline(heap, MakeFilterDescription(3, 5, 1.0, 0));
  ASSERT_EQ(bspline.phases(), 32);
  EXPECT_EQ(std::vector<int>(bspline.Row(0), bspline.Row(0) + 4),
            (std::vector<int>{0, 341, 1365, 341}));
  for (std::int32_t phase = -16; phase <= 16; ++phase) {
    const std::int16_t* w = bspline.Row(phase);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 2048, 2) << phase;
    // A negative phase's window starts a pixel later and mirrors the
    // positive one.
    if (phase > 0 && phase < 16) {
      const std::int16_t* m = bspline.Row(-phase);
      EXPECT_EQ(std::vector<int>(w, w + 4), std::vector<int>({m[3], m[2], m[1], m[0]})) << phase;
    }
  }
  // A tent at scale 1 is bilinear: phase 8 of 32 (a quarter pixel left of
  // the centre) weighs its two pixels 1/4 and 3/4.
  const FilterWeightTable tent(heap, MakeFilterDescription(2, 0, 1.0, 0));
  EXPECT_EQ(std::vector<int>(tent.Row(8), tent.Row(8) + 2), (std::vector<int>{512, 1536}));
  EXPECT_EQ(std::vector<int>(tent.Row(-8), tent.Row(-8) + 2), (std::vector<int>{1536, 512}));
  // A phase whose raw weights all vanish keeps them (no division by 0):
  // the one-tap box at the phase −d/2 lies just outside its support.
  const FilterWeightTable box(heap, MakeFilterDescription(0, 0, 1.0, 0));
  EXPECT_EQ(box.Row(-16)[0], 0);
  EXPECT_EQ(box.Row(0)[0], 2048);
}

// Tables are kept per thread and handed to the next sampler of the same
// filter: made over and over in an order that comes back to each and
// outruns what is kept, every table equals the one a fresh thread makes,
// also for filters that differ in one field only.
TEST_F(ImageSamplers, KeptWeightTablesAreTheFreshOnes) {
  std::vector<FilterDescription> filters;
  const struct {
    int kind, subKind;
    double scale;
  } made[] = {{3, 2, 0.3},  {3, 2, 0.75}, {3, 5, 1.5}, {9, 0, 0.8},
              {3, 2, 0.05}, {3, 5, 2.08}, {9, 0, 1.0}};
  for (const auto& m : made)
    filters.push_back(MakeFilterDescription(m.kind, m.subKind, m.scale, 0));
  FilterDescription shifted = filters[0];
  shifted.shiftOnNegativePhase = !shifted.shiftOnNegativePhase;
  filters.push_back(shifted);
  FilterDescription moved = filters[1];
  moved.reach.x0 -= 1;
  filters.push_back(moved);
  const auto tableOf = [](mvk::transient_heap& on, const FilterDescription& f) {
    const FilterWeightTable t(on, f);
    return std::vector<std::int16_t>(t.Row(-t.phases() / 2),
                                     t.Row(-t.phases() / 2) + (t.phases() + 1) * t.taps());
  };
  std::vector<std::vector<std::int16_t>> fresh(filters.size());
  std::thread([&] {
    mvk::transient_heap own{16384, 4096};
    for (std::size_t i = 0; i < filters.size(); ++i) fresh[i] = tableOf(own, filters[i]);
  }).join();
  const std::size_t order[] = {0, 7, 0, 1, 8, 1, 2, 3, 4, 5, 6, 0, 6, 6, 1, 8, 7, 0, 5, 4, 3, 2};
  for (int round = 0; round < 2; ++round)
    for (std::size_t i : order) EXPECT_EQ(tableOf(heap, filters[i]), fresh[i]) << i;
}

// At scale 1, an integer translation: the B-spline window smooths the
// source (1/6, 2/3, 1/6 each way), it does not reproduce it.
TEST_F(ImageSamplers, BSplineAtScale1SmoothsAnIntegerTranslation) {
  TestRaster r({-8, -8, 24, 24}, 1, true);
  std::mt19937 random(4);
  r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
  const Matrix map{1, 0, 0, 1, 100, 50};
  const mvk::int_rectangle domain{0, 0, 16, 16};
  filtering_image_sampler<Tiler> s(heap, Request(r, domain, map, {100, 50, 116, 66}), 3, 5, 0,
                                   false);
  ASSERT_TRUE(s.canFilter());
  // One buffer: a record per pixel of the row width (16) and one more, then
  // the output rows, each part on a 16-byte boundary.
  EXPECT_EQ(s.rowWidth(), 16);
  EXPECT_EQ(s.GetSampleRecordBytes(), 17 * sizeof(SampleRecord) + 256);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.GetOutputStart()) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.records()) % 16, 0u);
  const int w[] = {341, 1365, 341};
  int differing = 0;
  for (std::int32_t y = 50; y < 66; ++y) {
    s.SampleSpan(y, 100, 116);
    for (std::int32_t x = 100; x < 116; ++x) {
      const std::int32_t sx = x - 100, sy = y - 50;
      std::int64_t sum = 0;
      for (int i = 0; i < 3; ++i) {
        std::int64_t across = 0;
        for (int j = 0; j < 3; ++j) across += r.At(sx - 1 + j, sy - 1 + i) * w[j];
        sum += across * w[i];
      }
      const int expected =
          static_cast<int>(std::clamp<std::int64_t>((sum + (1 << 21)) >> 22, 0, 255));
      EXPECT_EQ(Out(s, x), expected) << x << ", " << y;
      differing += Out(s, x) != r.At(sx, sy);
    }
  }
  EXPECT_GT(differing, 200);
}

// Shrinking by 2, 10 and 100: a constant stays itself, a checkerboard of 0
// and 255 averages to the middle; at 0.1 and 0.01 each output is the
// rounded mean of its block.
TEST_F(ImageSamplers, ShrinkingWindows) {
  for (double scale : {0.5, 0.1, 0.01}) {
    SCOPED_TRACE(scale);
    const std::int32_t n = static_cast<std::int32_t>(std::lround(4 / scale));
    const FilterDescription f = MakeFilterDescription(3, 5, scale, 0);
    const std::int32_t margin = 2 * (f.reach.x1 - f.reach.x0 + 1);
    TestRaster r({-margin, -margin, n + margin, n + margin}, 2, true);
    std::mt19937 random(9);
    r.Fill([&](std::int32_t x, std::int32_t y, int c) {
      return static_cast<std::uint8_t>(c == 0 ? 77 : ((x + y) & 1) * 255);
    });
    const Matrix map{scale, 0, 0, scale, 0, 0};
    filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, n, n}, map, {0, 0, 4, 4}), 3, 5, 0,
                                     false);
    ASSERT_TRUE(s.canFilter());
    EXPECT_DOUBLE_EQ(s.scale(), scale);
    for (std::int32_t y = 0; y < 4; ++y) {
      s.SampleSpan(y, 0, 4);
      for (std::int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(Out(s, x, 0), 77);
        EXPECT_NEAR(Out(s, x, 1), 127.5, 1.5);
      }
    }
    if (scale == 0.5) continue;
    // Random samples: the mean of the block the output pixel covers, source
    // pixels x/s to (x + 1)/s - 1 (capped at 16 a side, centred), not one
    // pixel later.
    r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
    for (std::int32_t y = 0; y < 4; ++y) {
      s.SampleSpan(y, 0, 4);
      for (std::int32_t x = 0; x < 4; ++x) {
        const auto X = static_cast<std::int32_t>(std::lround((x + 0.5) / scale)) - f.taps / 2;
        const auto Y = static_cast<std::int32_t>(std::lround((y + 0.5) / scale)) - f.taps / 2;
        std::uint32_t sum = 0;
        for (std::int32_t i = 0; i < f.taps; ++i)
          for (std::int32_t j = 0; j < f.taps; ++j) sum += r.At(X + j, Y + i, 1);
        const std::uint32_t area = static_cast<std::uint32_t>(f.taps * f.taps);
        EXPECT_EQ(Out(s, x, 1), static_cast<int>((sum + area / 2) / area)) << x << ", " << y;
      }
    }
  }
}

// Rows after the first move the records (same span, no rotation): the
// result is the one a full recompute gives; a rotated map recomputes and
// keeps a constant constant.
TEST_F(ImageSamplers, RowUpdateMatchesRecompute) {
  TestRaster r({-20, -20, 60, 60}, 1, true);
  std::mt19937 random(11);
  r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
  const Matrix map{0.73, 0, 0, 1.37, 3.3, -2.1};
  const mvk::int_rectangle out{0, 0, 29, 50};
  filtering_image_sampler<Tiler> running(heap, Request(r, {0, 0, 40, 40}, map, out), 3, 5, 0,
                                         false);
  // Only the columns both write are compared: the span cut to the output
  // rectangle (the image starts right of column 2).
  const mvk::int_rectangle& area = running.outputRectangle();
  const std::int32_t first = std::max(2, area.x0), last = std::min(27, area.x1);
  ASSERT_GE(last - first, 20);
  int compared = 0;
  for (std::int32_t y = std::max(0, area.y0); y < std::min(50, area.y1); ++y) {
    running.SampleSpan(y, 2, 27);
    filtering_image_sampler<Tiler> fresh(heap, Request(r, {0, 0, 40, 40}, map, out), 3, 5, 0,
                                         false);
    ASSERT_EQ(fresh.outputRectangle(), area);
    fresh.SampleSpan(y, 2, 27);
    for (std::int32_t x = first; x < last; ++x, ++compared)
      ASSERT_EQ(Out(running, x), Out(fresh, x)) << x << ", " << y;
  }
  EXPECT_GE(compared, 20 * 40);
  r.Fill([](std::int32_t, std::int32_t, int) { return std::uint8_t{201}; });
  const Matrix rotated{0.6, 0.5, -0.5, 0.6, 20, 5};
  filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, 40, 40}, rotated, {0, 0, 40, 40}), 3, 5,
                                   0, false);
  for (std::int32_t y = 10; y < 30; ++y) {
    s.SampleSpan(y, 0, 40);
    for (std::int32_t x = s.outputRectangle().x0; x < s.outputRectangle().x1; ++x)
      EXPECT_NEAR(Out(s, x), 201, 1);
  }
}

// Upright and mirrored mappings take each column's vertical sum once; the
// samples equal the direct N x N convolution's over the same records, for
// every tap count and a few channel layouts.
TEST_F(ImageSamplers, SeparableConvolutionEqualsTheDirectOne) {
  const struct {
    double sx, sy;
    int channels;
    bool planar;
  } cases[] = {
      {1.0, 1.0, 1, true},
      {0.5, 0.5, 1, true},
      {0.6, 0.7, 3, false},
      {2.5, 1.7, 3, true},
      {0.7, 0.8, 4, false},
      {-0.6, 0.9, 1, true},
      {0.55, -1.3, 3, false},
      {1.1, 0.57, 1, true},
      {1.6, 0.9, 2, false},
      {0.8, 1.3, 5, false},  // strides with no fixed-stride loop of their own
      {0.2, 0.2, 1, true},   // a shrinking box: the block average, never separable
      // Vertical enlargements, planar: each source row convolved across once.
      {1.1, 2.3, 1, true},
      {2.08, 2.08, 3, true},
      {1.7, -2.2, 1, true},
      {0.6, 1.8, 1, true},
      {-3.2, 4.1, 2, true},
  };
  int convolving = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sx << " x " << c.sy << ", " << c.channels);
    TestRaster r({-40, -40, 140, 140}, c.channels, c.planar);
    std::mt19937 random(7);
    r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
    const double ex = c.sx < 0 ? 60 : 0, ey = c.sy < 0 ? 60 : 0;
    const Matrix map{c.sx, 0, 0, c.sy, ex + 0.37, ey - 0.21};
    const mvk::int_rectangle out{-5, -5, 70, 70};
    filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, 100, 100}, map, out), 3, 5, 0, false);
    ASSERT_TRUE(s.canFilter());
    convolving += IsConvolvingFilter(s.filter());
    const mvk::int_rectangle& area = s.outputRectangle();
    ASSERT_FALSE(mvk::rectangle::is_empty(area));
    const SampledRasterView& v = r.view;
    std::vector<std::uint8_t> direct(static_cast<std::size_t>(area.x1 - area.x0));
    int compared = 0;
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
      s.SampleSpan(y, area.x0, area.x1);
      const std::uint8_t* first = v.PixelAt(0, 0) + v.firstOffset;
      for (int ch = 0; ch < c.channels; ++ch) {
        s.rowFunction()(s.records(), area.x1 - area.x0, first + ch * v.channelStride, v.pixelStride,
                        v.rowStride, *s.weights(), direct.data(), 1);
        for (std::int32_t x = area.x0; x < area.x1; ++x, ++compared)
          ASSERT_EQ(Out(s, x, ch), direct[static_cast<std::size_t>(x - area.x0)])
              << x << ", " << y << ", channel " << ch;
      }
    }
    EXPECT_GE(compared, 100);
  }
  EXPECT_EQ(convolving, 15);
}

// Five to eight taps on planes (column sums split into 16-bit halves, the
// weights of fewer taps widened): kernels with negative lobes and without,
// upright and mirrored, give the direct convolution's samples.
TEST_F(ImageSamplers, SplitColumnSumsEqualTheDirectConvolution) {
  const struct {
    int kind, subKind;
    double sx, sy;
  } cases[] = {{9, 0, 1.0, 1.0},   {9, 0, 1.2, -1.0},   {3, 5, 0.5, 0.55},  {3, 2, -0.45, 0.5},
               {3, 5, 0.8, 0.8},   {3, 2, 0.67, -0.66}, {3, 5, 0.57, 0.58}, {9, 0, 0.9, 0.9},
               {3, 2, -0.75, 0.8}, {3, 5, 0.62, 0.61}};
  std::set<int> taps;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << ": " << c.sx << " x " << c.sy);
    TestRaster r({-40, -40, 140, 140}, 1, true);
    std::mt19937 random(9);
    r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
    const double ex = c.sx < 0 ? 60 : 0, ey = c.sy < 0 ? 60 : 0;
    const Matrix map{c.sx, 0, 0, c.sy, ex + 0.31, ey - 0.17};
    filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, 100, 100}, map, {-5, -5, 70, 70}),
                                     c.kind, c.subKind, 0, false);
    ASSERT_TRUE(s.canFilter());
    taps.insert(s.filter().taps);
    const mvk::int_rectangle& area = s.outputRectangle();
    const SampledRasterView& v = r.view;
    std::vector<std::uint8_t> direct(static_cast<std::size_t>(area.x1 - area.x0));
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
      s.SampleSpan(y, area.x0, area.x1);
      s.rowFunction()(s.records(), area.x1 - area.x0, v.PixelAt(0, 0) + v.firstOffset,
                      v.pixelStride, v.rowStride, *s.weights(), direct.data(), 1);
      for (std::int32_t x = area.x0; x < area.x1; ++x)
        ASSERT_EQ(Out(s, x), direct[static_cast<std::size_t>(x - area.x0)]) << x << ", " << y;
    }
  }
  // The filters of the bank give even tap counts when reducing.
  for (int n : {5, 6, 8}) EXPECT_TRUE(taps.count(n)) << n << " taps";
}

// The source rows kept across output rows of an enlargement are dropped
// when the span changes (the records change): spans that move, shrink and
// come back every few rows give the direct convolution's samples, as do
// the sums taken in 64 bits.
TEST_F(ImageSamplers, AcrossRowsFollowTheSpan) {
  TestRaster r({-40, -40, 140, 140}, 1, true);
  std::mt19937 random(5);
  r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
  const Matrix map{2.6, 0, 0, 3.3, 0.3, -0.4};
  const mvk::int_rectangle out{0, 0, 200, 260};
  for (int kind : {3, 9}) {
    SCOPED_TRACE(kind);
    filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, 70, 70}, map, out), kind, 5, 0, false);
    ASSERT_TRUE(s.canFilter());
    const mvk::int_rectangle& area = s.outputRectangle();
    const auto width = static_cast<std::size_t>(area.x1 - area.x0);
    std::vector<std::uint8_t> direct(width), wide(width);
    std::vector<std::int32_t> rows(width * AcrossRowCache::kMaxTaps);
    AcrossRowCache cache;
    cache.rows = rows.data();
    cache.width = static_cast<std::int64_t>(width);
    const SampledRasterView& v = r.view;
    const std::uint8_t* first = v.PixelAt(0, 0) + v.firstOffset;
    int compared = 0;
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
      const std::int32_t phase = (y / 5) % 3;
      const std::int32_t x0 = area.x0 + phase * 7, x1 = area.x1 - phase * 3;
      if (y % 5 == 0) cache.Reset();
      s.SampleSpan(y, x0, x1);
      s.rowFunction()(s.records(), x1 - x0, first, v.pixelStride, v.rowStride, *s.weights(),
                      direct.data(), 1);
      ASSERT_TRUE(ConvolveThroughAcrossRows(s.records(), x1 - x0, first, v.rowStride, *s.weights(),
                                            wide.data(), 1, cache));
      for (std::int32_t x = x0; x < x1; ++x, ++compared) {
        ASSERT_EQ(Out(s, x), direct[static_cast<std::size_t>(x - x0)]) << x << ", " << y;
        ASSERT_EQ(wide[static_cast<std::size_t>(x - x0)], direct[static_cast<std::size_t>(x - x0)])
            << x << ", " << y;
      }
    }
    EXPECT_GE(compared, 100 * 200);
  }
}

// Area averages through running column sums: reductions strong across and
// mild down (windows that overlap from row to row), mirrored (windows that
// move up), and about even (windows that jump by more than their rows),
// with spans that move and shrink and rows that are skipped: every sample
// equals the box's own row function on the sampler's records.
TEST_F(ImageSamplers, ColumnSumsFollowTheSpan) {
  TestRaster r({-60, -60, 460, 160}, 2, true);
  std::mt19937 random(21);
  r.Fill([&](std::int32_t, std::int32_t, int) { return static_cast<std::uint8_t>(random()); });
  const Matrix maps[] = {
      {0.05, 0, 0, 0.6, 0.3, -0.2}, {0.07, 0, 0, -0.45, 0.1, 45}, {0.09, 0, 0, 0.08, 0.2, 0.1}};
  for (const Matrix& map : maps) {
    SCOPED_TRACE(::testing::Message() << map.a << " x " << map.d);
    filtering_image_sampler<Tiler> s(heap, Request(r, {0, 0, 400, 100}, map, {-2, -60, 40, 70}), 3,
                                     5, 0, false);
    ASSERT_TRUE(s.canFilter());
    ASSERT_EQ(s.filter().kernel, FilterKernel::kBox);
    ASSERT_GE(s.filter().taps, 8);
    const mvk::int_rectangle& area = s.outputRectangle();
    const SampledRasterView& v = r.view;
    std::vector<std::uint8_t> direct(static_cast<std::size_t>(area.x1 - area.x0));
    int compared = 0;
    for (std::int32_t y = area.y0; y < area.y1; y += y % 7 == 3 ? 3 : 1) {
      const std::int32_t phase = (y / 9) % 3;
      const std::int32_t x0 = area.x0 + phase, x1 = area.x1 - 2 * phase;
      s.SampleSpan(y, x0, x1);
      for (int c = 0; c < 2; ++c) {
        const std::uint8_t* first = v.PixelAt(0, 0) + v.firstOffset + c * v.channelStride;
        s.rowFunction()(s.records(), x1 - x0, first, v.pixelStride, v.rowStride, *s.weights(),
                        direct.data(), 1);
        for (std::int32_t x = x0; x < x1; ++x, ++compared)
          ASSERT_EQ(Out(s, x, c), direct[static_cast<std::size_t>(x - x0)])
              << x << ", " << y << ", channel " << c;
      }
    }
    EXPECT_GE(compared, 500);
  }
}

// A raster whose channels hold the same samples (a gray image in a colour
// buffer) is convolved once and copied: every channel equals what the
// sampler writes for the same raster not marked so, enlarged, reduced and
// mirrored.
TEST_F(ImageSamplers, SameChannelsAreConvolvedOnceAndCopied) {
  const Matrix maps[] = {
      {2.08, 0, 0, 2.08, 0.4, -0.3}, {0.6, 0, 0, 0.45, 0.1, 0.2}, {-1.3, 0, 0, 1.1, 60, 0.5}};
  for (const Matrix& map : maps) {
    SCOPED_TRACE(::testing::Message() << map.a << " x " << map.d);
    TestRaster r({-40, -40, 90, 90}, 3, true);
    std::mt19937 random(12);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(130 * 130));
    for (std::uint8_t& g : gray) g = static_cast<std::uint8_t>(random());
    r.Fill([&](std::int32_t x, std::int32_t y, int) {
      return gray[static_cast<std::size_t>((y + 40) * 130 + x + 40)];
    });
    const mvk::int_rectangle out{-5, -5, 80, 80};
    filtering_image_sampler<Tiler> plain(heap, Request(r, {0, 0, 50, 50}, map, out), 3, 5, 0,
                                         false);
    SamplingRequest marked = Request(r, {0, 0, 50, 50}, map, out);
    marked.source.sameChannels = true;
    filtering_image_sampler<Tiler> once(heap, marked, 3, 5, 0, false);
    ASSERT_TRUE(plain.canFilter() && once.canFilter());
    const mvk::int_rectangle& area = plain.outputRectangle();
    ASSERT_EQ(once.outputRectangle(), area);
    int compared = 0;
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
      plain.SampleSpan(y, area.x0, area.x1);
      once.SampleSpan(y, area.x0, area.x1);
      for (std::int32_t x = area.x0; x < area.x1; ++x)
        for (int c = 0; c < 3; ++c, ++compared)
          ASSERT_EQ(Out(once, x, c), Out(plain, x, c)) << x << ", " << y << ", channel " << c;
    }
    EXPECT_GE(compared, 3 * 500);
  }
}

// Periodic addressing: with origin 0 and period 10.5, a position of 25.7
// outside the valid range is read at 4.7.
TEST_F(ImageSamplers, PeriodicAddressing) {
  TestRaster r({-1, -1, 11, 11}, 1, true);
  r.Fill([](std::int32_t x, std::int32_t, int) { return static_cast<std::uint8_t>(10 * (x + 1)); });
  const double period[2] = {10.5, 10.5};
  // Device column 0's centre, 0.5 − e, is source x 25.7.
  SamplingRequest q = Request(r, {0, 0, 10, 10}, {1, 0, 0, 1, -25.2, 0}, {0, 0, 8, 1});
  q.period = period;
  nn_image_sampler<Tiler> s(heap, q, false);
  EXPECT_TRUE(s.periodic());
  EXPECT_FALSE(s.clamped());
  s.SampleSpan(0, 0, 8);
  // 25.7, 26.7, ... wrap to 4.7, 5.7, ...; 31.7 (past 31.5) wraps to 0.2.
  EXPECT_EQ(Out(s, 0), 50);
  EXPECT_EQ(Out(s, 5), 100);
  EXPECT_EQ(Out(s, 6), 10);
  // Without the period the same columns read the margin's edge.
  nn_image_sampler<Tiler> edge(
      heap, Request(r, {0, 0, 10, 10}, {1, 0, 0, 1, -25.2, 0}, {0, 0, 8, 1}), false);
  EXPECT_TRUE(mvk::rectangle::is_empty(edge.outputRectangle()));
  nn_image_sampler<Tiler> near(heap, Request(r, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, {-3, 0, 13, 1}),
                               false);
  near.SampleSpan(0, -3, 13);
  EXPECT_EQ(near.outputRectangle(), (mvk::int_rectangle{0, 0, 10, 1}));
  EXPECT_EQ(Out(near, 0), 10);
  EXPECT_EQ(Out(near, 9), 100);
}

// The tiler's choice, and the fallback of a filtering sampler that cannot
// filter: nearest neighbour whatever the channel count, so the rows are
// written (every plane).
TEST_F(ImageSamplers, NearestNeighbourWhenTheSourceCannotBeFiltered) {
  const Matrix map{2, 0, 0, 2, 0, 0};
  for (int channels : {1, 3}) {
    SCOPED_TRACE(channels);
    TestRaster tight({0, 0, 8, 8}, channels, true);
    tight.Fill([](std::int32_t x, std::int32_t y, int c) {
      return static_cast<std::uint8_t>(60 * c + 10 * y + x);
    });
    filtering_image_sampler<Tiler> cannot(heap, Request(tight, {0, 0, 8, 8}, map, {0, 0, 16, 16}),
                                          3, 5, 0, false);
    EXPECT_FALSE(cannot.canFilter());
    base_image_sampler<Tiler>* s =
        MakeImageSampler(heap, Request(tight, {0, 0, 8, 8}, map, {0, 0, 16, 16}));
    ASSERT_NE(dynamic_cast<nn_image_sampler<Tiler>*>(s), nullptr);
    for (std::int32_t y = 0; y < 16; ++y) {
      s->SampleSpan(y, 0, 16);
      for (std::int32_t x = 0; x < 16; ++x)
        for (int c = 0; c < channels; ++c) ASSERT_EQ(Out(*s, x, c), 60 * c + 10 * (y / 2) + x / 2);
    }
    // With room for the window it filters.
    TestRaster wide({-8, -8, 16, 16}, channels, true);
    EXPECT_NE(dynamic_cast<filtering_image_sampler<Tiler>*>(
                  MakeImageSampler(heap, Request(wide, {0, 0, 8, 8}, map, {0, 0, 16, 16}))),
              nullptr);
  }
  // An interleaved source takes nearest neighbour, its pixels copied whole.
  TestRaster rgb({0, 0, 4, 4}, 3, false);
  rgb.Fill([](std::int32_t x, std::int32_t y, int c) {
    return static_cast<std::uint8_t>(x + 4 * y + 16 * c);
  });
  base_image_sampler<Tiler>* s =
      MakeImageSampler(heap, Request(rgb, {0, 0, 4, 4}, {1, 0, 0, 1, 0, 0}, {0, 0, 4, 4}));
  ASSERT_NE(dynamic_cast<nn_image_sampler<Tiler>*>(s), nullptr);
  s->SampleSpan(2, 0, 4);
  EXPECT_EQ(Out(*s, 3, 2), 3 + 8 + 32);
}

TEST_F(ImageSamplers, HostileRequests) {
  TestRaster r({0, 0, 8, 8}, 1, true);
  // A map whose linear part cannot be inverted; a domain outside the source.
  EXPECT_THROW(nn_image_sampler<Tiler>(
                   heap, Request(r, {0, 0, 8, 8}, {1, 2, 2, 4, 0, 0}, {0, 0, 8, 8}), false),
               mvk::corrupt_data);
  EXPECT_THROW(nn_image_sampler<Tiler>(
                   heap, Request(r, {0, 0, 9, 8}, {1, 0, 0, 1, 0, 0}, {0, 0, 8, 8}), false),
               mvk::corrupt_data);
  // A map too small to invert is refused too.
  EXPECT_THROW(
      MakeImageSampler(heap, Request(r, {0, 0, 8, 8}, {1e-300, 0, 0, 1e-300, 0, 0}, {0, 0, 8, 8})),
      mvk::corrupt_data);
  // Spans outside the output, an empty domain, absurd positions: nothing
  // is read out of the source.
  base_image_sampler<Tiler>* s = MakeImageSampler(
      heap, Request(r, {0, 0, 8, 8}, {1e-9, 0, 0, 1e9, 1e300, -1e300}, {0, 0, 8, 8}));
  s->SampleSpan(3, -100000, 100000);
  const double period[2] = {0, -1};
  SamplingRequest q = Request(r, {0, 0, 8, 8}, {3e-7, 0, 0, 5e8, 1, 2}, {-5, -5, 40, 40});
  q.period = period;
  nn_image_sampler<Tiler> nn(heap, q, false);
  EXPECT_FALSE(nn.periodic());
  for (std::int32_t y = -10; y < 50; ++y) nn.SampleSpan(y, -100, 100);
  nn_image_sampler<Tiler> empty(heap, Request(r, {4, 4, 4, 8}, {1, 0, 0, 1, 0, 0}, {0, 0, 8, 8}),
                                false);
  empty.SampleSpan(5, 0, 8);
}

// Kind 2 extension: a step equal to the inner width repeats the raster;
// a step of W + 0.5 fades the first pixel in at 127/255 in column W and
// blends pixels 0 and 1 at weight 127 in column W + 1.
TEST_F(ImageSamplers, PeriodicExtension) {
  const std::int32_t W = 6, H = 4;
  TestRaster r({-3, -2, 2 * W + 3, H + 5}, 2, true);
  const auto inner = [](std::int32_t x, std::int32_t y, int c) {
    return static_cast<std::uint8_t>(20 + 30 * x + 7 * y + c);
  };
  r.Fill([&](std::int32_t x, std::int32_t y, int c) {
    return x >= 0 && x < W && y >= 0 && y < H ? inner(x, y, c) : std::uint8_t{0};
  });
  const double whole[2] = {W, H};
  ExtendRaster(r.view, {0, 0, W, H}, r.bounds, kPeriodicSteps, whole);
  for (std::int32_t y = r.bounds.y0; y < r.bounds.y1; ++y)
    for (std::int32_t x = r.bounds.x0; x < r.bounds.x1; ++x)
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(r.At(x, y, c), inner(((x % W) + W) % W, ((y % H) + H) % H, c)) << x << ", " << y;

  r.Fill([&](std::int32_t x, std::int32_t y, int c) {
    return x >= 0 && x < W && y >= 0 && y < H ? inner(x, y, c) : std::uint8_t{0};
  });
  const double half[2] = {W + 0.5, H};
  ExtendRaster(r.view, {0, 0, W, H}, {0, 0, 2 * W + 3, H}, kPeriodicSteps, half);
  const auto divide = [](std::uint32_t n) { return (n + (n >> 8)) >> 8; };
  for (std::int32_t y = 0; y < H; ++y)
    for (int c = 0; c < 2; ++c) {
      const std::uint32_t p0 = inner(0, y, c), p1 = inner(1, y, c);
      EXPECT_EQ(r.At(W, y, c), divide(p0 * 127 + 128));
      EXPECT_EQ(r.At(W + 1, y, c), divide(p0 * 255 + (p1 - p0) * 127 + 128));
    }
  // The rows outside the outer rectangle were left alone.
  EXPECT_EQ(r.At(W, H, 0), 0);

  // Steps far too large or small for the raster end without reading
  // outside it.
  for (const std::array<double, 2>& steps :
       {std::array<double, 2>{1e300, 1e-300}, std::array<double, 2>{1e-300, 3e9}})
    ExtendRaster(r.view, {0, 0, W, H}, r.bounds, kPeriodicSteps, steps.data());

  // Edge replication.
  TestRaster e({-2, -2, 4, 4}, 1, true);
  e.Fill([](std::int32_t x, std::int32_t y, int) {
    return x >= 0 && x < 2 && y >= 0 && y < 2 ? static_cast<std::uint8_t>(1 + x + 2 * y)
                                              : std::uint8_t{0};
  });
  ExtendRaster(e.view, {0, 0, 2, 2}, e.bounds, kReplicateEdges, nullptr);
  EXPECT_EQ(e.At(-2, -2), 1);
  EXPECT_EQ(e.At(3, -1), 2);
  EXPECT_EQ(e.At(-1, 3), 3);
  EXPECT_EQ(e.At(3, 3), 4);
  EXPECT_EQ(e.At(1, 0), 2);
}

// Edge replication of planes (row copies) and of interleaved pixels (the
// pixel loop): every pixel of the outer rectangle takes the inner pixel
// nearest it, channel by channel; pixels outside the outer rectangle keep
// their sentinel; inner rectangles that touch the outer one's sides.
TEST_F(ImageSamplers, EdgeReplicationTakesTheNearestInnerPixel) {
  const struct {
    int channels;
    bool planar;
    mvk::int_rectangle inner, outer;
  } cases[] = {
      {1, true, {0, 0, 7, 5}, {-3, -2, 10, 9}},  {3, true, {0, 0, 7, 5}, {-4, -4, 11, 9}},
      {3, true, {-4, 0, 7, 5}, {-4, -1, 7, 9}},  {2, true, {0, -4, 11, 9}, {-2, -4, 11, 9}},
      {3, false, {0, 0, 7, 5}, {-4, -3, 11, 8}}, {4, false, {1, 1, 2, 2}, {-4, -4, 11, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << (c.planar ? " planar" : " interleaved"));
    TestRaster r({-4, -4, 11, 9}, c.channels, c.planar);
    const auto inner = [](std::int32_t x, std::int32_t y, int ch) {
      return static_cast<std::uint8_t>(1 + 17 * x + 5 * y + 60 * ch);
    };
    const auto inside = [](const mvk::int_rectangle& b, std::int32_t x, std::int32_t y) {
      return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
    };
    r.Fill([&](std::int32_t x, std::int32_t y, int ch) {
      return inside(c.inner, x, y) ? inner(x, y, ch) : std::uint8_t{222};
    });
    ExtendRaster(r.view, c.inner, c.outer, kReplicateEdges, nullptr);
    for (std::int32_t y = r.bounds.y0; y < r.bounds.y1; ++y)
      for (std::int32_t x = r.bounds.x0; x < r.bounds.x1; ++x)
        for (int ch = 0; ch < c.channels; ++ch) {
          const int expected = !inside(c.outer, x, y)
                                   ? 222
                                   : inner(std::clamp(x, c.inner.x0, c.inner.x1 - 1),
                                           std::clamp(y, c.inner.y0, c.inner.y1 - 1), ch);
          ASSERT_EQ(r.At(x, y, ch), expected) << x << ", " << y << ", channel " << ch;
        }
  }
}

}  // namespace image_sampler_test
}  // namespace morvane::imaging_model
