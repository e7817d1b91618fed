// Histogram percentiles and the linear contrast stretches of luma and
// lightness planes.
#include <algorithm>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/histogram_ranges.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace stretch_detail {

// round(fraction × n), rounding by adding 0.5 and truncating.
std::uint64_t Share(double fraction, std::uint64_t n) {
  // Adding 0.5 before the cast rounds to nearest for these non-negative inputs: 2 % of 100 gives
  // 2, while 2 % of 24 is 0.48 and gives 0.
  return static_cast<std::uint64_t>(fraction * static_cast<double>(n) + 0.5);
}

// low: the first value of [0, low_last] where the count from 0 reaches 2 %
// of n (else 0); high: the first of 255 down to high_last where the count
// from 255 reaches 5 % (else 255).
void Percentiles(const std::uint64_t histogram[256], std::uint64_t n, int low_last, int high_last,
                 std::uint8_t* low, std::uint8_t* high) {
  // A share of 0, which the low end gets below 25 pixels, is met by the first bin visited even if
  // that bin is empty, so the search ends at once on its default.
  const std::uint64_t low_share = Share(0.02, n);
  const std::uint64_t high_share = Share(0.05, n);
  *low = 0;
  std::uint64_t count = 0;
  for (int v = 0; v <= low_last; ++v) {
    count += histogram[v];
    if (count >= low_share) {
      *low = static_cast<std::uint8_t>(v);
      break;
    }
  }
  *high = 255;
  // The count restarts, so the two searches are independent and may end on the same value: 100
  // pixels all at 77 give 77 twice, a range that Stretch refuses.
  count = 0;
  for (int v = 255; v >= high_last; --v) {
    count += histogram[v];
    if (count >= high_share) {
      *high = static_cast<std::uint8_t>(v);
      break;
    }
  }
}

// The 256-bin histogram of a plane; 0 or the kernel's failure.
std::int32_t Histogram(const std::uint8_t* bytes, std::uint64_t n, std::uint64_t histogram[256]) {
  // The kernel's own status goes back unchanged; the callers below turn any failure into
  // kStatusFailed.
  return RunHistogram(&bytes, n, histogram);
}

}  // namespace stretch_detail

// Narrows [lo, hi] bin by bin: the top bin goes while it holds fewer pixels than the bottom one,
// otherwise one bottom bin goes. The bin that takes the total past 2 % is left out of the range
// too. The ends can meet but not cross, so a plane of one value returns low equal to high.
void TrimmedRange(const std::uint64_t histogram[256], std::uint64_t n, std::uint8_t* low,
                  std::uint8_t* high) {
  // Truncated where Share rounds: 1,036 pixels allow 20 here, though 2 % of them is 20.72.
  const auto allowed = static_cast<std::uint64_t>(0.02 * static_cast<double>(n));
  int lo = 0;
  int hi = 255;
  std::uint64_t removed = 0;
  for (;;) {
    bool stop = false;
    while (histogram[hi] < histogram[lo]) {
      --hi;
      if (lo >= hi) {
        // The break leaves only the inner loop, so stop carries the decision to the outer one.
        stop = true;
        break;
      }
      removed += histogram[hi + 1];
      if (removed > allowed) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    // Reached on a tie or a fuller top. With 4 pixels in every bin and 20 allowed, five bottom
    // bins bring removed to 20 and the sixth to 24, so lo ends at 6.
    ++lo;
    if (lo >= hi) break;
    removed += histogram[lo - 1];
    if (removed > allowed) break;
  }
  *low = static_cast<std::uint8_t>(lo);
  *high = static_cast<std::uint8_t>(hi);
}

// Favours the bottom: its bins go as long as they are no fuller than the top one. When the ends
// meet it returns false and leaves low and high unwritten, so a true result guarantees a nonzero
// high - low to divide by.
bool BottomFirstTrimmedRange(const std::uint64_t histogram[256], std::uint64_t n, std::uint8_t* low,
                             std::uint8_t* high) {
  const auto allowed = static_cast<std::uint64_t>(0.02 * static_cast<double>(n));
  int lo = 0;
  int hi = 255;
  std::uint64_t removed = 0;
  for (;;) {
    bool stop = false;
    while (histogram[lo] <= histogram[hi]) {
      removed += histogram[lo];
      ++lo;
      if (removed > allowed || lo >= hi) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    // A fuller bottom costs one top bin, then the bottom is tried again. Bottom bins of 10 against
    // top bins of 4, with 20 allowed, lose six bins from the top and hi ends at 249.
    removed += histogram[hi];
    --hi;
    if (lo >= hi || removed > allowed) break;
  }
  if (lo >= hi) return false;
  *low = static_cast<std::uint8_t>(lo);
  *high = static_cast<std::uint8_t>(hi);
  return true;
}

// Expects low < high, which both stretches below check first. For 50 and 100 the scale is 5.1, so
// 51 maps to 5 and 99 to 249, the fraction being cut off.
void StretchTable(std::uint8_t low, std::uint8_t high, std::uint8_t table[256]) {
  const double scale = 255.0 / (high - low);
  for (int v = 0; v < 256; ++v) {
    if (v <= low)
      table[v] = 0;
    else if (v >= high)
      table[v] = 255;
    else
      table[v] = static_cast<std::uint8_t>(scale * (v - low));
  }
}

std::int32_t CYBitmap::Percentiles(std::uint8_t* low, std::uint8_t* high) const {
  const std::uint64_t n = PixelCount();
  if (n == 0) return kStatusNoData;
  std::uint64_t histogram[256];
  if (stretch_detail::Histogram(mData, n, histogram) != kStatusOk) return kStatusFailed;
  stretch_detail::Percentiles(histogram, n, 255, 0, low, high);
  return kStatusOk;
}

std::int32_t CALABBitmap::LightnessPercentiles(std::uint8_t* low, std::uint8_t* high) const {
  const std::uint64_t n = PlaneSize();
  if (n == 0) return kStatusNoData;
  std::uint64_t histogram[256];
  if (stretch_detail::Histogram(mLPlane, n, histogram) != kStatusOk) return kStatusFailed;
  // Stopping at 254 and 1 keeps a flat black or white plane from giving equal ends: all 255 finds
  // no low and keeps 0, all 0 finds no high and keeps 255.
  stretch_detail::Percentiles(histogram, n, 254, 1, low, high);
  return kStatusOk;
}

std::int32_t CYBitmap::Stretch(std::uint8_t low, std::uint8_t high) {
  if (low >= high) return kStatusInvalidArgument;
  std::uint8_t table[256];
  StretchTable(low, high, table);
  const std::uint64_t n = PixelCount();
  for (std::uint64_t i = 0; i < n; ++i) mData[i] = table[mData[i]];
  // The samples were overwritten directly through mData, so the bitmap is told once the loop is
  // done.
  PlaneChanged();
  return kStatusOk;
}

std::int32_t CALABBitmap::StretchLightness(std::uint8_t low, std::uint8_t high) {
  if (low >= high) return kStatusInvalidArgument;
  std::uint8_t table[256];
  StretchTable(low, high, table);
  // The kernel's output goes to a separate bitmap and only its L plane is copied back, so A and B
  // keep their values and a failure returns before the copy.
  CALABBitmap stretched;
  const std::int32_t status = RunLToNewL(this, table, &stretched);
  if (status != kStatusOk) return status;
  std::copy(stretched.mLPlane, stretched.mLPlane + PlaneSize(), mLPlane);
  mModified = 1;
  return kStatusOk;
}

std::int32_t CALABBitmap::AutoStretchLightness(bool keep_low) {
  const std::uint64_t n = PlaneSize();
  if (n == 0) return kStatusNoData;
  std::uint64_t histogram[256];
  if (stretch_detail::Histogram(mLPlane, n, histogram) != kStatusOk) return kStatusFailed;
  std::uint8_t low, high;
  TrimmedRange(histogram, n, &low, &high);
  // Without keep_low the stretch starts at 0, although trimmed bottom bins have still used up part
  // of the 2 %. With it, ends that met are refused as kStatusInvalidArgument.
  return StretchLightness(keep_low ? low : 0, high);
}

std::int32_t CALABBitmap::ContrastWithMap(const CLBitmap* map) {
  if (map == nullptr || !map->IsValid() || !IsValid() || map->mWidth != mWidth ||
      map->mHeight != mHeight)
    return kStatusNoData;
  const std::uint64_t n = PlaneSize();
  std::uint64_t histogram[256];
  if (stretch_detail::Histogram(mLPlane, n, histogram) != kStatusOk) return kStatusFailed;
  std::uint8_t low, high;
  // A collapsed range leaves nothing to stretch; that counts as success, with the lightness and
  // mModified untouched.
  if (!BottomFirstTrimmedRange(histogram, n, &low, &high)) return kStatusOk;
  // T[v][m]: m / 255 of the way from v to its full stretch.
  std::uint8_t table[256][256];
  for (int v = 0; v < 256; ++v) {
    // May fall outside 0..255 for v beyond the range; only the blend is clamped. With low 64 and
    // high 191, v = 64 stretches to 0, and m = 128 gives 64 - 32.1 = 31.9, stored as 31.
    const double stretched = 255.0 * (v - low) / (high - low);
    for (int m = 0; m < 256; ++m) {
      const double value = v + (stretched - v) * m / 255.0;
      table[v][m] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
  for (std::uint64_t i = 0; i < n; ++i) mLPlane[i] = table[mLPlane[i]][map->mData[i]];
  mModified = 1;
  return kStatusOk;
}

}  // namespace Brightwash
