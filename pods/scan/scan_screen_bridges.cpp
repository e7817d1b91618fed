/*
 * Guards the traffic between the scan screens and the installed image bridge. Corner sets pass one
 * validity test: detection falls back to the whole image when it fails, while the size calculation
 * returns zeros without asking the bridge. Pixel conversions in both directions copy their data
 * under one shared area limit. The two turn functions at the end are plain arithmetic on
 * fractional corners and never call the bridge.
 */
#include "pods/scan/scan_screen_bridges.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "pods/scan/scan_bridges.h"

namespace pods {

Brightwash::CCornersInfo ZFKSEdgeDetectionBR::autoEdgeDetection(const std::shared_ptr<const platform::Image>& image) {
  Brightwash::CCornersInfo corners = CurrentScanImageBridge()->autoEdgeDetection(image);
  if (!validCornersInfo(corners)) {
    // Left and top are 0, right and bottom 1, so the fallback itself passes validCornersInfo.
    corners.mLeftTopX = corners.mLeftTopY = corners.mRightTopY = corners.mLeftBottomX = 0;
    corners.mRightTopX = corners.mLeftBottomY = corners.mRightBottomX = corners.mRightBottomY = 1;
  }
  return corners;
}

bool ZFKSEdgeDetectionBR::validCornersInfo(const Brightwash::CCornersInfo& c) {
  // NaN would fail the comparisons below anyway, but a left edge of minus infinity would pass
  // them.
  for (double v : {c.mLeftTopX, c.mLeftTopY, c.mRightTopX, c.mRightTopY, c.mLeftBottomX, c.mLeftBottomY,
                   c.mRightBottomX, c.mRightBottomY})
    if (!std::isfinite(v)) return false;
  // Only the order is compared, not the range: a left x of -0.1 is accepted.
  return c.mLeftTopX < c.mRightTopX && c.mLeftBottomX < c.mRightBottomX && c.mLeftTopY < c.mLeftBottomY &&
         c.mRightTopY < c.mRightBottomY;
}

std::array<std::int32_t, 2> ZFKSEdgeDetectionBR::getFinalWidthAndHeight(const std::array<double, 8>& v, double width,
                                                                        double height) {
  Brightwash::CCornersInfo c;
  c.mLeftTopX = v[0], c.mLeftTopY = v[1], c.mRightTopX = v[2], c.mRightTopY = v[3];
  c.mRightBottomX = v[4], c.mRightBottomY = v[5], c.mLeftBottomX = v[6], c.mLeftBottomY = v[7];
  // !(width > 0) catches NaN as well as zero and negatives; infinity needs the finite test.
  if (!validCornersInfo(c) || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return {0, 0};
  const double copy[8] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return CurrentScanImageBridge()->getFinalWidthAndHeight(copy, width, height);
}

std::array<std::array<double, 2>, 4> ZFKSEdgeDetectionBR::getAutoCropPoints(
    const std::shared_ptr<const platform::Image>& image) {
  const Brightwash::CCornersInfo c = autoEdgeDetection(image);
  return {{{c.mLeftTopX, c.mLeftTopY},
           {c.mRightTopX, c.mRightTopY},
           {c.mRightBottomX, c.mRightBottomY},
           {c.mLeftBottomX, c.mLeftBottomY}}};
}

std::optional<platform::Image> ZFKSImageCleaningBR::autoCleanImage(const std::shared_ptr<const platform::Image>& image,
                                                                   std::uint64_t level,
                                                                   const Brightwash::CCornersInfo& corners) {
  // The mask makes level 257 the same as level 1.
  platform::Image cleaned = CurrentScanImageBridge()->autoCleanImage(image, level & 0xFF, corners);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

bool ZFKSImageCleaningBR::detectCameraScan(const std::shared_ptr<const platform::Image>& image,
                                           const platform::ExifDictionary* exif) {
  return CurrentScanImageBridge()->detectCameraScan(image, exif);
}

std::optional<platform::Image> ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(const std::uint8_t* bytes,
                                                                               std::size_t length, std::int32_t width,
                                                                               std::int32_t height) {
  if (!bytes || width <= 0 || height <= 0) return std::nullopt;
  // Both are at least 1 here, so the casts keep their values and the division by h is defined.
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Products checked before they are made: width × height × 4 in size_t.
  if (w > kMaxPixels / h) return std::nullopt;
  // With h = 3000 the quotient above is 4083, so a width of 4000 gets here with 12,000,000 pixels
  // and needs 48,000,000 bytes; bytes beyond that are ignored.
  const std::size_t pixels = w * h;
  if (pixels > kMaxPixels || pixels > std::numeric_limits<std::size_t>::max() / 4 || length < pixels * 4)
    return std::nullopt;
  return platform::Image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                         std::vector<std::uint8_t>(bytes, bytes + pixels * 4));
}

std::vector<std::uint8_t> ZFKSImageCleaningBR::getRawRGBABytesFromUIImage(const platform::Image& image) {
  // Widening the width first keeps the product in 64 bits.
  if (image.empty() || std::uint64_t{image.width()} * image.height() > kMaxPixels) return {};
  return image.rgba();
}

void rotatePointOneQuarterTurnCW(double& x, double& y) {
  // x is overwritten before y needs it. For example, (0.2, 0.1) becomes (0.9, 0.2).
  const double old_x = x;
  x = 1 - y;
  y = old_x;
}

void rotateCornersOneQuarterTurnCW(Brightwash::CCornersInfo& c) {
  // The roles move in a cycle, so assigning without this copy would read corners already replaced.
  const Brightwash::CCornersInfo o = c;
  c.mLeftTopX = o.mLeftBottomX, c.mLeftTopY = o.mLeftBottomY;
  c.mRightTopX = o.mLeftTopX, c.mRightTopY = o.mLeftTopY;
  c.mRightBottomX = o.mRightTopX, c.mRightBottomY = o.mRightTopY;
  c.mLeftBottomX = o.mRightBottomX, c.mLeftBottomY = o.mRightBottomY;
  // The points have new roles but old coordinates until turned. For the whole image, the new left
  // top holds (0, 1) and becomes (0, 0).
  rotatePointOneQuarterTurnCW(c.mLeftTopX, c.mLeftTopY);
  rotatePointOneQuarterTurnCW(c.mRightTopX, c.mRightTopY);
  rotatePointOneQuarterTurnCW(c.mRightBottomX, c.mRightBottomY);
  rotatePointOneQuarterTurnCW(c.mLeftBottomX, c.mLeftBottomY);
}

}  // namespace pods
