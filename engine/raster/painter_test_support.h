// Test support for the compositing tests: pictures of random premultiplied
// pixels in the layouts the operations' tables name, constant planes, a
// painter that switches walker triples within a row by a script, and a
// reader that pulls a painter over an area and returns every sample as a
// consumer reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/pixel_producer.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model::test_support {

// Pixel layouts of test pictures.
enum class Layout {
  kStandard,       // B, G, R, A bytes
  kAlphaFirst,     // A, R, G, B bytes
  kOpaqueBGRX,     // B, G, R, X bytes, no alpha plane
  kRGB,            // R, G, B bytes, no alpha plane
  kPlanarRGB,      // a plane per colour channel, no alpha plane
  kMask,           // one shape byte a pixel
  kAlphaMask,      // one alpha byte a pixel
  kShapeAlphaRGB,  // S, A, R, G, B bytes: every plane, forward order
  kGreyAlpha,      // G, A bytes
  kBGRAWithShape,  // B, G, R, A bytes and a shape plane of its own
  kBGRAS,          // B, G, R, A, S bytes: a group's pixels with their shape
};

// A picture of random samples (colour premultiplied: never above its
// alpha) over an area, in one buffer; views of its planes, null where the
// layout has none. The views point into the picture, which stays in place.
struct Picture {
  Picture(Layout layout, const mvk::int_rectangle& area, std::mt19937& random);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Replaces the samples, keeping the buffer where it is.
  void Set(std::initializer_list<std::uint8_t> samples) {
    EXPECT_EQ(samples.size(), bytes.size());
    std::copy(samples.begin(), samples.end(), bytes.begin());
  }

  mvk::int_rectangle bounds;
  std::vector<std::uint8_t> bytes;
  PlaneDescriptor descriptors[3];
  PlaneView views[3];
  const PlaneView* planes[3] = {nullptr, nullptr, nullptr};
};

inline void AddPlane(Picture& p, int plane, const PlaneDescriptor& d, std::int64_t regionStart = 0) {
  p.descriptors[plane] = d;
  p.views[plane] = {&p.bounds, &p.descriptors[plane], p.bytes.data() + regionStart, 0};
  p.planes[plane] = &p.views[plane];
}

inline std::uint8_t Premultiplied(std::mt19937& random, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(random() % (alpha + 1u));
}

inline Picture::Picture(Layout layout, const mvk::int_rectangle& area, std::mt19937& random)
    : bounds(area) {
  Picture& p = *this;
  const std::int64_t w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
  auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  // Pixel size and the planes' descriptors, with the row size filled in.
  auto interleaved = [&](std::int64_t pixel) {
    p.bytes.assign(static_cast<std::size_t>(w * h * pixel), 0);
    return w * pixel;
  };
  switch (layout) {
    case Layout::kStandard:
    case Layout::kBGRAWithShape: {
      const std::int64_t row = interleaved(4);
      const std::int64_t shapeStart = static_cast<std::int64_t>(p.bytes.size());
      if (layout == Layout::kBGRAWithShape) p.bytes.resize(p.bytes.size() + w * h);
      for (std::int64_t i = 0; i < w * h; ++i) {
        std::uint8_t* px = &p.bytes[i * 4];
        px[3] = byte();
        for (int c = 0; c < 3; ++c) px[c] = Premultiplied(random, px[3]);
        if (layout == Layout::kBGRAWithShape) p.bytes[shapeStart + i] = byte();
      }
      AddPlane(p, 1, {-1, 3, 0, 4, row, 0});
      AddPlane(p, 2, {3, 2, -1, 4, row, 0});
      if (layout == Layout::kBGRAWithShape) AddPlane(p, 0, {-1, 0, 0, 1, w, 1}, shapeStart);
      break;
    }
    case Layout::kAlphaFirst: {
      const std::int64_t row = interleaved(4);
      for (std::int64_t i = 0; i < w * h; ++i) {
        std::uint8_t* px = &p.bytes[i * 4];
        px[0] = byte();
        for (int c = 1; c < 4; ++c) px[c] = Premultiplied(random, px[0]);
      }
      AddPlane(p, 1, {-1, 0, 0, 4, row, 0});
      AddPlane(p, 2, {3, 1, 1, 4, row, 0});
      break;
    }
    case Layout::kOpaqueBGRX:
    case Layout::kRGB: {
      const std::int64_t pixel = layout == Layout::kRGB ? 3 : 4;
      const std::int64_t row = interleaved(pixel);
      for (std::uint8_t& b : p.bytes) b = byte();
      if (layout == Layout::kRGB)
        AddPlane(p, 2, {3, 0, 1, 3, row, 1});
      else
        AddPlane(p, 2, {3, 2, -1, 4, row, 1});
      break;
    }
    case Layout::kPlanarRGB: {
      p.bytes.assign(static_cast<std::size_t>(3 * w * h), 0);
      for (std::uint8_t& b : p.bytes) b = byte();
      AddPlane(p, 2, {3, 0, w * h, 1, w, 0});
      break;
    }
    case Layout::kMask:
    case Layout::kAlphaMask: {
      const std::int64_t row = interleaved(1);
      for (std::uint8_t& b : p.bytes) b = byte();
      AddPlane(p, layout == Layout::kMask ? 0 : 1, {-1, 0, 0, 1, row, 1});
      break;
    }
    case Layout::kBGRAS: {
      const std::int64_t row = interleaved(5);
      for (std::int64_t i = 0; i < w * h; ++i) {
        std::uint8_t* px = &p.bytes[i * 5];
        px[3] = byte();
        px[4] = byte();
        for (int c = 0; c < 3; ++c) px[c] = Premultiplied(random, px[3]);
      }
      AddPlane(p, 0, {-1, 4, 0, 5, row, 0});
      AddPlane(p, 1, {-1, 3, 0, 5, row, 0});
      AddPlane(p, 2, {3, 2, -1, 5, row, 0});
      break;
    }
    case Layout::kShapeAlphaRGB: {
      const std::int64_t row = interleaved(5);
      for (std::int64_t i = 0; i < w * h; ++i) {
        std::uint8_t* px = &p.bytes[i * 5];
        px[0] = byte();
        px[1] = byte();
        for (int c = 2; c < 5; ++c) px[c] = Premultiplied(random, px[1]);
      }
      AddPlane(p, 0, {-1, 0, 0, 5, row, 0});
      AddPlane(p, 1, {-1, 1, 0, 5, row, 0});
      AddPlane(p, 2, {3, 2, 1, 5, row, 0});
      break;
    }
    case Layout::kGreyAlpha: {
      const std::int64_t row = interleaved(2);
      for (std::int64_t i = 0; i < w * h; ++i) {
        p.bytes[i * 2 + 1] = byte();
        p.bytes[i * 2] = Premultiplied(random, p.bytes[i * 2 + 1]);
      }
      AddPlane(p, 1, {-1, 1, 0, 2, row, 0});
      AddPlane(p, 2, {1, 0, 1, 2, row, 0});
      break;
    }
  }
}

// A plane over one sample (shape or alpha) or one colour (x step 0).
struct ConstantPlanes {
  std::uint8_t samples[8] = {};
  PlaneDescriptor grey{-1, 0, 0, 0, 0, 1};
  PlaneDescriptor bgr{3, 2, -1, 0, 0, 0};
  PlaneView one, zero, sample, colour;

  ConstantPlanes(MorvaneContext& context, std::uint8_t value, std::uint8_t b, std::uint8_t g,
                 std::uint8_t r) {
    samples[0] = value;
    samples[1] = b;
    samples[2] = g;
    samples[3] = r;
    one = {&context.origin_rectangle(), &context.constant_plane_descriptor(), OneSample(), 0};
    zero = {&context.origin_rectangle(), &context.constant_plane_descriptor(), ZeroSample(), 0};
    sample = {&context.origin_rectangle(), &grey, &samples[0], 0};
    colour = {&context.origin_rectangle(), &bgr, &samples[1], 0};
  }
  // The views point into the object.
  ConstantPlanes(const ConstantPlanes&) = delete;
  ConstantPlanes& operator=(const ConstantPlanes&) = delete;
};

inline FastPixelBufferRasterPainter* PainterOf(mvk::transient_heap& heap, MorvaneContext& context,
                                               const PlaneView* shape, const PlaneView* alpha,
                                               const PlaneView* colour) {
  const PlaneView* views[3] = {shape, alpha, colour};
  return MakeFastPixelBufferRasterPainter(heap, context, {}, views);
}

// A painter whose runs follow a script: for each row, the run ends and the
// triple of each run, from a function of the row. Its triples' walkers move
// with the rows. Counts how often it is asked for a run.
class ScriptedPainter : public RasterPainter {
 public:
  using Script = std::function<std::vector<std::pair<std::int32_t, std::uint64_t>>(std::int32_t)>;

  ScriptedPainter(std::vector<WalkerTriple> triples, Script script)
      : triples_(std::move(triples)), script_(std::move(script)) {
    SetPlanes(triples_.size(), triples_.data(), kUnboundedRect, 0);
  }

  void SetYImpl(std::int32_t y) override { runs_ = script_(y_ = y); }
  void IncrementYImpl() override { runs_ = script_(++y_); }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    ++asked_runs;
    for (const auto& [end, kind] : runs_) {
      if (x < end) {
        segmentKind = kind;
        return std::min(end, limit);
      }
    }
    segmentKind = runs_.back().second;
    return limit;
  }
  void AttachToBlitWalkerSet(BlitWalkerSet& set) override {
    RasterPainter::AttachToBlitWalkerSet(set);
    for (const WalkerTriple& t : triples_)
      for (PlaneCursor* w : {t.shape, t.alpha, t.colour})
        if (w && w->descriptor->yStep != 0) set.walkers.push_back(w);
  }

  int asked_runs = 0;

 private:
  std::vector<WalkerTriple> triples_;
  Script script_;
  std::vector<std::pair<std::int32_t, std::uint64_t>> runs_;
  std::int32_t y_ = 0;
};

// A walker triple over views (null views give no walker).
inline WalkerTriple TripleOf(mvk::transient_heap& heap, const PlaneView* shape,
                             const PlaneView* alpha, const PlaneView* colour) {
  WalkerTriple t;
  if (shape) t.shape = MakePlaneWalker(heap, *shape);
  if (alpha) t.alpha = MakePlaneWalker(heap, *alpha);
  if (colour) t.colour = MakePlaneWalker(heap, *colour);
  return t;
}

// Every sample of the painter over the area as a consumer reads it: per
// pixel, the shape, the alpha and `channels` colour samples (an absent shape
// or alpha reads 255, an absent colour 0). Also checks that runs advance and
// never pass the limit, and records the segment kind of every pixel.
struct Pulled {
  std::vector<std::uint8_t> samples;
  std::vector<std::uint64_t> kinds;
};

inline Pulled Pull(mvk::transient_heap& heap, MorvaneContext& context, RasterPainter& painter,
                   const mvk::int_rectangle& area, int channels) {
  Pulled out;
  mvk::transient_heap::mark mark(heap);
  const PlaneView* none[3] = {nullptr, nullptr, nullptr};
  BlitWalkerSet* set = heap.create<BlitWalkerSet>(context, heap, none, nullptr, &painter);
  set->SetRow(area.y0);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    for (std::int32_t x = area.x0; x < area.x1;) {
      const std::int32_t end = painter.SetXImpl(x, area.x1);
      EXPECT_GT(end, x);
      EXPECT_LE(end, area.x1);
      if (end <= x) return out;
      const WalkerTriple& t = painter.currentTriple();
      auto shape = GenericRasterXWalker::BindSource(t.shape, x, OneSample());
      auto alpha = GenericRasterXWalker::BindSource(t.alpha, x, OneSample());
      auto colour = GenericRasterXWalker::BindSource(t.colour, x, ZeroSample());
      for (; x < end; ++x) {
        out.samples.push_back(shape.Get(0));
        out.samples.push_back(alpha.Get(0));
        for (int c = 0; c < channels; ++c) out.samples.push_back(colour.Get(c));
        out.kinds.push_back(painter.segmentKind);
        shape.Next();
        alpha.Next();
        colour.Next();
      }
    }
    set->IncrementRow();
  }
  return out;
}

// The producer of a painter's first triple, through multiplexed producers
// to the terminal one for the first triple of each source.
inline const PixelProducer& FirstTerminal(const PixelProducer& producer) {
  if (auto* m = dynamic_cast<const MultiplexedPixelProducerImpl*>(&producer))
    return FirstTerminal(m->set()[0]);
  return producer;
}

}  // namespace morvane::imaging_model::test_support
