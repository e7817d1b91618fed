/*
 * Holds the helpers that turn a caller's photo into a bitmap, measure byte runs, scale the shared
 * parameters to the image size and turn four lines into page corners. For corners, Intersect finds
 * the pixel positions, CornersFromLines shifts and normalises them, and FillQuadMeasures then
 * reads them back from the record. ApplySizeParams writes to the shared LibraryParams block, so
 * its caller must hold the lock; the other routines work only on their arguments and constant
 * tables.
 */
#include "pods/image-cleaning/cleaning_support.h"

#include <algorithm>
#include <cmath>

#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace support_detail {

// enabled, backgroundLevel, whiteningLevel, level4 of levels 0 to 6.
constexpr CSnapwashSettings kLevels[7] = {
    {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 4, 1, 1}, {1, 4, 2, 2},
    {1, 4, 3, 3}, {1, 4, 4, 4}, {1, 5, 5, 5},
};

// Where lines a·x + b·y = c meet, by Cramer's rule; false when they are
// (nearly) parallel.
bool Intersect(const _LineInfo& p, const _LineInfo& q, double* x, double* y) {
  // For a top line (0, 1, 10) and a left line (1, 0, 0), det is −1 and the lines meet at x = 0, y
  // = 10.
  const double det = p.a * q.b - q.a * p.b;
  if (std::fabs(det) < 1e-10) return false;
  *x = (p.c * q.b - q.c * p.b) / det;
  *y = (p.a * q.c - q.a * p.c) / det;
  return true;
}

}  // namespace support_detail

// The level indexes kLevels directly, so the bound of 6 and the length of that table have to
// change together.
bool GetCleaningSettings(std::uint8_t level, CSnapwashSettings* settings) {
  if (level > 6 || settings == nullptr) return false;
  *settings = support_detail::kLevels[level];
  return true;
}

// Internal and public codes overlap in value but not in meaning. An internal 4, such as a refused
// camera buffer, falls to the default and becomes 3, while a public 4 comes only from
// kStatusInvalidArgument.
std::int32_t ToPublicStatus(std::int32_t status) {
  switch (status) {
    case kStatusOk:
      return kPublicOk;
    case kStatusNoMemory:
      return kPublicNoMemory;
    case kStatusInvalidArgument:
      return kPublicInvalidInput;
    default:
      return kPublicNoResult;
  }
}

// The mode argument alone decides between adopting and copying; buffer.mBufferMode is not read
// here.
std::int32_t ImportCameraImageBuffer(const CameraImageBuffer& buffer, std::int32_t mode,
                                     CRGBABitmap* bitmap) {
  if (bitmap == nullptr || buffer.mImageDataBuffer == nullptr || buffer.mImageLen == 0 ||
      buffer.mWidth == 0 || buffer.mHeight == 0)
    return kStatusFailed;
  std::uint64_t bytes_per_pixel;
  switch (buffer.mFormat) {
    case kCameraImageRGB:
      bytes_per_pixel = 3;
      break;
    case kCameraImageARGB:
    case kCameraImageRGBA:
      bytes_per_pixel = 4;
      break;
    default:
      return kStatusFailed;
  }
  std::uint64_t needed;
  // The product of two 32-bit sides fits in 64 bits, so only the factor of 3 or 4 can overflow and
  // needs the checked multiplication.
  if (__builtin_mul_overflow(std::uint64_t{buffer.mWidth} * buffer.mHeight, bytes_per_pixel,
                             &needed) ||
      buffer.mImageLen < needed)
    return kStatusFailed;
  if (mode == 1) {
    // Adopted bytes are used as they lie, with no conversion, so they must already be in the
    // bitmap's own channel order.
    if (buffer.mFormat != kCameraImageRGBA) return kStatusFailed;
    return bitmap->CreateWithBuffer(buffer.mWidth, buffer.mHeight, buffer.mImageDataBuffer);
  }
  // Create releases what the bitmap held, so a failure here leaves it empty, whereas the refusals
  // above leave it untouched.
  const std::int32_t status = bitmap->Create(buffer.mWidth, buffer.mHeight);
  if (status != kStatusOk) return status;
  bitmap->ImportBytes(buffer.mImageDataBuffer, buffer.mImageLen, buffer.mFormat);
  return kStatusOk;
}

// The deviation is taken around the mean before truncation: bytes 10 and 13 have mean 11.5 and
// deviation 1.5, written as 11 and 1. Either output may be null.
void ByteMeanAndDeviation(const std::uint8_t* bytes, std::uint64_t count, std::uint8_t* mean,
                          std::uint8_t* deviation) {
  if (bytes == nullptr || count == 0) return;
  // Exact counts, then single precision as the thresholds were tuned with.
  std::uint64_t histogram[256] = {};
  for (std::uint64_t i = 0; i < count; ++i) ++histogram[bytes[i]];
  double sum = 0;
  for (int v = 0; v < 256; ++v) sum += static_cast<double>(histogram[v]) * v;
  const float m = static_cast<float>(sum / static_cast<double>(count));
  double squares = 0;
  for (int v = 0; v < 256; ++v) {
    const double d = static_cast<double>(static_cast<float>(v) - m);
    squares += static_cast<double>(histogram[v]) * d * d;
  }
  const float s = std::sqrt(static_cast<float>(squares / static_cast<double>(count)));
  auto to_byte = [](float v) { return static_cast<std::uint8_t>(std::min(255.0f, std::trunc(v))); };
  if (mean != nullptr) *mean = to_byte(std::fabs(m));
  if (deviation != nullptr) *deviation = s > 0 ? to_byte(s) : 0;
}

// A size of 450 gives 5 iterations and t = 1.5, hence specks of 7 (7.5 truncated) and 45 pixels,
// text sides of 225 and a text area of 45000. Each branch sets both of its fields, so nothing
// carries over from the previous image.
void ApplySizeParams(std::uint32_t size) {
  LibraryParams& p = GetLibraryParams();
  if (size <= 289) {
    p.binarization.iterations = 1;
    p.stdFactor = -0.5;
  } else if (size <= 500) {
    p.binarization.iterations = 5;
    p.stdFactor = 0.0;
  } else {
    p.binarization.iterations = 8;
    p.stdFactor = 0.0;
  }
  p.invertedStdFactor = -0.7;
  const double t = size / 300.0;
  // Converting a double beyond the 32-bit range is undefined, so the value is capped first. The
  // text area reaches the cap at sizes of about 139,000.
  auto to_count = [](double v) { return static_cast<std::uint32_t>(std::min(v, 4294967295.0)); };
  p.minSpeckHeight = p.minSpeckWidth = to_count(t * 5);
  p.minSpeckPixels = to_count(t * t * 20);
  p.maxTextHeight = p.maxTextWidth = to_count(t * 150);
  p.maxTextArea = to_count(t * t * 20000);
}

bool CornersFromLines(CCornersInfo* corners, const _LineInfo& top, const _LineInfo& bottom,
                      const _LineInfo& left, const _LineInfo& right, std::uint32_t width,
                      std::uint32_t height) {
  using support_detail::Intersect;
  // The sides less one are divisors below, so each side must be at least 2.
  if (corners == nullptr || width < 2 || height < 2) return false;
  double tl_x, tl_y, tr_x, tr_y, bl_x, bl_y, br_x, br_y;
  // All four corners go into locals first, so a parallel pair leaves the record as it was.
  if (!Intersect(top, left, &tl_x, &tl_y) || !Intersect(top, right, &tr_x, &tr_y) ||
      !Intersect(bottom, left, &bl_x, &bl_y) || !Intersect(bottom, right, &br_x, &br_y))
    return false;
  const double last_x = width - 1.0;
  const double last_y = height - 1.0;
  // Two pixels inwards, so the page's own edge stays outside the crop,
  // unless the corner is on the image border.
  if (tl_x != 0) tl_x += 2;
  // The comparison is exact and nothing is clamped: a corner at −3 also moves, to −1, and its
  // normalised value stays negative.
  if (tl_y != 0) tl_y += 2;
  if (tr_x != last_x) tr_x -= 2;
  if (tr_y != 0) tr_y += 2;
  if (bl_x != 0) bl_x += 2;
  if (bl_y != last_y) bl_y -= 2;
  if (br_x != last_x) br_x -= 2;
  if (br_y != last_y) br_y -= 2;
  corners->mLeftTopX = tl_x / last_x;
  corners->mLeftTopY = tl_y / last_y;
  corners->mRightTopX = tr_x / last_x;
  corners->mRightTopY = tr_y / last_y;
  corners->mLeftBottomX = bl_x / last_x;
  corners->mLeftBottomY = bl_y / last_y;
  corners->mRightBottomX = br_x / last_x;
  corners->mRightBottomY = br_y / last_y;
  // Must follow the corner assignments, since the side lengths are computed from them.
  FillQuadMeasures(corners, top, bottom, left, right);
  return true;
}

void FillQuadMeasures(CCornersInfo* corners, const _LineInfo& top, const _LineInfo& bottom,
                      const _LineInfo& left, const _LineInfo& right) {
  if (corners == nullptr) return;
  _QuadInfo& q = corners->mQuadInfo;
  q.mTopLine = top;
  q.mBottomLine = bottom;
  q.mLeftLine = left;
  q.mRightLine = right;
  const CCornersInfo& c = *corners;
  // x and y are normalised separately, so these lengths ignore the aspect ratio: the top and left
  // sides of a full 640 × 480 page both measure 1.
  q.mTopLineLength = std::hypot(c.mRightTopX - c.mLeftTopX, c.mRightTopY - c.mLeftTopY);
  q.mBottomLineLength =
      std::hypot(c.mRightBottomX - c.mLeftBottomX, c.mRightBottomY - c.mLeftBottomY);
  q.mRightLineLength = std::hypot(c.mRightBottomX - c.mRightTopX, c.mRightBottomY - c.mRightTopY);
  q.mLeftLineLength = std::hypot(c.mLeftBottomX - c.mLeftTopX, c.mLeftBottomY - c.mLeftTopY);
  // With theta 90 for horizontal sides and 0 for vertical ones, the top right and bottom left come
  // out as 0 and the other two corners as 180.
  q.mTopRightAngle = std::fabs(90 - (top.theta - right.theta));
  q.mBottomRightAngle = std::fabs(90 - (right.theta - bottom.theta));
  q.mBottomLeftAngle = std::fabs(90 - (bottom.theta - left.theta));
  q.mTopLeftAngle = std::fabs(90 - (left.theta - top.theta));
}

}  // namespace Brightwash
