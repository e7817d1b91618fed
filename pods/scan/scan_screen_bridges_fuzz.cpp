// libFuzzer harness over what the camera screen hands the image-cleaning
// library: the first byte picks a cleaning level, the next eight a width
// and height for the raw-bytes conversion, then eight bytes place corners;
// the rest is a still (JPEG or PNG, under a pixel limit of 2^20), which
// goes through corner detection, the straightened size, crop-and-clean and
// the raw-bytes round trip, and as a frame through the live finder (its
// update intervals passing between frames). Any input must end in an
// error or a result, never in a read or write outside a buffer, an
// unbounded allocation or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/image/image.h"
#include "pods/image-cleaning/shims/live_boundary.h"
#include "pods/scan/scan_screen_bridges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    platform::SetImagePixelLimit(std::uint64_t{1} << 20);
    return true;
  }();
  (void)limited;
  constexpr std::size_t kHeader = 17;
  if (size < kHeader) return 0;
  const std::uint8_t level = data[0];
  std::int32_t width = 0, height = 0;
  std::memcpy(&width, data + 1, 4);
  std::memcpy(&height, data + 5, 4);
  std::array<double, 8> corners;
  for (int i = 0; i < 8; ++i) corners[i] = data[9 + i] / 255.0 * 1.2 - 0.1;
  // Raw bytes of any claimed size: the conversion checks them.
  (void)pods::ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(data + kHeader, size - kHeader, width, height);
  std::shared_ptr<const platform::Image> image;
  try {
    image = std::make_shared<const platform::Image>(platform::Image::Decode(data + kHeader, size - kHeader));
  } catch (const platform::ImageError&) {
    return 0;
  }
  (void)pods::ZFKSEdgeDetectionBR::getFinalWidthAndHeight(corners, image->width(), image->height());
  const Brightwash::CCornersInfo found = pods::ZFKSEdgeDetectionBR::autoEdgeDetection(image);
  if (const auto cleaned = pods::ZFKSImageCleaningBR::autoCleanImage(image, level, found)) {
    const auto bytes = pods::ZFKSImageCleaningBR::getRawRGBABytesFromUIImage(*cleaned);
    (void)pods::ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(bytes.data(), bytes.size(),
                                                                static_cast<std::int32_t>(cleaned->width()),
                                                                static_cast<std::int32_t>(cleaned->height()));
  }
  const auto clock = std::make_shared<platform::ManualClock>();
  Brightwash::CSnapwashiOSLiveBoundary finder(0.1, clock);
  finder.SetBoundaryConfidenceThreshold(2);
  for (int frame = 0; frame < 3; ++frame) {
    Brightwash::CSnapwashiOSLiveBoundaryOutput output;
    finder.GetLiveCorners({image}, &output);
    clock->Advance(0.8);
  }
  return 0;
}
