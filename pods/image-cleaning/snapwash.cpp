/*
 * Finds the sides of a page in a photo and either turns them into corners or judges from their
 * strength whether the photo is a camera scan. Both routes shrink the photo, median-filter it,
 * stretch its edge map, separate vertical from horizontal strokes and search each half of the
 * image for lines. GetCorners works in local bitmaps, reports progress and scales the chosen lines
 * back to the photo; DetectCameraScan keeps its bitmaps in members and returns a plain bool. Both
 * read mSourceImage, which the constructor imports and which they try to import again only while
 * it is invalid.
 */
#include "pods/image-cleaning/snapwash.h"

#include <algorithm>
#include <cmath>

#include "pods/image-cleaning/line_finding.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace snapwash_detail {

// Pixels of the image corner detection works on.
constexpr double kDetectionPixels = 76800;

// Edge-map thresholds of the detection's binarization: the default
// edge-map pair (140, 160) raised by 40.
constexpr std::uint8_t kDetectionLow = 180;
constexpr std::uint8_t kDetectionHigh = 200;
constexpr std::uint32_t kDetectionPasses = 5;
// Shared by GetCorners and DetectCameraScan, so a change here moves the camera-scan verdict as
// well as the corners.
constexpr std::uint32_t kMedianWindow = 8;
constexpr std::uint32_t kQuadBand = 15;
constexpr std::uint32_t kLinesPerSide = 3;

// Percentiles of the edge map, (220, 255) when they fail, and the stretch.
void StretchEdges(CYBitmap* edges) {
  std::uint8_t low = 220, high = 255;
  if (edges->Percentiles(&low, &high) != kStatusOk) {
    // Both ends are set again because a failed Percentiles call may already have written one of
    // them.
    low = 220;
    high = 255;
  }
  edges->Stretch(low, high);
}

// The four sides' line lists of an edge map and its stroke masks.
struct SideLines {
  _LineInfo top[kLineListCapacity], bottom[kLineListCapacity];
  _LineInfo left[kLineListCapacity], right[kLineListCapacity];
  // The arrays start uninitialised; only entries that a search has filled may be read.
  std::uint32_t top_count = 0, bottom_count = 0, left_count = 0, right_count = 0;
};

// A line along an image border, for a side that was not found: a·x + b·y = c, so (0, 1, c) is the
// row y = c and (1, 0, c) the column x = c. The exact test of a works because callers pass literal
// 0 or 1.
_LineInfo BorderLine(double a, double b, double c) {
  _LineInfo line;
  line.a = a;
  line.b = b;
  line.c = c;
  line.bNearHorizontal = a == 0 ? 1 : 0;
  line.isDummy = 1;
  line.numSupportingLines = 1;
  return line;
}

}  // namespace snapwash_detail

using namespace snapwash_detail;

// For 800 × 600, 480,000 / 76,800 is 6.25, its root 2.5 and the factor 2. The lower limit keeps
// small or empty images from giving 0; the upper one fits the 8-bit factor of the shim's
// downsampling.
std::uint32_t DetectionFactor(std::uint64_t pixels) {
  const double f = std::floor(std::sqrt(static_cast<double>(pixels) / kDetectionPixels));
  return static_cast<std::uint32_t>(std::clamp(f, 1.0, 255.0));
}

// Sides without a line don't dilute the result: {0.9, 0.7, 0, 0} gives 0.8, not 0.4. The early 0
// for no present strength avoids dividing by zero.
double MeanOfPresentStrengths(const double* strengths, int count) {
  double sum = 0;
  int present = 0;
  for (int i = 0; i < count; ++i)
    if (std::fabs(strengths[i]) > 1e-10) {
      sum += strengths[i];
      ++present;
    }
  return present == 0 ? 0 : sum / present;
}

// The limit is exclusive, and no lines at all gives a mean of 0 and so false.
bool CameraScanFromStrengths(const double strengths[4]) {
  return MeanOfPresentStrengths(strengths, 4) > 0.6;
}

std::int32_t SideStrokeMasks(const CMonoBitmap& edges, CMonoBitmap* vertical,
                             CMonoBitmap* horizontal, CMonoBitmap* vertical2,
                             CMonoBitmap* horizontal2) {
  if (!edges.IsValid()) return kStatusNoData;
  const std::uint32_t w = edges.mWidth, h = edges.mHeight;
  for (CMonoBitmap* m : {vertical, horizontal, vertical2, horizontal2})
    if (const std::int32_t status = m->Create(w, h)) return status;
  // Each step runs only if the one before succeeded, so the first failure is what the caller gets.
  // The second filtering has to follow RemoveCommon, since it reads the masks that call has just
  // changed.
  std::int32_t status = vertical->VerticalStrokesFrom(&edges);
  if (status == kStatusOk) status = horizontal->HorizontalStrokesFrom(&edges);
  if (status == kStatusOk) status = vertical->RemoveCommon(horizontal);
  if (status == kStatusOk) status = vertical2->VerticalStrokesFrom(vertical);
  if (status == kStatusOk) status = horizontal2->HorizontalStrokesFrom(horizontal);
  return status;
}

CSnapwash::CSnapwash(const CameraImageBuffer& buffer, std::int32_t import_mode,
                     ICallbacks* callbacks)
    : mImportMode(import_mode), mImageBuffer(buffer), mCallbacks(callbacks) {
  // After a refused import in mode 1 the bytes still belong to this object, so the pointer is kept
  // for the destructor to free.
  if (EnsureSourceImage() != kStatusOk && mImportMode == 1)
    mUnadoptedBytes = mImageBuffer.mImageDataBuffer;
  ReportProgress(0, 10);
}

CSnapwash::~CSnapwash() { MemFree(mUnadoptedBytes); }

std::int32_t CSnapwash::EnsureSourceImage() {
  // After adoption the buffer description still points at bytes the bitmap owns and may have
  // freed, so a second import is refused.
  if (mImportMode == 1 && mBytesAdopted) return kStatusFailed;
  const std::int32_t status = ImportCameraImageBuffer(mImageBuffer, mImportMode, &mSourceImage);
  if (status == kStatusOk && mImportMode == 1) {
    mBytesAdopted = true;
    // A retry can succeed after the constructor's import failed; without clearing this, the
    // destructor would free bytes the bitmap now owns.
    mUnadoptedBytes = nullptr;
  }
  return status;
}

std::int32_t CSnapwash::ReportProgress(std::int32_t status, std::int32_t percent) {
  if (mPerfLogger != nullptr) mPerfLogger->Log({static_cast<std::uint16_t>(percent), {}});
  if (mCallbacks != nullptr) return mCallbacks->OnProgress({status, percent});
  return 1;
}

std::int32_t CSnapwash::Fail(std::int32_t status) {
  ReportProgress(1, 100);
  return ToPublicStatus(status);
}

std::int32_t CSnapwash::GetCorners(CCornersInfo* corners) {
  if (corners == nullptr) return Fail(kStatusInvalidArgument);
  if (!mSourceImage.IsValid() && EnsureSourceImage() != kStatusOk) ReportProgress(1, 100);
  ReportProgress(0, 10);
  const std::uint32_t f = DetectionFactor(mSourceImage.PixelCount());

  CRGBABitmap small;
  if (const std::int32_t status = small.DownsampleFrom(&mSourceImage, f)) return Fail(status);
  ReportProgress(0, 20);
  // The filtered copy gets its own bitmap because ChooseQuadrilateral later needs the unfiltered
  // small image.
  CRGBABitmap median;
  if (const std::int32_t status = median.MedianFilterFrom(&small, kMedianWindow))
    return Fail(status);
  ReportProgress(0, 30);
  CYBitmap edges;
  if (const std::int32_t status = median.EdgeMap(&edges)) return Fail(status);
  ReportProgress(0, 35);
  StretchEdges(&edges);
  ReportProgress(0, 40);
  CMonoBitmap binary, vertical, horizontal, vertical2, horizontal2;
  binary.HysteresisFrom(&edges, kDetectionLow, kDetectionHigh, false, kDetectionPasses);
  if (const std::int32_t status =
          SideStrokeMasks(binary, &vertical, &horizontal, &vertical2, &horizontal2))
    return Fail(status);
  ReportProgress(0, 50);

  SideLines lines;
  // Top and bottom are searched in the horizontal strokes, left and right in the vertical ones,
  // each within its own half of the image, so one page edge is not taken for two opposite sides.
  lines.top_count = FindLines(edges, lines.top, kLineListCapacity, true, horizontal2, 0, 0.5);
  ReportProgress(0, 60);
  lines.bottom_count = FindLines(edges, lines.bottom, kLineListCapacity, true, horizontal2, 0.5, 1);
  ReportProgress(0, 70);
  lines.left_count = FindLines(edges, lines.left, kLineListCapacity, false, vertical2, 0, 0.5);
  ReportProgress(0, 80);
  lines.right_count = FindLines(edges, lines.right, kLineListCapacity, false, vertical2, 0.5, 1);
  ReportProgress(0, 90);

  // The order is top, bottom, left, right, and CornersFromLines below receives the lines in that
  // order.
  _LineInfo chosen[4];
  if (!ChooseQuadrilateral(small, lines.top, &lines.top_count, lines.bottom, &lines.bottom_count,
                           lines.left, &lines.left_count, lines.right, &lines.right_count, chosen,
                           kLinesPerSide, true, kQuadBand)) {
    // Without a usable quadrilateral the whole image counts as the page. These borders are in the
    // small image's pixels, like found lines, so the scaling below fits both: at factor 2 a right
    // border at 399 becomes 798.
    chosen[0] = BorderLine(0, 1, 0);
    chosen[1] = BorderLine(0, 1, small.mHeight - 1.0);
    chosen[2] = BorderLine(1, 0, 0);
    chosen[3] = BorderLine(1, 0, small.mWidth - 1.0);
  }
  ReportProgress(0, 95);
  // Back to the photo's pixels.
  for (_LineInfo& line : chosen) line.c *= f;
  // The lines are in photo pixels by now, hence the source image's size and not that of small.
  // Scaling c alone was enough, as a and b only give the direction.
  if (!CornersFromLines(corners, chosen[0], chosen[1], chosen[2], chosen[3], mSourceImage.mWidth,
                        mSourceImage.mHeight))
    return Fail(kStatusNoData);
  ReportProgress(2, 100);
  mState = kSnapwashCornersFound;
  return ToPublicStatus(kStatusOk);
}

// Any failed step counts as "not a scan"; no progress is reported and mState stays as it is.
bool CSnapwash::DetectCameraScan() {
  if (!mSourceImage.IsValid() && EnsureSourceImage() != kStatusOk) return false;
  const std::uint32_t f = DetectionFactor(mSourceImage.PixelCount());
  if (mScanSmall.DownsampleFrom(&mSourceImage, f) != kStatusOk) return false;
  if (mScanMedian.ColourMedianFrom(&mScanSmall, kMedianWindow, 1) != kStatusOk) return false;
  if (mScanMedian.EdgeMap(&mScanEdges) != kStatusOk) return false;
  StretchEdges(&mScanEdges);
  mScanMask = mScanEdges.GetMonoBitmap();
  if (mScanMask == nullptr) return false;
  if (SideStrokeMasks(*mScanMask, &mScanVertical, &mScanHorizontal, &mScanVertical2,
                      &mScanHorizontal2) != kStatusOk)
    return false;
  SideLines lines;
  double strengths[4] = {0, 0, 0, 0};
  struct Search {
    _LineInfo* list;
    bool horizontal;
    double from, to;
  };
  const Search searches[4] = {{lines.top, true, 0, 0.5},
                              {lines.bottom, true, 0.5, 1},
                              {lines.left, false, 0, 0.5},
                              {lines.right, false, 0.5, 1}};
  for (int i = 0; i < 4; ++i) {
    const Search& s = searches[i];
    const std::uint32_t n = FindLines(mScanEdges, s.list, kLineListCapacity, s.horizontal,
                                      s.horizontal ? mScanHorizontal2 : mScanVertical2, s.from, s.to);
    // Only the first line in a side's list counts. A side with no line keeps 0, which the mean
    // leaves out.
    if (n > 0) strengths[i] = s.list[0].strength;
  }
  return CameraScanFromStrengths(strengths);
}

}  // namespace Brightwash
