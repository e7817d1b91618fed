// libFuzzer harness over a scanned photo's way through the program: the
// first byte picks a cleaning level (0 to 7, 7 being invalid); the rest is
// a JPEG or PNG file, decoded with its EXIF entries under a pixel limit of
// 2^20; then corner detection, the camera-scan test and a crop-and-clean
// at that level. Any input must end in an error or a result, never in a
// read or write outside a buffer, an unbounded allocation or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/shims/still_image_shim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    platform::SetImagePixelLimit(std::uint64_t{1} << 20);
    return true;
  }();
  (void)limited;
  if (size < 1) return 0;
  const std::uint8_t level = data[0] % 8;
  std::shared_ptr<const platform::Image> image;
  try {
    image = std::make_shared<const platform::Image>(platform::Image::Decode(data + 1, size - 1));
  } catch (const platform::ImageError&) {
    return 0;
  }
  auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image);
  Brightwash::CCornersInfo corners;
  shim->GetCorners(&corners);
  shim->DetectCameraScan(&image->exif());
  Brightwash::CameraImageBuffer page;
  shim->CropAndCleanCustom(&corners, level, &page);
  Brightwash::MemFree(page.mImageDataBuffer);
  return 0;
}
