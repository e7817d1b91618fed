// Crop-and-clean: a photographed page is straightened to its corners,
// converted to A, L, a, b planes, its text and non-paper areas masked, its
// uneven lighting divided out, paper-coloured areas whitened and its
// contrast stretched, at one of seven levels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/histogram_ranges.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/pipeline_tables.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/snapwash.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace page_cleaning_detail {

// By backgroundLevel 0..5: the floor of the white-level estimate.
constexpr std::uint8_t kBackgroundFloor[6] = {255, 204, 153, 102, 51, 0};
// By whiteningLevel 0..5: the whitening ramp's bounds.
constexpr std::uint8_t kWhiteningLow[6] = {255, 204, 194, 184, 173, 163};
// At index 0 both bounds are 255, which leaves no ramp. At the other levels low stays below high,
// and a higher level reaches further down into the greys.
constexpr std::uint8_t kWhiteningHigh[6] = {255, 235, 224, 214, 204, 194};

// Chroma distance from grey below which a pixel counts as neutral.
constexpr int kNeutralChroma = 17;
// Smallest page (each side) on which masks can be built.
constexpr std::uint32_t kMinMaskSide = 100;
// Values of the contrast map on text pixels: coloured ink, other ink.
constexpr std::uint8_t kColourInkContrast = 80;
constexpr std::uint8_t kInkContrast = 220;

// The sum of both distances from 128, not a Euclidean length: a = 120, b = 140 gives 8 + 12 = 20,
// which is no longer neutral.
int Chroma(std::uint8_t a, std::uint8_t b) { return std::abs(a - 128) + std::abs(b - 128); }

// The paper likelihood's weight of a lightness.
double LightnessWeight(int l) {
  // Linear between the two bounds: a lightness of 102 weighs (102 - 51) / 102 = 0.5.
  if (l <= 51) return 0;
  if (l >= 153) return 1;
  return (l - 51) / 102.0;
}

// Falls from 1 at a distance of 12 to 0 at 16, in quarters, so a slight tint lowers the paper
// likelihood gradually.
double ChromaWeight(int d) {
  switch (d) {
    case 13: return 0.75;
    case 14: return 0.5;
    case 15: return 0.25;
    default: return d < 13 ? 1 : 0;
  }
}

// The whitening ramp of a level: t[v] for low ≤ v ≤ high (low to low, high
// to 255).
void WhiteningRamp(std::uint8_t low, std::uint8_t high, std::uint8_t ramp[256]) {
  for (int v = 0; v < 256; ++v) ramp[v] = static_cast<std::uint8_t>(v);
  // Equal bounds would divide by zero below; the ramp then stays the identity.
  if (high <= low) return;
  const double span = high - low;
  for (int v = low; v <= high; ++v) {
    // The straight line through (low, low) and (high, 255). At level 1 (204 to 235), v = 220 gives
    // 204 × -20 / 31 + 51 / 31 × 220 = 230.3, stored as 230.
    const double t = low * (high - 255.0) / span + (255.0 - low) / span * v;
    ramp[v] = static_cast<std::uint8_t>(std::clamp(std::trunc(t), 0.0, 255.0));
  }
}

// A stretch of the page's lightness; a page of one lightness (a blank
// sheet) has nothing to stretch, which is no failure.
std::int32_t StretchPageLightness(CALABBitmap* page, bool keep_low) {
  const std::int32_t status = page->AutoStretchLightness(keep_low);
  return status == kStatusInvalidArgument ? kStatusOk : status;
}

// The type behind `args` must be the one the job `kind` expects, as the pointer carries no type.
// The status starts as a failure, so a run that never sets it is not taken for a success.
std::int32_t RunOnAllProcessors(CALABBitmap* page, std::int32_t kind, void* args) {
  BitmapJobRequest request{page, kind, args, OnlineProcessorCount()};
  std::int32_t status = kStatusNoData;
  page->RunThreaded(request, &status);
  return status;
}

}  // namespace page_cleaning_detail

using namespace page_cleaning_detail;

// --- The threaded jobs of CALABBitmap.

std::int32_t CALABBitmap::WhitenRows(const WhitenJobArgs& args, std::uint32_t first_row,
                                     std::uint32_t end_row) {
  const CMonoBitmap* ink = args.ink;
  if (ink == nullptr || !ink->IsValid() || ink->mWidth != mWidth || ink->mHeight != mHeight ||
      end_row > mHeight)
    return kStatusNoData;
  // The clamp keeps the index inside the six-entry tables. Level 0 gives 255 for both bounds, so
  // no lightness below 255 is changed.
  const int level = std::clamp(args.whiteningLevel, 0, 5);
  const std::uint8_t low = kWhiteningLow[level], high = kWhiteningHigh[level];
  std::uint8_t ramp[256];
  WhiteningRamp(low, high, ramp);
  for (std::uint32_t row = first_row; row < end_row; ++row) {
    const std::size_t base = std::size_t{row} * mWidth;
    for (std::uint32_t col = 0; col < mWidth; ++col) {
      // A set bit in the mask protects its pixel: neither lightness nor colour is touched.
      if (ink->GetBit(row, col)) continue;
      const std::size_t i = base + col;
      const std::uint8_t l = mLPlane[i];
      if (l >= high) {
        mData[i] = 0;
        mLPlane[i] = 255;
        // Near-grey paper loses its tint, while a clearly coloured area keeps it: b = 150 with a =
        // 128 is 22 from grey, so it turns light but stays yellowish.
        if (Chroma(mAPlane[i], mBPlane[i]) < kNeutralChroma) mAPlane[i] = mBPlane[i] = 128;
      } else if (l >= low) {
        // Between the bounds only the lightness rises, so the step from untouched greys to full
        // white is gradual. The colour planes stay as they are.
        mData[i] = 0;
        mLPlane[i] = ramp[l];
      }
    }
  }
  return kStatusOk;
}

std::int32_t CALABBitmap::PaperMapRows(const PaperMapJobArgs& args, std::uint32_t first_row,
                                       std::uint32_t end_row) {
  // This job changes both of its arguments: it fills the map and also thins the text mask down to
  // its coloured pixels. A caller that still needs the full mask must pass a copy.
  CMonoBitmap* text = args.textMask;
  CLBitmap* map = args.map;
  if (text == nullptr || map == nullptr || !text->IsValid() || !map->IsValid() ||
      text->mWidth != mWidth || text->mHeight != mHeight || map->mWidth != mWidth ||
      map->mHeight != mHeight || end_row > mHeight)
    return kStatusNoData;
  for (std::uint32_t row = first_row; row < end_row; ++row) {
    const std::size_t base = std::size_t{row} * mWidth;
    for (std::uint32_t col = 0; col < mWidth; ++col) {
      const std::size_t i = base + col;
      const int d = Chroma(mAPlane[i], mBPlane[i]);
      if (text->GetBit(row, col)) {
        map->mData[i] = 255;
        // Neutral ink leaves the mask but keeps its 255 in the map, which was written first.
        if (d < kNeutralChroma) text->SetBit(row, col, false);
      } else {
        // The smaller weight wins, so a pixel must be both light and near grey to count as paper.
        // Lightness 200 at distance 15 gives min(1, 0.25) × 255 = 63.75, stored as 63.
        const double weight = std::min(LightnessWeight(mLPlane[i]), ChromaWeight(d));
        map->mData[i] = static_cast<std::uint8_t>(weight * 255);
      }
    }
  }
  return kStatusOk;
}

std::int32_t CALABBitmap::WhiteLevelTiles(const WhiteLevelJobArgs& args, std::uint32_t index,
                                          std::uint32_t count) {
  CLBitmap* out = args.estimate;
  // A step of 0 would keep the tile loops from advancing, and a window of 0 would wrap around in
  // the unsigned subtraction below.
  if (out == nullptr || !out->IsValid() || out->mWidth != mWidth || out->mHeight != mHeight ||
      args.step == 0 || args.window == 0)
    return kStatusNoData;
  std::uint32_t first_row, end_row;
  // Tiles are counted from first_row, so a band has to begin on a tile edge for the tiles to fall
  // in the same places whatever the number of threads.
  TileAlignedBand(mHeight, count, index, args.step, &first_row, &end_row);
  const std::uint32_t half = (args.window - 1) / 2;
  for (std::uint32_t tile_row = first_row; tile_row < end_row; tile_row += args.step) {
    const std::uint32_t centre_row = tile_row + args.step / 2;
    // Near the top the window starts at row 0 and keeps its full height, because its end is
    // measured from the moved start; at the bottom it is cut short. Columns work the same way.
    const std::uint32_t win_row0 = centre_row > half ? centre_row - half : 0;
    const std::uint32_t win_row1 = std::min(mHeight, win_row0 + args.window);
    for (std::uint32_t tile_col = 0; tile_col < mWidth; tile_col += args.step) {
      const std::uint32_t centre_col = tile_col + args.step / 2;
      const std::uint32_t win_col0 = centre_col > half ? centre_col - half : 0;
      const std::uint32_t win_col1 = std::min(mWidth, win_col0 + args.window);
      std::uint32_t histogram[256] = {};
      for (std::uint32_t r = win_row0; r < win_row1; ++r) {
        const std::uint8_t* l = mLPlane + std::size_t{r} * mWidth;
        for (std::uint32_t c = win_col0; c < win_col1; ++c) ++histogram[l[c]];
      }
      const std::uint64_t pixels = std::uint64_t{win_row1 - win_row0} * (win_col1 - win_col0);
      // The estimate is the highest lightness that at least 5% of the window reaches. Of 400
      // pixels 20 are wanted: with 12 at 250 and 10 at 248 the count goes 12, 22 and stops at 248.
      // Under ten pixels the share rounds to 0 and the loop stops at once at 255.
      const auto wanted = static_cast<std::uint64_t>(std::llround(0.05 * pixels));
      int value = 255;
      std::uint64_t counted = 0;
      for (int v = 255; v >= 0; --v) {
        counted += histogram[v];
        if (counted >= wanted) {
          value = v;
          break;
        }
      }
      // The floor keeps a tile lying wholly in a dark area from passing for dim paper: with a
      // floor of 102, a tile estimated at 70 is recorded as 102.
      const std::uint8_t level = static_cast<std::uint8_t>(std::max<int>(value, args.floor));
      // The last tile may overhang the band or the page; cutting it keeps the write inside this
      // thread's rows and inside each row.
      const std::uint32_t row_end = std::min(end_row, tile_row + args.step);
      const std::uint32_t col_end = std::min(mWidth, tile_col + args.step);
      for (std::uint32_t r = tile_row; r < row_end; ++r)
        std::memset(out->mData + std::size_t{r} * mWidth + tile_col, level, col_end - tile_col);
    }
  }
  return kStatusOk;
}

// --- CSnapwash: crop and clean.

bool CSnapwash::CornersNeedCrop(const CCornersInfo& c) const {
  const std::uint32_t w = mSourceImage.mWidth, h = mSourceImage.mHeight;
  // Sides that are not multiples of 8 force the crop even when the corners cover the full page: 99
  // × 500 is always cropped, 1000 × 800 goes on to the area and corner tests.
  if (w % 8 != 0 || h % 8 != 0) return true;
  // A requested area of zero or less selects the default, and a larger request is capped.
  const double limit = c.mMaxOutputImageArea > 0
                           ? std::min(c.mMaxOutputImageArea, kLargestMaxOutputArea)
                           : kDefaultMaxOutputArea;
  // Corners are fractions of the photo's sides, not pixels, so the full page runs from 0 to 1; the
  // tolerance absorbs rounding in the caller's arithmetic.
  auto at = [](double v, double target) { return std::fabs(v - target) <= 1e-10; };
  const bool full_page = at(c.mLeftTopX, 0) && at(c.mLeftTopY, 0) && at(c.mRightTopX, 1) &&
                         at(c.mRightTopY, 0) && at(c.mLeftBottomX, 0) && at(c.mLeftBottomY, 1) &&
                         at(c.mRightBottomX, 1) && at(c.mRightBottomY, 1);
  return !(static_cast<double>(w) * h <= limit && full_page);
}

std::int32_t CSnapwash::ApplyCorners(CCornersInfo* corners) {
  if (corners == nullptr) return Fail(kStatusInvalidArgument);
  if (CornersNeedCrop(*corners)) {
    // Early returns written this way rely on kStatusOk being zero: any other status counts as
    // true.
    if (const std::int32_t status = mSourceImage.CropToCorners(corners)) return Fail(status);
  }
  ReportProgress(2, 20);
  mState = kSnapwashCropped;
  return kPublicOk;
}

std::int32_t CSnapwash::CropAndCleanAuto(CCornersInfo* corners, std::uint8_t* level) {
  constexpr std::uint8_t kAutomaticLevel = 2;
  // Written before the cleaning starts, so the caller gets the level even when the cleaning fails;
  // a null pointer is accepted.
  if (level != nullptr) *level = kAutomaticLevel;
  return CropAndCleanCustom(corners, kAutomaticLevel);
}

std::int32_t CSnapwash::CropAndCleanCustom(CCornersInfo* corners, std::uint8_t level) {
  // A failed crop is reported; the cleaning goes on with the whole photo.
  if (mState != kSnapwashCleaned) ApplyCorners(corners);
  // After a finished cleaning the photo has been released, so the crop is skipped and the work
  // goes on from mPageLab.
  return CleanAtLevel(level);
}

std::int32_t CSnapwash::CleanAtLevel(std::uint8_t level) {
  // Refused before the current level or its settings change, so a bad level leaves the object as
  // it was.
  if (level > 6) return Fail(kStatusFailed);
  if (level != mCurrentLevel) {
    mCurrentLevel = level;
    GetCleaningSettings(level, &mSettings);
  }
  // Planes already converted are reused, which lets a caller try another level after one was
  // refused.
  if (!mPageLab.IsValid()) {
    if (const std::int32_t status = mPageLab.FromRGBA(&mSourceImage)) return Fail(status);
  }
  ReportProgress(0, 25);
  // Masks are built only when both steps are on. BuildMasks refuses pages under 100 pixels a side,
  // so a level without masks can still clean a narrow page.
  const bool masked = mSettings.backgroundLevel != 0 && mSettings.whiteningLevel != 0;
  if (masked) {
    if (const std::int32_t status = BuildMasks()) return Fail(status);
  }
  // Must come after BuildMasks, which takes the luma from the photo. From here on only the planes
  // are needed.
  mSourceImage.Release();

  if (mSettings.backgroundLevel != 0 || mSettings.whiteningLevel != 0) {
    // Comes after the masks, so the paper map is judged on the lightness before stretching.
    if (const std::int32_t status = StretchPageLightness(&mPageLab, false)) return Fail(status);
    ReportProgress(0, 50);
  }
  if (mSettings.backgroundLevel != 0) {
    if (const std::int32_t status = NormaliseBackground()) return Fail(status);
  }
  // Whitening follows the lighting step because it compares with fixed lightness bounds, and the
  // lighting step shifts the values being compared.
  if (mSettings.whiteningLevel != 0) {
    bool mask_failed = false;
    if (const std::int32_t status = Whiten(&mask_failed)) return Fail(status);
    // Without the ink mask the page is only partly cleaned: the rest of
    // the whitening and the final contrast are skipped, and the caller
    // learns that memory ran out rather than seeing a success.
    if (mask_failed) return Fail(kStatusNoMemory);
  }
  if (mSettings.enabled != 0) {
    if (const std::int32_t status = FinalContrast()) return Fail(status);
  }
  mState = kSnapwashCleaned;
  // Released only now because FinalContrast still reads the blurred map. The text mask stays: a
  // later run could not build it again without the photo.
  mPaperMap.Release();
  mPaperMapBlurred.Release();
  mNonPaperMask.Release();
  ReportProgress(2, 100);
  return kPublicOk;
}

std::int32_t CSnapwash::BuildMasks() {
  const std::uint32_t w = mPageLab.mWidth, h = mPageLab.mHeight;
  if (w < kMinMaskSide || h < kMinMaskSide) return kStatusNoData;
  // Each stage is skipped when its mask is already valid, so a call after a failure resumes at the
  // missing one.
  if (!mTextMask.IsValid()) {
    CYBitmap* luma = mSourceImage.GetYBitmap();
    if (luma == nullptr) return kStatusInvalidArgument;
    // The stretch works on a copy: the luma is the photo's cache.
    CYBitmap stretched;
    if (const std::int32_t status = stretched.CopyFrom(luma)) return status;
    std::uint64_t histogram[256] = {};
    const std::uint8_t* bytes = stretched.mData;
    if (const std::int32_t status = RunHistogram(&bytes, stretched.PixelCount(), histogram))
      return status;
    std::uint8_t low = 0, high = 255;
    TrimmedRange(histogram, stretched.PixelCount(), &low, &high);
    // A page whose trimmed range shrinks to a single value is left unstretched.
    if (low < high) stretched.Stretch(low, high);
    MaskParams params;
    params.binarizeComponents = 1;
    if (const std::int32_t status = stretched.BuildTextMask(&mTextMask, params)) return status;
    ReportProgress(0, 30);
  }
  if (!mPaperMapBlurred.IsValid()) {
    CMonoBitmap dilated;
    // The paper map job clears bits in the mask it is given, so it gets this copy; Whiten and
    // FinalContrast need mTextMask whole.
    if (const std::int32_t status = dilated.CopyFrom(&mTextMask, 2)) return status;
    if (const std::int32_t status = mPaperMap.Create(w, h)) return status;
    PaperMapJobArgs args{&dilated, &mPaperMap};
    if (const std::int32_t status = RunOnAllProcessors(&mPageLab, kALabPaperMap, &args))
      return status;
    // Has to follow the job: only then does the copy hold nothing but coloured text pixels.
    if (const std::int32_t status = mColourInkMask.CopyFrom(&dilated)) return status;
    ReportProgress(0, 35);
    if (const std::int32_t status = mPaperMapBlurred.BoxBlurFrom(&mPaperMap, 64)) {
      // The blurred map's validity marks this stage as done, so a half-made one must not survive,
      // or the next call would skip the stage.
      mPaperMap.Release();
      mPaperMapBlurred.Release();
      return status;
    }
    ReportProgress(0, 40);
  }
  if (!mNonPaperMask.IsValid()) {
    BinarizationParams binarization;
    {
      // The paper map's growth takes the neighbourhood and passes of this
      // page's size class, as the text mask's build set them.
      std::unique_lock<std::mutex> lock = LockLibraryParams();
      // The parameters are shared by the whole library, so they are set and copied out under one
      // lock; otherwise another page's size could slip in between. The growth below uses the copy,
      // without holding the lock. A 2200 × 1700 page gives size 200.
      ApplySizeParams(std::max(w, h) / 11);
      binarization = GetLibraryParams().binarization;
    }
    if (const std::int32_t status = mNonPaperMask.HysteresisFrom(
            &mPaperMap, binarization.lowThreshold, binarization.highThreshold,
            binarization.eightConnected != 0, binarization.iterations))
      return status;
    mPaperMap.Release();
    ReportProgress(0, 45);
  }
  return kStatusOk;
}

std::int32_t CSnapwash::NormaliseBackground() {
  const std::uint32_t w = mPageLab.mWidth, h = mPageLab.mHeight;
  const int level = std::clamp(mSettings.backgroundLevel, 0, 5);
  if (level == 0) return kStatusOk;
  CALABBitmap small;
  if (const std::int32_t status = small.DownsampleFrom(&mPageLab, 4)) return status;
  CLBitmap estimate;
  if (const std::int32_t status = estimate.Create(small.mWidth, small.mHeight)) return status;
  // Only the target and the floor are set here; step and window keep the defaults of the struct.
  WhiteLevelJobArgs args;
  args.estimate = &estimate;
  args.floor = kBackgroundFloor[level];
  if (const std::int32_t status = RunOnAllProcessors(&small, kALabWhiteLevel, &args))
    return status;
  small.Release();
  CLBitmap blurred, surface;
  // The estimate consists of flat tiles. Blurring it before and again after the enlargement
  // softens their edges, which would otherwise show as steps in the corrected lightness.
  if (const std::int32_t status = blurred.BoxBlurFrom(&estimate, 16)) return status;
  if (const std::int32_t status = blurred.ResizeTo(4, w, h)) return status;
  if (const std::int32_t status = surface.BoxBlurFrom(&blurred, 4)) return status;
  // The result goes to scratch memory and is copied back only on success, so a failed run leaves
  // the lightness plane as it was.
  ScratchArray<std::uint8_t> cleaned(mPageLab.PlaneSize());
  if (!cleaned) return kStatusNoMemory;
  if (const std::int32_t status =
          RunCleanL(mPageLab.mLPlane, &surface, &mPaperMapBlurred, LutLnUBtoLdiff(),
                    LutLdiffnCCtoDiffAdjusted(), cleaned.get()))
    return status;
  std::memcpy(mPageLab.mLPlane, cleaned.get(), mPageLab.PlaneSize());
  mPageLab.PlanesChanged();
  ReportProgress(0, 55);
  return kStatusOk;
}

std::int32_t CSnapwash::Whiten(bool* mask_failed) {
  const std::uint32_t w = mPageLab.mWidth, h = mPageLab.mHeight;
  CALABBitmap small, background;
  if (const std::int32_t status = small.DownsampleFrom(&mPageLab, 8)) return status;
  // The median over the shrunken page drops thin strokes, leaving the lightness of the
  // surroundings to compare the page with.
  if (const std::int32_t status = background.MedianLightnessFrom(&small, 15, 0)) return status;
  small.Release();
  if (const std::int32_t status = background.ResizeTo(8, w, h)) return status;
  ReportProgress(0, 60);
  if (background.mWidth != w || background.mHeight != h) return kStatusNoData;
  // From here `background` holds the difference between page and surroundings, no longer the
  // surroundings themselves; the stretch and the ink mask work on that.
  if (const std::int32_t status = RunInvertedDifference(&mPageLab, &background)) return status;
  std::uint8_t low = 30, high = 220;
  // Both defaults are set again because a failed call may already have changed one of them.
  if (background.LightnessPercentiles(&low, &high) != kStatusOk) {
    low = 30;
    high = 220;
  }
  if (low < high) {
    if (const std::int32_t status = background.StretchLightness(low, high)) return status;
  }
  std::unique_ptr<CMonoBitmap> ink = background.MaskFromLightness(120, 180, false, 3);
  // Passed on through the flag rather than the status; CleanAtLevel turns it into an out-of-memory
  // failure.
  if (!ink) {
    *mask_failed = true;
    return kStatusOk;
  }
  CMonoBitmap on_paper, grown;
  if (const std::int32_t status = on_paper.AndOf(ink.get(), &mNonPaperMask)) return status;
  if (const std::int32_t status = grown.CopyFrom(&on_paper, 1)) return status;
  ReportProgress(0, 70);
  // The text mask is added after the AND and the growth, so its pixels are protected even where
  // the AND dropped them, and they are not widened again.
  if (const std::int32_t status = grown.OrWith(&mTextMask)) return status;
  WhitenJobArgs args{&grown, mSettings.whiteningLevel};
  if (const std::int32_t status = RunOnAllProcessors(&mPageLab, kALabWhiten, &args))
    return status;
  mPageLab.PlanesChanged();
  ReportProgress(0, 80);
  return kStatusOk;
}

std::int32_t CSnapwash::FinalContrast() {
  if (mSettings.backgroundLevel != 0 || mSettings.whiteningLevel != 0) {
    CLBitmap map;
    // A copy, because the text pixels are overwritten below; the other pixels keep their blurred
    // paper likelihood.
    if (const std::int32_t status = map.CopyFrom(&mPaperMapBlurred)) return status;
    if (!mTextMask.IsValid() || mTextMask.mWidth != map.mWidth ||
        mTextMask.mHeight != map.mHeight)
      return kStatusNoData;
    // The colour mask is optional here: if it is absent or of another size, all text gets the
    // value for other ink.
    const bool colour_fits = mColourInkMask.IsValid() && mColourInkMask.mWidth == map.mWidth &&
                             mColourInkMask.mHeight == map.mHeight;
    for (std::uint32_t r = 0; r < map.mHeight; ++r)
      for (std::uint32_t c = 0; c < map.mWidth; ++c)
        if (mTextMask.GetBit(r, c))
          map.SetPixel(r, c, colour_fits && mColourInkMask.GetBit(r, c) ? kColourInkContrast
                                                                        : kInkContrast);
    if (const std::int32_t status = mPageLab.ContrastWithMap(&map)) return status;
  } else {
    if (const std::int32_t status = StretchPageLightness(&mPageLab, true)) return status;
  }
  ReportProgress(0, 90);
  return kStatusOk;
}

bool CSnapwash::GetOutput(CameraImageBuffer* buffer, std::int32_t copy_mode,
                          std::int32_t format) {
  if (buffer == nullptr) return false;
  // The buffer is emptied before any check, so a failure never leaves an old size or pointer
  // behind.
  buffer->mHeight = buffer->mWidth = 0;
  buffer->mImageLen = 0;
  // In mode 0 the old bytes belong to this library and are freed, so the pointer must be null or
  // come from an earlier call. In other modes it is merely dropped.
  if (buffer->mBufferMode == 0) MemFree(buffer->mImageDataBuffer);
  buffer->mImageDataBuffer = nullptr;
  buffer->mFormat = format;
  if (mState != kSnapwashCleaned || !mPageLab.IsValid()) return false;
  std::uint64_t bytes_per_pixel;
  switch (format) {
    case kCameraImageRGB: bytes_per_pixel = 3; break;
    case kCameraImageARGB:
    case kCameraImageRGBA: bytes_per_pixel = 4; break;
    default: return false;
  }
  CRGBABitmap rgba;
  if (rgba.FromALAB(&mPageLab) != kStatusOk) return false;
  buffer->mHeight = rgba.mHeight;
  buffer->mWidth = rgba.mWidth;
  // Widened to 64 bits before multiplying, so a large page cannot overflow 32 bits.
  buffer->mImageLen = std::uint64_t{rgba.mWidth} * rgba.mHeight * bytes_per_pixel;
  // A size query: the dimensions and length are filled in although the result is false. A 1000 ×
  // 800 page as RGBA reports 3,200,000 bytes.
  if (copy_mode == 1) return false;
  auto* bytes = static_cast<std::uint8_t*>(MemAlloc(buffer->mImageLen));
  if (bytes == nullptr) return false;
  rgba.ExportBytes(bytes, buffer->mImageLen, format);
  // Set only once the bytes are written. The caller then holds memory from MemAlloc, which a later
  // call in mode 0 frees.
  buffer->mImageDataBuffer = bytes;
  return true;
}

std::int32_t CSnapwash::ResetCleaning() {
  // Drops the planes only. The state stays as it was, but GetOutput also tests the planes and so
  // returns false.
  mPageLab.Release();
  return kPublicOk;
}

}  // namespace Brightwash
