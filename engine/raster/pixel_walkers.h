// What a pixel loop may assume about the planes it reads and writes. An
// operation's per-pixel function is written once, as a template over walker
// types; the generic walker reads any plane through its descriptor, and the
// specialised ones fix offsets and steps at compile time, so a specialised
// loop computes exactly what the generic one does, only faster. Each walker
// type also carries the layout test that admits a plane to it, so an
// operation's table of instances is a list of types tried in order.
//
// Planes come in the order shape, alpha, colour. A source plane that is
// absent reads as 255 for shape and alpha and as 0 for colour: painters hand
// constant-one planes over as absent (Raster::painterViews). A destination
// plane that is absent, or a shared constant, is not written.
//
// The sample of channel i of pixel x is at row + first offset
// + (x − origin x0) × x step + i × channel step (PlaneCursor::At).
#pragma once

#include <cstdint>
#include <utility>

#include "engine/raster/plane.h"

namespace morvane::imaging_model {

// t / 255 rounded to nearest, halves up, for 0 <= t <= 65025.
constexpr std::uint32_t DivideBy255(std::uint32_t t) {
  const std::uint32_t u = t + 128;
  return (u + (u >> 8)) >> 8;
}
// a × b / 255, rounded.
constexpr std::uint8_t ProductOf(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint8_t>(DivideBy255(a * b));
}
// The union of two coverages or opacities: 255 − (255 − a)(255 − b) / 255.
constexpr std::uint8_t UnionOf(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint8_t>(255 - DivideBy255((255 - a) * (255 - b)));
}

// True for a plane over one of the two shared constant samples.
inline bool IsSharedConstant(const PlaneCursor* w) {
  return w && (w->IsConstantOne() || w->IsConstantZero());
}

// Whether the walker's plane has this fixed layout (a count of 1 admits the
// single-channel count -1 too). A walker without data has no layout.
inline bool HasLayout(const PlaneCursor* w, std::int64_t offset, std::int64_t step,
                      std::int64_t count, std::int64_t xStep) {
  if (!w || !w->row) return false;
  const PlaneDescriptor& d = *w->descriptor;
  const bool countMatches =
      count == 1 ? d.channelCount == 1 || d.channelCount == -1 : d.channelCount == count;
  return countMatches && d.firstOffset == offset && d.channelStep == step && d.xStep == xStep;
}

// Runs f(i) for every channel i the destination plane has.
template <class Plane, class F>
inline void ForEachChannel(const Plane& plane, F&& f) {
  if constexpr (Plane::kChannels > 0) {
    for (int i = 0; i < Plane::kChannels; ++i) f(i);
  } else if constexpr (Plane::kChannels < 0) {
    for (int i = 0, n = plane.Channels(); i < n; ++i) f(i);
  }
}

// Plane walker types. kChannels: the channel count when fixed, -1 when read
// at run time, 0 for a plane never written.

// Any plane, through its descriptor.
struct GenericRasterXWalker {
  static constexpr int kChannels = -1;
  std::uint8_t* p;
  std::int64_t step;
  std::int64_t xStep;
  int channels;

  static bool Accepts(const PlaneCursor*) { return true; }
  // An absent plane, or one without data, reads as the given constant.
  static GenericRasterXWalker BindSource(const PlaneCursor* w, std::int32_t x,
                                         std::uint8_t* absent) {
    if (!w || !w->row) return {absent, 0, 0, 1};
    return Bound(w, x);
  }
  // An absent plane, one without data or a shared constant is not written.
  static GenericRasterXWalker BindDestination(const PlaneCursor* w, std::int32_t x) {
    if (!w || !w->row || IsSharedConstant(w)) return {nullptr, 0, 0, 0};
    return Bound(w, x);
  }

  std::uint8_t Get(int i) const { return p[i * step]; }
  void Set(int i, std::uint32_t v) const { p[i * step] = static_cast<std::uint8_t>(v); }
  int Channels() const { return channels; }
  void Next() { p += xStep; }

 private:
  static GenericRasterXWalker Bound(const PlaneCursor* w, std::int32_t x) {
    const std::int64_t n = w->descriptor->channelCount;
    return {w->At(x), w->descriptor->channelStep, w->descriptor->xStep,
            n < 0 ? 1 : static_cast<int>(n)};
  }
};

// A plane of Count channels Step bytes apart, the first at Offset, pixels
// XStep bytes apart: (2, -1, 3, 4) is blue, green, red in a 4-byte pixel;
// (2, -1, 3, 0) the same colour constant along the row; (0, 0, 1, 1) a
// one-byte mask; (0, 0, 1, 0) one byte for the whole row.
template <int Offset, int Step, int Count, int XStep>
struct SpecializedRasterXWalker {
  static constexpr int kChannels = Count;
  std::uint8_t* p;

  static bool Accepts(const PlaneCursor* w) { return HasLayout(w, Offset, Step, Count, XStep); }
  static SpecializedRasterXWalker BindSource(const PlaneCursor* w, std::int32_t x,
                                             std::uint8_t*) {
    return {w->At(x)};
  }
  static SpecializedRasterXWalker BindDestination(const PlaneCursor* w, std::int32_t x) {
    return {w->At(x)};
  }

  std::uint8_t Get(int i) const { return p[i * Step]; }
  void Set(int i, std::uint32_t v) const { p[i * Step] = static_cast<std::uint8_t>(v); }
  void Next() { p += XStep; }
};

// Count channels in planes of their own (any distance apart), pixels XStep
// bytes apart.
template <int Count, int XStep>
struct PlanarRasterXWalker {
  static constexpr int kChannels = Count;
  std::uint8_t* p;
  std::int64_t step;

  static bool Accepts(const PlaneCursor* w) {
    return w && w->row && w->descriptor->channelCount == Count && w->descriptor->xStep == XStep;
  }
  static PlanarRasterXWalker BindSource(const PlaneCursor* w, std::int32_t x, std::uint8_t*) {
    return {w->At(x), w->descriptor->channelStep};
  }

  std::uint8_t Get(int i) const { return p[i * step]; }
  void Next() { p += XStep; }
};

// A source plane that reads 255: absent, or the constant-one plane.
struct OneXWalker {
  static bool Accepts(const PlaneCursor* w) { return !w || w->IsConstantOne(); }
  static OneXWalker BindSource(const PlaneCursor*, std::int32_t, std::uint8_t*) { return {}; }
  static constexpr std::uint8_t Get(int) { return 255; }
  void Next() {}
};

// A source plane that reads 0: the constant-zero plane only (an absent
// shape or alpha plane reads 255).
struct ZeroXWalker {
  static bool Accepts(const PlaneCursor* w) { return w && w->IsConstantZero(); }
  static ZeroXWalker BindSource(const PlaneCursor*, std::int32_t, std::uint8_t*) { return {}; }
  static constexpr std::uint8_t Get(int) { return 0; }
  void Next() {}
};

// A source plane the operation does not read; reading it does not compile.
struct IgnoredRasterXWalker {
  static bool Accepts(const PlaneCursor*) { return true; }
  static IgnoredRasterXWalker BindSource(const PlaneCursor*, std::int32_t, std::uint8_t*) {
    return {};
  }
  template <class I>
  std::uint8_t Get(I) const {
    static_assert(sizeof(I) == 0, "the operation reads a plane its instance ignores");
    return 0;
  }
  void Next() {}
};

// A destination plane that must be absent; writing it does not compile.
struct AbsentXWalker {
  static constexpr int kChannels = 0;
  static bool Accepts(const PlaneCursor* w) { return !w; }
  static AbsentXWalker BindDestination(const PlaneCursor*, std::int32_t) { return {}; }
  template <class I>
  void Set(I, std::uint32_t) const {
    static_assert(sizeof(I) == 0, "the operation writes a plane its instance lacks");
  }
  void Next() {}
};

// A walker triple of three plane walker types.
template <class S, class A, class C>
struct GraphicXWalker {
  S shape;
  A alpha;
  C colour;

  static bool Accepts(const WalkerTriple& t) {
    return S::Accepts(t.shape) && A::Accepts(t.alpha) && C::Accepts(t.colour);
  }
  static GraphicXWalker BindSource(const WalkerTriple& t, std::int32_t x) {
    return {S::BindSource(t.shape, x, OneSample()), A::BindSource(t.alpha, x, OneSample()),
            C::BindSource(t.colour, x, ZeroSample())};
  }
  static GraphicXWalker BindDestination(const WalkerTriple& t, std::int32_t x) {
    return {S::BindDestination(t.shape, x), A::BindDestination(t.alpha, x),
            C::BindDestination(t.colour, x)};
  }
  void Next() {
    shape.Next();
    alpha.Next();
    colour.Next();
  }
};

// Adds to a triple type the test that, when the alpha plane has data, a
// colour plane is in the same buffer (one interleaved pixel).
template <class Triple>
struct InOneBuffer : Triple {
  static bool Accepts(const WalkerTriple& t) {
    return Triple::Accepts(t) && (!t.alpha || !t.colour || !t.alpha->base() ||
                                  t.colour->base() == t.alpha->base());
  }
};

namespace walker_detail {
template <int Offset, int Step, int Count, int XStep>
struct PlaneOf {
  using type = SpecializedRasterXWalker<Offset, Step, Count, XStep>;
};
// A count of 0: the plane is absent from the layout.
template <int Offset, int Step, int XStep>
struct PlaneOf<Offset, Step, 0, XStep> {
  using type = AbsentXWalker;
};
}  // namespace walker_detail

// A destination's whole walker triple in one interleaved buffer: (offset,
// step, count) of shape, alpha and colour (count 0: absent) and one x step.
template <int S0, int S1, int S2, int A0, int A1, int A2, int C0, int C1, int C2, int XStep>
using UnifiedGraphicXWalker =
    InOneBuffer<GraphicXWalker<typename walker_detail::PlaneOf<S0, S1, S2, XStep>::type,
                               typename walker_detail::PlaneOf<A0, A1, A2, XStep>::type,
                               typename walker_detail::PlaneOf<C0, C1, C2, XStep>::type>>;

// The compositor's standard pixel, as destination: no shape plane, alpha at
// byte 3, colour blue, green, red at bytes 2, 1, 0, four bytes a pixel.
using StandardXWalker = UnifiedGraphicXWalker<0, 0, 0, 3, 0, 1, 2, -1, 3, 4>;
// The same layout as a source; its shape plane is not looked at.
using StandardSourceXWalker =
    InOneBuffer<GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<3, 0, 1, 4>,
                               SpecializedRasterXWalker<2, -1, 3, 4>>>;
// The standard pixel with a shape at byte 4, five bytes a pixel: the
// planes of knockout groups and of other groups that keep a shape.
using ShapedStandardXWalker = UnifiedGraphicXWalker<4, 0, 1, 3, 0, 1, 2, -1, 3, 5>;
using ShapedStandardSourceXWalker =
    InOneBuffer<GraphicXWalker<SpecializedRasterXWalker<4, 0, 1, 5>,
                               SpecializedRasterXWalker<3, 0, 1, 5>,
                               SpecializedRasterXWalker<2, -1, 3, 5>>>;
// The standard layouts as bound for a run (what their Bind functions
// answer), for operations' whole-run loops.
using BoundStandard =
    decltype(StandardXWalker::BindDestination(std::declval<const WalkerTriple&>(), 0));
using BoundStandardSource =
    decltype(StandardSourceXWalker::BindSource(std::declval<const WalkerTriple&>(), 0));
using BoundShaped =
    decltype(ShapedStandardXWalker::BindDestination(std::declval<const WalkerTriple&>(), 0));
using BoundShapedSource =
    decltype(ShapedStandardSourceXWalker::BindSource(std::declval<const WalkerTriple&>(), 0));
// Any triple, read or written through its descriptors.
using GenericXWalker =
    GraphicXWalker<GenericRasterXWalker, GenericRasterXWalker, GenericRasterXWalker>;
// A one-byte mask source: the shape plane one byte a pixel; nothing else is
// read.
using MaskXWalker = GraphicXWalker<SpecializedRasterXWalker<0, 0, 1, 1>, IgnoredRasterXWalker,
                                   IgnoredRasterXWalker>;

// The standard layouts' tests, for painters that pick fast paths.
inline bool IsStandardDestination(const WalkerTriple& t) { return StandardXWalker::Accepts(t); }
inline bool IsStandardSource(const WalkerTriple& t) { return StandardSourceXWalker::Accepts(t); }

// Runs the operation over n pixels: Op::Pixel(destination, sources...) and
// every walker one pixel on.
template <class Op, class D, class... S>
inline void RunPixels(std::int32_t n, D d, S... s) {
  for (; n > 0; --n) {
    Op::Pixel(d, s...);
    d.Next();
    (s.Next(), ...);
  }
}

// Runs the operation over n pixels with its whole-run loop for these
// walker types when it has one (a static Run(n, destination, sources...)),
// else pixel by pixel. A whole-run loop computes exactly what Pixel does.
template <class Op, class D, class... S>
inline void RunOperation(std::int32_t n, D d, S... s) {
  if constexpr (requires { Op::Run(n, d, s...); }) {
    Op::Run(n, d, s...);
  } else {
    RunPixels<Op>(n, d, s...);
  }
}

}  // namespace morvane::imaging_model
