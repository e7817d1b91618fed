#include "engine/raster/blitter.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/raster/pixel_producer.h"

namespace morvane::imaging_model {

namespace {

// Destination layouts.
using BGRA = StandardXWalker;
using OneByteShape = UnifiedGraphicXWalker<0, 0, 1, 0, 0, 0, 0, 0, 0, 1>;
using OneByteAlpha = UnifiedGraphicXWalker<0, 0, 0, 0, 0, 1, 0, 0, 0, 1>;
// A group's pixels with their shape (knockout groups and those in one).
using BGRAS = ShapedStandardXWalker;

// Source layouts.
template <class Colour>
using OpaqueColour = GraphicXWalker<OneXWalker, OneXWalker, Colour>;
template <class Colour>
using TransparentColour = GraphicXWalker<ZeroXWalker, ZeroXWalker, Colour>;
using ConstantBGR = SpecializedRasterXWalker<2, -1, 3, 0>;
// Nothing at all: shape, alpha and colour the constant-zero plane (a
// tile or a group cleared before it is drawn into).
using Nothing = GraphicXWalker<ZeroXWalker, ZeroXWalker, ZeroXWalker>;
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

template <class W>
using BoundDestination = decltype(W::BindDestination(std::declval<const WalkerTriple&>(), 0));

// Each destination plane's channels from the same plane of the source (an
// absent shape or alpha reads 255, an absent colour 0), pixel by pixel; and
// whole-run copies for the rows that have wider ones: a constant is laid
// with wide stores, a run in the destination's own layout is one block
// copy. A BGRA pixel starts three bytes before its alpha; a constant
// colour's channel i (red first) lies at its sample less i.
struct CopyOperation {
  template <class D, class S>
  static void Pixel(D& d, const S& s) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, s.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, s.alpha.Get(i)); });
    ForEachChannel(d.colour, [&](auto i) { d.colour.Set(i, s.colour.Get(i)); });
  }

  static void Run(std::int32_t n, const BoundStandard& d, const OpaqueColour<ConstantBGR>& s) {
    const std::uint8_t* c = s.colour.p;
    FillBGRA(d.alpha.p - 3, static_cast<std::size_t>(n), c[-2], c[-1], c[0], 255);
  }
  static void Run(std::int32_t n, const BoundStandard& d, const TransparentColour<ConstantBGR>& s) {
    const std::uint8_t* c = s.colour.p;
    FillBGRA(d.alpha.p - 3, static_cast<std::size_t>(n), c[-2], c[-1], c[0], 0);
  }
  static void Run(std::int32_t n, const BoundStandard& d, const OpaqueColour<BGR>& s) {
    CopyBGRWithAlpha(d.alpha.p - 3, s.colour.p - 2, static_cast<std::size_t>(n), 255);
  }
  static void Run(std::int32_t n, const BoundStandard& d, const TransparentColour<BGR>& s) {
    CopyBGRWithAlpha(d.alpha.p - 3, s.colour.p - 2, static_cast<std::size_t>(n), 0);
  }
  static void Run(std::int32_t n, const BoundStandard& d, const Nothing&) {
    std::memset(d.alpha.p - 3, 0, 4 * static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& s) {
    std::memmove(d.alpha.p - 3, s.alpha.p - 3, 4 * static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<BGRAS>& d, const BoundShapedSource& s) {
    std::memmove(d.alpha.p - 3, s.alpha.p - 3, 5 * static_cast<std::size_t>(n));
  }
  // Colour from standard pixels, shape and alpha cleared: a group's
  // backdrop colour laid under nothing yet painted.
  static void Run(std::int32_t n, const BoundDestination<BGRAS>& d,
                  const TransparentColour<BGR>& s) {
    // A pixel's colour as one word with its alpha byte cleared, the shape
    // byte after it; the last source pixel's fourth byte may lie past its
    // plane's data, so it is read byte by byte.
    if (n <= 0) return;
    std::uint8_t* to = d.alpha.p - 3;
    const std::uint8_t* from = s.colour.p - 2;
    const std::uint32_t keep = BGRAWord(255, 255, 255, 0);
    for (std::int32_t k = 0; k + 1 < n; ++k, to += 5, from += 4) {
      std::uint32_t word;
      std::memcpy(&word, from, 4);
      word &= keep;
      std::memcpy(to, &word, 4);
      to[4] = 0;
    }
    std::memmove(to, from, 3);
    to[3] = 0;
    to[4] = 0;
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteShape>& d, const MaskXWalker& s) {
    std::memmove(d.shape.p, s.shape.p, static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteShape>& d, const NoShape&) {
    std::memset(d.shape.p, 0, static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteShape>& d, const FullShape&) {
    std::memset(d.shape.p, 255, static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteAlpha>& d,
                  const OneByteAlphaSource& s) {
    std::memmove(d.alpha.p, s.alpha.p, static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteAlpha>& d, const ZeroAlpha&) {
    std::memset(d.alpha.p, 0, static_cast<std::size_t>(n));
  }
  static void Run(std::int32_t n, const BoundDestination<OneByteAlpha>& d, const FullAlpha&) {
    std::memset(d.alpha.p, 255, static_cast<std::size_t>(n));
  }
};

// Whether a row copies whole runs: every row but the two that gather
// colour from other layouts (planes, 3-byte pixels) does.
template <class D, class S>
constexpr bool kCopiesWholeRuns = requires(BoundDestination<D> d, S s) {
  CopyOperation::Run(0, d, S::BindSource(std::declval<const WalkerTriple&>(), 0));
};
static_assert(kCopiesWholeRuns<BGRA, OpaqueColour<ConstantBGR>> &&
              kCopiesWholeRuns<BGRA, OpaqueColour<BGR>> &&
              kCopiesWholeRuns<BGRA, StandardSourceXWalker> &&
              kCopiesWholeRuns<BGRA, TransparentColour<BGR>> &&
              kCopiesWholeRuns<BGRA, TransparentColour<ConstantBGR>> &&
              kCopiesWholeRuns<OneByteShape, MaskXWalker> &&
              kCopiesWholeRuns<OneByteShape, NoShape> &&
              kCopiesWholeRuns<OneByteShape, FullShape> &&
              kCopiesWholeRuns<OneByteAlpha, OneByteAlphaSource> &&
              kCopiesWholeRuns<OneByteAlpha, ZeroAlpha> &&
              kCopiesWholeRuns<OneByteAlpha, FullAlpha> && kCopiesWholeRuns<BGRA, Nothing> &&
              kCopiesWholeRuns<BGRAS, ShapedStandardSourceXWalker> &&
              kCopiesWholeRuns<BGRAS, TransparentColour<BGR>>);

template <class D, class S>
class SegmentBlitterImpl final : public SegmentBlitter {
 public:
  SegmentBlitterImpl(const WalkerTriple& destination, const WalkerTriple& source, int row)
      : destination_(destination), source_(source), row_(row) {}

  void Blit(std::int32_t x0, std::int32_t x1) override {
    if (x1 > x0)
      RunOperation<CopyOperation>(x1 - x0, D::BindDestination(destination_, x0),
                                  S::BindSource(source_, x0));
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
      Instance<OneByteAlpha, ZeroAlpha>, Instance<OneByteAlpha, FullAlpha>,
      Instance<BGRA, Nothing>, Instance<BGRAS, ShapedStandardSourceXWalker>,
      Instance<BGRAS, TransparentColour<BGR>>>(heap, destination, source);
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
  mvk::transient_heap::mark mark(heap);
  BlitPainterIntoPlanesKeepingHeap(heap, context, area, destination, region, painter);
}

void BlitPainterIntoPlanesKeepingHeap(mvk::transient_heap& heap, MorvaneContext& context,
                                      mvk::int_rectangle& area,
                                      const PlaneView* const destination[3],
                                      ScanlineRegion* region, RasterPainter& painter) {
  if (region && region->isRectangle()) {
    area = mvk::rectangle::intersect(area, region->bounds());
    region = nullptr;
  }
  if (mvk::rectangle::is_empty(area)) return;
  BlitWalkerSet* set = MakeBlitWalkerSet(heap, context, destination, region, painter);
  // The set's destructor would detach the painter only at the caller's mark.
  struct Detach {
    BlitWalkerSet& set;
    ~Detach() {
      if (set.painter && set.painter->walkerSet == &set) {
        set.painter->DetachFromBlitWalkerSet(set);
        set.painter->walkerSet = nullptr;
      }
    }
  } detach{*set};
  Blitter* blitter = MakeBlitter(heap, context, area, *set, painter);
  blitter->SetYImpl(area.y0);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    for (std::int32_t x = area.x0; x < area.x1;) x = blitter->SetXImpl(x, area.x1);
    blitter->IncrementYImpl();
  }
}

}  // namespace morvane::imaging_model
