// The three median filters: per channel on RGBA, and the two that copy the
// colour of a remembered pixel whose luma (or lightness) is the window's
// median, keeping colours that exist in the photo.
#include <cstring>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/median_window.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace median_detail {

// The common entry checks: 3 for a missing or invalid source or one smaller
// than the window, 2 for a zero window or a source that is the output.
std::int32_t CheckMedianSource(const CBaseBitmap* source, const CBaseBitmap* output,
                               std::uint32_t w) {
  // A null or invalid source outranks a bad window, so a null source with w = 0 gives
  // kStatusNoData. The null test has to come first because the later ones dereference source.
  if (source == nullptr || !source->IsValid()) return kStatusNoData;
  // A window of 0 would pass the size comparison below, as no width is under 0. Filtering in place
  // cannot work either: the values removed as the window slides must be the ones once added, and
  // medians written over them would change them.
  if (w == 0 || source == output) return kStatusInvalidArgument;
  if (source->mWidth < w || source->mHeight < w) return kStatusNoData;
  return kStatusOk;
}

// For each value, the colour of a window pixel with that value: the most
// recently added one (mode 1) or the one that made the value present.
class RememberedColours {
 public:
  // Modes other than 1 all behave alike and keep the first colour.
  explicit RememberedColours(std::int32_t mode) : most_recent_(mode == 1) {}
  void Reset() { std::memset(colours_, 0, sizeof colours_); }
  // With 90 added as colour A and then as B, mode 1 holds B and the other mode A. Once both have
  // left and 90 comes back as C, either mode holds C. Removal erases nothing here, so the
  // remembered pixel may itself have left the window while another with its value keeps the entry
  // in use.
  void Added(std::uint8_t value, bool was_absent, const std::uint8_t* colour) {
    if (most_recent_ || was_absent) std::memcpy(colours_[value], colour, 3);
  }
  // Meaningful only for a value now in the window; for others it gives a stale colour or the zeros
  // from Reset.
  const std::uint8_t* Of(std::uint8_t value) const { return colours_[value]; }

 private:
  bool most_recent_;
  std::uint8_t colours_[256][3];
};

}  // namespace median_detail

// Each channel gets its own median, so the result can be a colour no pixel has: three pure red,
// three green and three blue pixels in a 3 × 3 window give black, as each channel then holds six
// zeros and three 255s.
std::int32_t CRGBABitmap::MedianFilterFrom(const CRGBABitmap* source, std::uint32_t w) {
  if (const std::int32_t status = median_detail::CheckMedianSource(source, this, w)) return status;
  // Comes after the checks, so a refused source leaves this bitmap as it was.
  if (const std::int32_t status = Create(source->mWidth, source->mHeight)) return status;
  MedianHistogram channels[3];
  const std::uint8_t* in = source->mData;
  // Being size_t, it widens row * width + column, which could wrap in 32 bits.
  const std::size_t width = source->mWidth;
  SlideMedianWindow(
      source->mWidth, source->mHeight, w, 0, source->mHeight,
      [&] {
        for (MedianHistogram& h : channels) h.Reset();
      },
      [&](std::uint32_t row, std::uint32_t column) {
        const std::uint8_t* p = in + 4 * (row * width + column);
        for (int i = 0; i < 3; ++i) channels[i].Add(p[i]);
      },
      [&](std::uint32_t row, std::uint32_t column) {
        const std::uint8_t* p = in + 4 * (row * width + column);
        for (int i = 0; i < 3; ++i) channels[i].Remove(p[i]);
      },
      [&](std::uint32_t row, std::uint32_t column) {
        std::uint8_t* out = mData + 4 * (row * width + column);
        for (int i = 0; i < 3; ++i) out[i] = channels[i].Median();
        out[3] = 255;
      });
  return kStatusOk;
}

std::int32_t CRGBABitmap::ColourMedianFrom(CRGBABitmap* source, std::uint32_t w,
                                           std::int32_t mode) {
  if (const std::int32_t status = median_detail::CheckMedianSource(source, this, w)) return status;
  // The luma is read with the photo's pixel index: i serves both y[i] and the colour at in + 4 *
  // i. A null result returns before Create, with the output still untouched.
  const CYBitmap* luma = source->GetYBitmap();
  if (luma == nullptr) return kStatusNoData;
  if (const std::int32_t status = Create(source->mWidth, source->mHeight)) return status;
  MedianHistogram histogram;
  median_detail::RememberedColours remembered(mode);
  const std::uint8_t* in = source->mData;
  const std::uint8_t* y = luma->mData;
  const std::size_t width = source->mWidth;
  SlideMedianWindow(
      source->mWidth, source->mHeight, w, 0, source->mHeight,
      [&] {
        histogram.Reset();
        remembered.Reset();
      },
      [&](std::uint32_t row, std::uint32_t column) {
        const std::size_t i = row * width + column;
        // Add's result tells whether the value was absent before this pixel, so the count and the
        // colour have to be updated together, once per pixel.
        remembered.Added(y[i], histogram.Add(y[i]), in + 4 * i);
      },
      [&](std::uint32_t row, std::uint32_t column) { histogram.Remove(y[row * width + column]); },
      [&](std::uint32_t row, std::uint32_t column) {
        std::uint8_t* out = mData + 4 * (row * width + column);
        // The median is a value present in the window, so its entry was filled by a pixel of that
        // luma.
        std::memcpy(out, remembered.Of(histogram.Median()), 3);
        out[3] = 255;
      });
  return kStatusOk;
}

std::int32_t CALABBitmap::MedianLightnessFrom(const CALABBitmap* source, std::uint32_t w,
                                              std::int32_t mode) {
  if (const std::int32_t status = median_detail::CheckMedianSource(source, this, w)) return status;
  if (const std::int32_t status = Create(source->mWidth, source->mHeight)) return status;
  // args and status are locals handed over by address, so the row jobs must be done with them
  // before this function returns.
  MedianLightnessJobArgs args{source, w, mode};
  std::int32_t status;
  RunThreaded(BitmapJobRequest{this, kALabMedianLightness, &args, OnlineProcessorCount()}, &status);
  mModified = 1;
  return status;
}

// Filters one band of rows into this bitmap, which must already have the source's size. The
// histogram and the colour table are local to the call and the source is only read, so bands do
// not share any working state.
std::int32_t CALABBitmap::MedianLightnessRows(const MedianLightnessJobArgs& args,
                                              std::uint32_t first_row, std::uint32_t end_row) {
  const CALABBitmap* source = args.source;
  // One index addresses the planes of both bitmaps, so unequal sizes or an end_row past the height
  // would reach outside them.
  if (source == nullptr || !source->IsValid() || source->mWidth != mWidth ||
      source->mHeight != mHeight || end_row > mHeight)
    return kStatusNoData;
  if (const std::int32_t status = median_detail::CheckMedianSource(source, this, args.window))
    return status;
  MedianHistogram histogram;
  median_detail::RememberedColours remembered(args.mode);
  const std::size_t width = mWidth;
  SlideMedianWindow(
      mWidth, mHeight, args.window, first_row, end_row,
      [&] {
        histogram.Reset();
        remembered.Reset();
      },
      [&](std::uint32_t row, std::uint32_t column) {
        const std::size_t i = row * width + column;
        // The lightness is both the key and the first stored byte, so the lightness written out
        // equals the median, and the other two bytes come from the same pixel.
        const std::uint8_t lab[3] = {source->mLPlane[i], source->mAPlane[i], source->mBPlane[i]};
        remembered.Added(lab[0], histogram.Add(lab[0]), lab);
      },
      [&](std::uint32_t row, std::uint32_t column) {
        histogram.Remove(source->mLPlane[row * width + column]);
      },
      [&](std::uint32_t row, std::uint32_t column) {
        const std::size_t i = row * width + column;
        const std::uint8_t* lab = remembered.Of(histogram.Median());
        // This plane is cleared, not carried over from the source.
        mData[i] = 0;
        mLPlane[i] = lab[0];
        mAPlane[i] = lab[1];
        mBPlane[i] = lab[2];
      });
  return kStatusOk;
}

}  // namespace Brightwash
