#include "engine/raster/blitter.h"

#include <cstddef>
#include <cstring>

#include "engine/raster/pixel_producer.h"

namespace morvane::imaging_model {

namespace {

// Destination layouts.
using BGRA = StandardXWalker;
using OneByteShape = UnifiedGraphicXWalker<0, 0, 1, 0, 0, 0, 0, 0, 0, 1>;
using OneByteAlpha = UnifiedGraphicXWalker<0, 0, 0, 0, 0, 1, 0, 0, 0, 1>;

// Source layouts.
template <class Colour>
using OpaqueColour = GraphicXWalker<OneXWalker, OneXWalker, Colour>;
template <class Colour>
using TransparentColour = GraphicXWalker<ZeroXWalker, ZeroXWalker, Colour>;
using ConstantBGR = SpecializedRasterXWalker<2, -1, 3, 0>;
using BGR = SpecializedRasterXWalker<2, -1, 3, 4>;
using NoShape = GraphicXWalker<ZeroXWalker, IgnoredRasterXWalker, IgnoredRasterXWalker>;
using FullShape = GraphicXWalker<OneXWalker, IgnoredRasterXWalker, IgnoredRasterXWalker>;
// One byte a pixel at offset 0 in a plane of one channel, whatever its
// channel step (only channel 0 is read): a grey colour plane read as alpha
// steps backwards, as every colour plane of the engine does.
struct OneChannelByteXWalker : SpecializedRasterXWalker<0, 0, 1, 1> {
  static bool Accepts(const PlaneCursor* w) {
    return w && w->row && (w->descriptor->channelCount == 1 || w->descriptor->channelCount == -1) &&
           w->descriptor->firstOffset == 0 && w->descriptor->xStep == 1;
  }
  static OneChannelByteXWalker BindSource(const PlaneCursor* w, std::int32_t x, std::uint8_t*) {
    return {{w->At(x)}};
  }
};
using OneByteAlphaSource = GraphicXWalker<OneXWalker, OneChannelByteXWalker, IgnoredRasterXWalker>;
// A constant alpha; the shape is not read, the destination having none.
using ZeroAlpha = GraphicXWalker<IgnoredRasterXWalker, ZeroXWalker, IgnoredRasterXWalker>;
using FullAlpha = GraphicXWalker<IgnoredRasterXWalker, OneXWalker, IgnoredRasterXWalker>;

// Each destination plane's channels from the same plane of the source (an
// absent shape or alpha reads 255, an absent colour 0): the generic copy,
// and the rows whose layouts leave nothing wider to do.
struct CopyOperation {
  template <class D, class S>
  static void Pixel(D& d, const S& s) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, s.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, s.alpha.Get(i)); });
    ForEachChannel(d.colour, [&](auto i) { d.colour.Set(i, s.colour.Get(i)); });
  }
};

// How a row copies a run of n pixels from column x: pixel by pixel, unless
// the row has a whole-run copy below.
template <class D, class S>
struct RunCopy {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    RunPixels<CopyOperation>(n, D::BindDestination(d, x), S::BindSource(s, x));
  }
};

// A BGRA pixel as one 32-bit word, whatever the byte order of the machine.
std::uint32_t BGRAWord(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  const std::uint8_t bytes[4] = {b, g, r, a};
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// n copies of one pixel from p (no alignment assumed): one memset when its
// four bytes agree, else word stores the compiler widens.
void FillBGRA(std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint8_t g, std::uint8_t r,
              std::uint8_t a) {
  if (b == g && g == r && r == a) {
    std::memset(p, b, 4 * n);
    return;
  }
  const std::uint32_t word = BGRAWord(b, g, r, a);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
}

// n pixels' blue, green and red from s, alpha set to a. Every source pixel
// but the last is read as a word; the last one's fourth byte may lie past
// its plane's data, so it is read byte by byte.
void CopyBGRWithAlpha(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t a) {
  if (n == 0) return;
  const std::uint32_t keep = BGRAWord(255, 255, 255, 0);
  const std::uint32_t alpha = BGRAWord(0, 0, 0, a);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::uint32_t word;
    std::memcpy(&word, s + 4 * i, 4);
    word = (word & keep) | alpha;
    std::memcpy(d + 4 * i, &word, 4);
  }
  std::uint8_t* last = d + 4 * (n - 1);
  std::memmove(last, s + 4 * (n - 1), 3);
  last[3] = a;
}

// The BGRA destination's pixel at column x: from its alpha walker, which
// the layout requires, three bytes past the pixel's start.
std::uint8_t* BGRAPixelAt(const WalkerTriple& d, std::int32_t x) { return d.alpha->At(x) - 3; }

// A constant colour's blue, green and red: its channel i (red first) lies
// at the walker's sample less i.
template <std::uint8_t Alpha>
struct ConstantColourFill {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    const std::uint8_t* c = s.colour->At(x);
    FillBGRA(BGRAPixelAt(d, x), static_cast<std::size_t>(n), c[-2], c[-1], c[0], Alpha);
  }
};

// Blue, green, red from a 4-byte pixel whose colour starts at its byte 0.
template <std::uint8_t Alpha>
struct BGRCopy {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    CopyBGRWithAlpha(BGRAPixelAt(d, x), s.colour->At(x) - 2, static_cast<std::size_t>(n), Alpha);
  }
};

template <>
struct RunCopy<BGRA, OpaqueColour<ConstantBGR>> : ConstantColourFill<255> {};
template <>
struct RunCopy<BGRA, OpaqueColour<BGR>> : BGRCopy<255> {};
template <>
struct RunCopy<BGRA, TransparentColour<BGR>> : BGRCopy<0> {};
template <>
struct RunCopy<BGRA, TransparentColour<ConstantBGR>> : ConstantColourFill<0> {};

// The destination's own layout: one block copy.
template <>
struct RunCopy<BGRA, StandardSourceXWalker> {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    std::memmove(BGRAPixelAt(d, x), s.alpha->At(x) - 3, 4 * static_cast<std::size_t>(n));
  }
};

template <>
struct RunCopy<OneByteShape, MaskXWalker> {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    std::memmove(d.shape->At(x), s.shape->At(x), static_cast<std::size_t>(n));
  }
};

template <std::uint8_t Value>
struct ShapeFill {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple&, std::int32_t x) {
    std::memset(d.shape->At(x), Value, static_cast<std::size_t>(n));
  }
};
template <>
struct RunCopy<OneByteShape, NoShape> : ShapeFill<0> {};
template <>
struct RunCopy<OneByteShape, FullShape> : ShapeFill<255> {};

template <std::uint8_t Value>
struct AlphaFill {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple&, std::int32_t x) {
    std::memset(d.alpha->At(x), Value, static_cast<std::size_t>(n));
  }
};
template <>
struct RunCopy<OneByteAlpha, ZeroAlpha> : AlphaFill<0> {};
template <>
struct RunCopy<OneByteAlpha, FullAlpha> : AlphaFill<255> {};

template <>
struct RunCopy<OneByteAlpha, OneByteAlphaSource> {
  static void Run(std::int32_t n, const WalkerTriple& d, const WalkerTriple& s, std::int32_t x) {
    std::memmove(d.alpha->At(x), s.alpha->At(x), static_cast<std::size_t>(n));
  }
};

template <class D, class S>
class SegmentBlitterImpl final : public SegmentBlitter {
 public:
  SegmentBlitterImpl(const WalkerTriple& destination, const WalkerTriple& source, int row)
      : destination_(destination), source_(source), row_(row) {}

  void Blit(std::int32_t x0, std::int32_t x1) override {
    if (x1 > x0) RunCopy<D, S>::Run(x1 - x0, destination_, source_, x0);
  }
  int row() const override { return row_; }

 private:
  WalkerTriple destination_;
  WalkerTriple source_;
  int row_;
};

template <class D, class S>
SegmentBlitter* MakeRow(Instance<D, S>*, mvk::transient_heap& heap,
                        const WalkerTriple& destination, const WalkerTriple& source, int row) {
  return heap.create<SegmentBlitterImpl<D, S>>(destination, source, row);
}

// The first row whose layouts match (rows count from 1), else the generic
// copy, numbered after them.
template <class... Rows>
SegmentBlitter* MakeFirstMatchingRow(mvk::transient_heap& heap, const WalkerTriple& destination,
                                     const WalkerTriple& source) {
  SegmentBlitter* made = nullptr;
  int row = 0;
  if (SpecialisedInstancesEnabled()) {
    (void)((++row, Rows::Accepts(destination, &source)
                       ? (made = MakeRow(static_cast<Rows*>(nullptr), heap, destination, source,
                                         row)) != nullptr
                       : false) ||
           ...);
  }
  if (made) return made;
  static_assert(sizeof...(Rows) + 1 == kGenericBlitterRow);
  return MakeRow(static_cast<Instance<GenericXWalker, GenericXWalker>*>(nullptr), heap,
                 destination, source, sizeof...(Rows) + 1);
}

// Every plane the destination has is in the source at the same address.
bool SourceIsDestination(const WalkerTriple& d, const WalkerTriple& s) {
  const PlaneCursor* dp[3] = {d.shape, d.alpha, d.colour};
  const PlaneCursor* sp[3] = {s.shape, s.alpha, s.colour};
  for (int i = 0; i < 3; ++i)
    if (dp[i] && (!sp[i] || sp[i]->base() != dp[i]->base())) return false;
  return true;
}

}  // namespace

bool HasUnitStridePlane(const WalkerTriple& triple) {
  return SpecializedRasterXWalker<0, 0, 1, 1>::Accepts(triple.shape);
}

bool HasUnitStrideSinglePlane(const WalkerTriple& triple) {
  return HasUnitStridePlane(triple) && !triple.alpha && !triple.colour;
}

SegmentBlitter* MakeSegmentBlitter(mvk::transient_heap& heap, MorvaneContext&,
                                   const WalkerTriple& destination, const WalkerTriple& source) {
  if (SourceIsDestination(destination, source)) return heap.create<NoOpSegmentBlitter>();
  return MakeFirstMatchingRow<
      Instance<BGRA, OpaqueColour<ConstantBGR>>,
      Instance<BGRA, OpaqueColour<PlanarRasterXWalker<3, 1>>>,
      Instance<BGRA, OpaqueColour<SpecializedRasterXWalker<0, 1, 3, 3>>>,
      Instance<BGRA, OpaqueColour<BGR>>, Instance<BGRA, StandardSourceXWalker>,
      Instance<BGRA, TransparentColour<BGR>>, Instance<BGRA, TransparentColour<ConstantBGR>>,
      Instance<OneByteShape, MaskXWalker>, Instance<OneByteShape, NoShape>,
      Instance<OneByteShape, FullShape>, Instance<OneByteAlpha, OneByteAlphaSource>,
      Instance<OneByteAlpha, ZeroAlpha>, Instance<OneByteAlpha, FullAlpha>>(heap, destination,
                                                                            source);
}

Blitter::Blitter(mvk::transient_heap& heap, MorvaneContext& context, BlitWalkerSet& set,
                 RasterPainter& painter)
    : painter_(&painter), segments_(&heap) {
  walkerSet = &set;
  segments_.reserve(static_cast<std::size_t>(painter.tripleCount()));
  for (std::uint64_t i = 0; i < painter.tripleCount(); ++i)
    segments_.push_back(MakeSegmentBlitter(heap, context, set.destination, painter.triples()[i]));
}

std::int32_t Blitter::SetXImpl(std::int32_t x, std::int32_t limit) {
  if (ScanlineRegion* clip = walkerSet->clip) {
    limit = clip->ClipRun(x, limit);
    if (!clip->inside()) return limit;
  }
  const std::int32_t end = painter_->SetXImpl(x, limit);
  segments_[static_cast<std::size_t>(painter_->segmentKind)]->Blit(x, end);
  return end;
}

BlitWalkerSet* MakeBlitWalkerSet(mvk::transient_heap& heap, MorvaneContext& context,
                                 const PlaneView* const destination[3], ScanlineRegion* region,
                                 RasterPainter& painter) {
  return heap.create<BlitWalkerSet>(context, heap, destination, region, &painter);
}

Blitter* MakeBlitter(mvk::transient_heap& heap, MorvaneContext& context,
                     const mvk::int_rectangle&, BlitWalkerSet& set, RasterPainter& painter) {
  return heap.create<Blitter>(heap, context, set, painter);
}

void BlitPainterIntoPlanes(mvk::transient_heap& heap, MorvaneContext& context,
                           mvk::int_rectangle& area, const PlaneView* const destination[3],
                           ScanlineRegion* region, RasterPainter& painter) {
  if (region && region->isRectangle()) {
    area = mvk::rectangle::intersect(area, region->bounds());
    region = nullptr;
  }
  if (mvk::rectangle::is_empty(area)) return;
  mvk::transient_heap::mark mark(heap);
  BlitWalkerSet* set = MakeBlitWalkerSet(heap, context, destination, region, painter);
  Blitter* blitter = MakeBlitter(heap, context, area, *set, painter);
  blitter->SetYImpl(area.y0);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    for (std::int32_t x = area.x0; x < area.x1;) x = blitter->SetXImpl(x, area.x1);
    blitter->IncrementYImpl();
  }
}

}  // namespace morvane::imaging_model
