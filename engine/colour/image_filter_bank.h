// The filter bank of the image samplers: which separable kernel resamples
// a raster at a given scale, how many source pixels its window spans, and
// its weights tabulated at a fixed number of phases per pixel, as 16-bit
// fixed-point values (2048 is 1), so that no kernel is evaluated while
// sampling.
//
// A sample at source position x (pixel X = floor(x)) has the phase
// B = X + 0.5 − x in (−0.5, 0.5] and the phase index φ = floor(d·B) in
// [−d/2, d/2]. Its window is the N pixels from X + support.x0, one later
// when φ < 0 and the axis shifts on negative phases (an even window that
// straddles the sample); pixel q of the window is weighted by the kernel
// at its centre's distance q + 0.5 − x, x quantised through φ.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane::imaging_model {

enum class FilterKernel : std::uint8_t {
  kBox,
  kTent,
  kKeys,
  kMitchellNetravali,
  kBSpline,
  kLanczos3,
  kLanczos4,
};

struct FilterDescription {
  FilterKernel kernel = FilterKernel::kBox;
  // Keys: a; Mitchell–Netravali: (B, C).
  double a = 0;
  double b = 0;
  double c = 0;
  double support = 0.5;       // r0, in kernel units
  double radius = 0.5;        // r, in source pixels
  std::int32_t firstTap = 0;  // t0
  std::int32_t lastTap = 0;   // t1
  std::int32_t taps = 1;      // N = t1 − t0 + 1
  double step = 1;            // h = 2·r0 / N, kernel units per source pixel
  std::int32_t limit = 66;    // L
  // Offsets of the window's first pixel (x0, y0) and of the far edge that
  // bounds its reach (x1, y1), from the sample's pixel.
  mvk::int_rectangle reach;
  bool shiftOnNegativePhase = false;  // both axes
};

// The kernel at x kernel units.
double FilterKernelValue(const FilterDescription& f, double x);

// The filter of a kind (0 to 9; 2 and above 9 the tent family) and
// sub-kind (the cubic family's variant) for a scale and a second scale
// (0 meaning the scale).
FilterDescription MakeFilterDescription(int kind, int subKind, double scale, double secondScale);

// The rectangle grown by the window: mode 0 by its whole extent on every
// side (a source that carries a margin), mode 1 by the window's own offsets
// (a source read only where the window reaches).
mvk::int_rectangle FilterReach(const mvk::int_rectangle& r, const FilterDescription& f, int mode);

// The phases per source pixel: 32 when enlarging, else about 32·h, at
// least 2 and even.
std::int32_t FilterPhaseCount(const FilterDescription& f);

// The weights of every phase index from −d/2 to d/2, N to a row, each row
// normalised to sum 1 (a row whose raw weights sum to 0 is left as it is)
// and rounded to 2048ths. Made on a transient heap.
class FilterWeightTable {
 public:
  FilterWeightTable(mvk::transient_heap& heap, const FilterDescription& f);

  std::int32_t phases() const { return phases_; }
  std::int32_t taps() const { return taps_; }
  // The row of phase index φ, −d/2 <= φ <= d/2.
  const std::int16_t* Row(std::int32_t phase) const {
    return weights_ + static_cast<std::int64_t>(phase + phases_ / 2) * taps_;
  }

 private:
  std::int32_t phases_;
  std::int32_t taps_;
  std::int16_t* weights_;
};

}  // namespace morvane::imaging_model
