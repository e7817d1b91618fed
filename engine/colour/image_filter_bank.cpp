#include "engine/colour/image_filter_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace morvane::imaging_model {

namespace {

// floor(10·x + 0.5) / 10.
double FilterRoundToTenth(double x) { return std::floor(10 * x + 0.5) * 0.1; }

double FilterSinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

void SetBoxFilter(FilterDescription& f, std::int32_t limit) {
  f.kernel = FilterKernel::kBox;
  f.support = 0.5;
  f.limit = limit;
}

// The cubic family (kinds 3 to 6): sub-kind 5 is the B-spline, the others
// Keys kernels whose parameter follows the scale, or Mitchell–Netravali
// when enlarging more than four times.
void SetCubicFilter(FilterDescription& f, int subKind, double s, double s2, std::int32_t boxLimit) {
  static constexpr double kBase[] = {0.25, 0.5, 0, -0.6, -0.8};
  const double a0 = subKind >= 0 && subKind < 5 ? kBase[subKind] : 0;
  const bool bspline = subKind == 5;
  f.support = 2;
  if (s > 4) {
    f.limit = 4;
    if (bspline) {
      f.kernel = FilterKernel::kBSpline;
    } else {
      f.kernel = FilterKernel::kMitchellNetravali;
      f.b = f.c = 1.0 / 3;
    }
  } else if (s >= 0.95) {
    f.limit = 4;
    f.kernel = bspline ? FilterKernel::kBSpline : FilterKernel::kKeys;
    f.a = FilterRoundToTenth((a0 - 0.8) + (-0.4 - (a0 - 0.8)) * (s - 0.95) / 3.05);
  } else {
    f.a = FilterRoundToTenth((a0 - 2) +
                             (-0.8 - (a0 - 2)) * (std::max(s2, 0.03125) - 0.03125) / 0.63875);
    if (s >= 0.67) {
      f.limit = 6;
    } else if (s >= 0.45) {
      f.limit = 8;
    } else {
      SetBoxFilter(f, boxLimit);
      return;
    }
    f.kernel = bspline ? FilterKernel::kBSpline : FilterKernel::kKeys;
  }
}

}  // namespace

double FilterKernelValue(const FilterDescription& f, double x) {
  const double u = std::fabs(x);
  switch (f.kernel) {
    case FilterKernel::kBox:
      return x > -0.5 && x <= 0.5 ? 1 : 0;
    case FilterKernel::kTent:
      return u < 1 ? 1 - u : 0;
    case FilterKernel::kKeys: {
      const double a = f.a;
      if (u < 1) return (a + 2) * u * u * u - (a + 3) * u * u + 1;
      if (u < 2) return a * u * u * u - 5 * a * u * u + 8 * a * u - 4 * a;
      return 0;
    }
    case FilterKernel::kMitchellNetravali: {
      const double b = f.b, c = f.c;
      if (u < 1)
        return ((12 - 9 * b - 6 * c) * u * u * u + (-18 + 12 * b + 6 * c) * u * u + (6 - 2 * b)) /
               6;
      if (u < 2)
        return ((-b - 6 * c) * u * u * u + (6 * b + 30 * c) * u * u + (-12 * b - 48 * c) * u +
                (8 * b + 24 * c)) /
               6;
      return 0;
    }
    case FilterKernel::kBSpline:
      if (u < 1) return u * u * u / 2 - u * u + 2.0 / 3;
      if (u < 2) return (2 - u) * (2 - u) * (2 - u) / 6;
      return 0;
    case FilterKernel::kLanczos3:
      return u < 3 ? FilterSinc(x) * FilterSinc(x / 3) * 1.0030090270812437 : 0;
    case FilterKernel::kLanczos4:
      return u < 4 ? FilterSinc(x) * FilterSinc(x / 4) : 0;
  }
  return 0;
}

FilterDescription MakeFilterDescription(int kind, int subKind, double scale, double secondScale) {
  // A scale that is not a number filters as at 1; none is below 0.
  const double s = std::isnan(scale) ? 1 : std::max(scale, 0.0);
  const double s2 = secondScale == 0 || std::isnan(secondScale) ? s : std::max(secondScale, 0.0);
  FilterDescription f;
  if (kind <= 1) {
    SetBoxFilter(f, 66);
  } else if (kind >= 3 && kind <= 6) {
    static constexpr std::int32_t kBoxLimits[] = {16, 20, 24, 32};
    SetCubicFilter(f, subKind, s, s2, kBoxLimits[kind - 3]);
  } else if (kind >= 7 && kind <= 9) {
    f.limit = 66;
    if (s >= 0.95) {
      f.kernel = kind == 9 ? FilterKernel::kLanczos4 : FilterKernel::kLanczos3;
      f.support = kind == 9 ? 4 : 3;
    } else if (s >= 0.67) {
      f.kernel = FilterKernel::kLanczos4;
      f.support = 4;
    } else {
      SetBoxFilter(f, 66);
    }
  } else {
    // 2 and anything above 9: the tent, wider the more the map shrinks.
    f.kernel = FilterKernel::kTent;
    f.support = 1;
    if (s >= 0.95) {
      f.limit = 2;
    } else if (s >= 0.67) {
      f.limit = 3;
    } else if (s >= 0.45) {
      f.limit = 4;
    } else if (s >= 0.3) {
      f.limit = 6;
    } else if (s >= 0.22) {
      f.limit = 8;
    } else {
      SetBoxFilter(f, 16);
    }
  }

  // The window: the kernel's support in source pixels, at most half the
  // limit (and never more than 33 pixels) when shrinking.
  const double r0 = f.support;
  if (s < 1) {
    if (2 * r0 > f.limit) f.limit = static_cast<std::int32_t>(std::floor(2 * r0));
    f.radius = std::min(f.limit / 2.0, r0 / s);
    if (f.radius >= 33) {
      f.radius = 33;
      f.limit = 66;
    }
  } else {
    f.radius = r0;
  }
  f.firstTap = static_cast<std::int32_t>(std::floor(0.5 - f.radius));
  f.lastTap = static_cast<std::int32_t>(std::floor(f.radius + 0.5)) - 1;
  f.taps = f.lastTap - f.firstTap + 1;
  f.step = 2 * r0 / f.taps;

  const bool box = f.kernel == FilterKernel::kBox;
  const std::int32_t far = box ? 0 : 1;
  f.reach = {-f.lastTap, -f.lastTap, far - f.firstTap, far - f.firstTap};
  // An even window straddles the sample: it starts N/2 pixels before the
  // sample's pixel, one later when the sample lies in the pixel's far half.
  // The box too: started at -t1 its block would be one source pixel late
  // (at a shrink by 10, pixels 10x+1 .. 10x+10 instead of 10x .. 10x+9).
  if (f.taps % 2 == 0) {
    f.reach.x0 = f.reach.y0 = -f.lastTap - 1;
    f.shiftOnNegativePhase = true;
  }
  return f;
}

mvk::int_rectangle FilterReach(const mvk::int_rectangle& r, const FilterDescription& f, int mode) {
  const mvk::int_rectangle& s = f.reach;
  if (mode == 0) {
    const std::int32_t gx = s.x1 - s.x0 + 1, gy = s.y1 - s.y0 + 1;
    return {r.x0 - gx, r.y0 - gy, r.x1 + gx, r.y1 + gy};
  }
  return {r.x0 + s.x0, r.y0 + s.y0, r.x1 + s.x1, r.y1 + s.y1};
}

std::int32_t FilterPhaseCount(const FilterDescription& f) {
  if (f.step >= 1) return 32;
  std::int32_t e = std::max(static_cast<std::int32_t>(std::floor(32 * f.step + 0.5)), 2);
  return e + (e & 1);
}

namespace {

bool SameFilter(const FilterDescription& x, const FilterDescription& y) {
  return x.kernel == y.kernel && x.a == y.a && x.b == y.b && x.c == y.c && x.support == y.support &&
         x.radius == y.radius && x.firstTap == y.firstTap && x.lastTap == y.lastTap &&
         x.taps == y.taps && x.step == y.step && x.limit == y.limit && x.reach == y.reach &&
         x.shiftOnNegativePhase == y.shiftOnNegativePhase;
}

// The tables last made on this thread: a page of many small images drawn
// at a few scales asks for the same few again and again.
struct KeptWeightTable {
  FilterDescription filter;
  std::vector<std::int16_t> weights;
};
constexpr std::size_t kKeptWeightTables = 4;

}  // namespace

FilterWeightTable::FilterWeightTable(mvk::transient_heap& heap, const FilterDescription& f)
    : phases_(FilterPhaseCount(f)), taps_(f.taps) {
  const std::uint64_t count =
      static_cast<std::uint64_t>(phases_ + 1) * static_cast<std::uint64_t>(taps_);
  weights_ = heap.allocate_array<std::int16_t>(count);
  thread_local std::array<KeptWeightTable, kKeptWeightTables> kept;
  thread_local std::size_t next = 0;
  for (const KeptWeightTable& k : kept)
    if (k.weights.size() == count && SameFilter(k.filter, f)) {
      std::copy(k.weights.begin(), k.weights.end(), weights_);
      return;
    }
  double raw[128];
  for (std::int32_t phase = -phases_ / 2; phase <= phases_ / 2; ++phase) {
    const std::int32_t first = f.reach.x0 + (f.shiftOnNegativePhase && phase < 0 ? 1 : 0);
    const double b = static_cast<double>(phase) / phases_;
    double sum = 0;
    for (std::int32_t j = 0; j < taps_; ++j) {
      raw[j] = f.step * FilterKernelValue(f, f.step * (first + j + b));
      sum += raw[j];
    }
    std::int16_t* row = weights_ + static_cast<std::int64_t>(phase + phases_ / 2) * taps_;
    for (std::int32_t j = 0; j < taps_; ++j) {
      const double w = sum != 0 ? raw[j] / sum : raw[j];
      row[j] = static_cast<std::int16_t>(std::floor(w * 2048 + 0.5));
    }
  }
  KeptWeightTable& slot = kept[next];
  next = (next + 1) % kKeptWeightTables;
  slot.filter = f;
  slot.weights.assign(weights_, weights_ + count);
}

}  // namespace morvane::imaging_model
