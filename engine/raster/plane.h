// Planes of samples and the walkers that step over them. Every picture the
// compositor handles is up to three planes, in the fixed order shape, alpha,
// colour. A PlaneView says where a plane's samples are; a PlaneCursor (a
// plane walker) adds the pointer to the current row, which the blitter
// moves as it goes down the rows. A plane whose data is one of the two
// shared constant samples and whose steps are all zero is a constant plane:
// constant zero or constant one, recognised by the data pointer.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane {

struct MorvaneAppTraits {};

namespace imaging_model {

// The compositor's sample: one unsigned byte, 0 none, 255 full.
template <class AppTraits>
struct ByteSignalTraits {
  using Sample = std::uint8_t;
  static constexpr Sample kZero = 0;
  static constexpr Sample kOne = 255;
};
using ByteSignal = ByteSignalTraits<MorvaneAppTraits>;

// The two samples every constant plane points at, one each for the whole
// engine. Nothing ever writes through them.
inline const std::uint8_t kZeroSample = 0;
inline const std::uint8_t kOneSample = 255;
inline std::uint8_t* ZeroSample() { return const_cast<std::uint8_t*>(&kZeroSample); }
inline std::uint8_t* OneSample() { return const_cast<std::uint8_t*>(&kOneSample); }

// A plane as handed between objects.
struct PlaneView {
  // The bounds whose x0, y0 is the pixel of the first sample: a raster's or
  // a pixel buffer's bounds, or the engine context's origin rectangle for
  // constant planes.
  const mvk::int_rectangle* origin = nullptr;
  const PlaneDescriptor* descriptor = nullptr;
  std::uint8_t* data = nullptr;
  // Non-zero: the view has no usable data pointer.
  std::int32_t noData = 0;
};

// A plane walker: a view and the pointer to its current row. The sample of
// channel c of pixel x on the current row is at
// row + first offset + (x − origin x0) × x step + c × channel step.
struct PlaneCursor {
  std::uint8_t* row = nullptr;  // null when the view has no data
  const mvk::int_rectangle* origin = nullptr;
  const PlaneDescriptor* descriptor = nullptr;
  std::uint8_t* data = nullptr;
  std::int32_t noData = 0;

  std::uint8_t* base() const { return noData ? nullptr : data; }
  // Moves the row pointer to row y.
  void SetRow(std::int32_t y) {
    row = base();
    if (row && descriptor->yStep != 0)
      row += (std::int64_t{y} - origin->y0) * descriptor->yStep;
  }
  // The first sample of pixel x on the current row.
  std::uint8_t* At(std::int32_t x) const {
    return row + descriptor->firstOffset + (std::int64_t{x} - origin->x0) * descriptor->xStep;
  }
  bool IsConstant() const {
    return noData == 0 && descriptor->xStep == 0 && descriptor->yStep == 0;
  }
  bool IsConstantOne() const { return IsConstant() && data == OneSample(); }
  bool IsConstantZero() const { return IsConstant() && data == ZeroSample(); }
};

// The three plane walkers of a picture, shape, alpha, colour; any may be
// absent.
struct WalkerTriple {
  PlaneCursor* shape = nullptr;
  PlaneCursor* alpha = nullptr;
  PlaneCursor* colour = nullptr;
};

// A plane walker over the view, on the heap, its row pointer at the data.
PlaneCursor* MakePlaneWalker(mvk::transient_heap& heap, const PlaneView& view);

}  // namespace imaging_model
}  // namespace morvane
