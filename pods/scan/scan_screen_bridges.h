// The scan screens' side of the image-cleaning library, without views:
// corners of a still (always usable: the whole image when nothing sane is
// found), the straightened page's size, crop-and-clean at a level, the
// camera-scan test, and raw RGBA bytes to and from images with checked
// sizes. All go through the installed ScanImageBridge (scan_bridges.h), so
// tests script what the library answers. Stateless; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/image.h"
#include "pods/image-cleaning/cleaning_records.h"

namespace pods {

class ZFKSEdgeDetectionBR {
 public:
  // The detected corners, or the whole image when the library fails or
  // answers corners that are not in a sane order.
  static Brightwash::CCornersInfo autoEdgeDetection(const std::shared_ptr<const platform::Image>& image);
  // Left of right and above below on every side (strictly), all finite.
  static bool validCornersInfo(const Brightwash::CCornersInfo& corners);
  // The straightened page's width and height for corners given clockwise
  // from the top left (x, y each, fractions); (0, 0) for corners that
  // are crossed, degenerate or not finite.
  static std::array<std::int32_t, 2> getFinalWidthAndHeight(const std::array<double, 8>& corners, double width,
                                                            double height);
  // autoEdgeDetection's corners, left-top, right-top, right-bottom,
  // left-bottom, as (x, y) fractions.
  static std::array<std::array<double, 2>, 4> getAutoCropPoints(const std::shared_ptr<const platform::Image>& image);
};

class ZFKSImageCleaningBR {
 public:
  // Cropped to the corners and cleaned at the level's low 8 bits; nothing
  // when the library fails.
  static std::optional<platform::Image> autoCleanImage(const std::shared_ptr<const platform::Image>& image,
                                                       std::uint64_t level, const Brightwash::CCornersInfo& corners);
  static bool detectCameraScan(const std::shared_ptr<const platform::Image>& image,
                               const platform::ExifDictionary* exif);
  // The largest image the bridge makes: the print resolution's area.
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{3500} * 3500;
  // A new image owning a copy of width × height RGBA pixels; nothing for
  // a size of 0 or below, above kMaxPixels, or more bytes than given.
  static std::optional<platform::Image> convertBitmapRGBAToUIImage(const std::uint8_t* bytes, std::size_t length,
                                                                   std::int32_t width, std::int32_t height);
  // The image's RGBA pixels; empty when the size is over the limit.
  static std::vector<std::uint8_t> getRawRGBABytesFromUIImage(const platform::Image& image);
};

// Corner sets turned a quarter turn clockwise about the centre (y down):
// (x, y) to (1 - y, x), the corners changing roles so that the new left
// top is the old left bottom.
void rotatePointOneQuarterTurnCW(double& x, double& y);
void rotateCornersOneQuarterTurnCW(Brightwash::CCornersInfo& corners);

}  // namespace pods
