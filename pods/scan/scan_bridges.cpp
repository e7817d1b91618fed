/*
 * Scan images go through the cleaning shim here, and its status codes and raw buffers become plain
 * corners and images. Each call makes its own shim from the image, so a bridge keeps nothing
 * between calls. Callers fetch the bridge from CurrentScanImageBridge, which prefers an installed
 * one; the installed pointer is guarded by a mutex, the printing flag is atomic.
 */
#include "pods/scan/scan_bridges.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/shims/still_image_shim.h"

namespace pods {
namespace {

std::mutex& BridgeMutex() {
  static std::mutex m;
  return m;
}

// Touch this only with BridgeMutex held; null stands for the default bridge.
std::shared_ptr<ScanImageBridge>& InstalledBridge() {
  static std::shared_ptr<ScanImageBridge> bridge;
  return bridge;
}

std::atomic<bool>& FailuresPrinted() {
  static std::atomic<bool> printed{true};
  return printed;
}

void PrintFailure(const char* line) {
  if (FailuresPrinted().load()) std::puts(line);
}

}  // namespace

void SetScanBridgeFailuresPrinted(bool printed) { FailuresPrinted().store(printed); }

// Only the coordinates equal to 1 are set; the others rely on the record starting at 0.
Brightwash::CCornersInfo UnitSquareCorners() {
  Brightwash::CCornersInfo c;
  c.mRightTopX = c.mRightBottomX = 1;
  c.mLeftBottomY = c.mRightBottomY = 1;
  return c;
}

bool validCornersInfo(const Brightwash::CCornersInfo& c) {
  // The corners are put in order around the outline, which the area sum needs. The unit square
  // sums to 0 + 1 + 1 + 0 = 2, twice its area.
  const double x[4] = {c.mLeftTopX, c.mRightTopX, c.mRightBottomX, c.mLeftBottomX};
  const double y[4] = {c.mLeftTopY, c.mRightTopY, c.mRightBottomY, c.mLeftBottomY};
  double twice_area = 0;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    twice_area += x[i] * y[(i + 1) % 4] - x[(i + 1) % 4] * y[i];
  }
  // The sign depends only on the direction of the outline, so mirrored corners pass; corners
  // collapsed to a line or point don't.
  return std::fabs(twice_area) > 1e-9;
}

Brightwash::CCornersInfo ScanImageBridge::autoEdgeDetection(const std::shared_ptr<const platform::Image>& image) {
  Brightwash::CCornersInfo corners;
  auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image);
  // A failure is printed but doesn't end the call: the corners decide the answer.
  if (!shim || shim->GetCorners(&corners) != Brightwash::kPublicOk) PrintFailure("error in GetCorners");
  if (!validCornersInfo(corners)) return UnitSquareCorners();
  return corners;
}

std::array<std::int32_t, 2> ScanImageBridge::getFinalWidthAndHeight(const double corners[8], double width,
                                                                    double height) {
  return Brightwash::CSnapwashIOSShim::GetFinalWidthAndHeight(corners, width, height);
}

platform::Image ScanImageBridge::autoCleanImage(const std::shared_ptr<const platform::Image>& image,
                                                std::uint64_t level, Brightwash::CCornersInfo corners) {
  Brightwash::CameraImageBuffer out;
  // Starts as a failure so that an image no shim can be made from is reported too.
  std::int32_t status = Brightwash::kPublicInvalidInput;
  if (auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image))
    status = shim->CropAndCleanCustom(&corners, static_cast<std::uint8_t>(level & 0xFF), &out);
  if (status != Brightwash::kPublicOk) PrintFailure("error in CropAndCleanAuto");
  platform::Image result;
  // Four bytes a pixel, multiplied in 64 bits: 40000 x 30000 pixels need 4,800,000,000 bytes, more
  // than 32 bits hold.
  const std::uint64_t bytes = std::uint64_t{4} * out.mWidth * out.mHeight;
  if (out.mImageDataBuffer != nullptr && bytes != 0 && out.mImageLen >= bytes) {
    try {
      result = platform::Image(out.mWidth, out.mHeight,
                               std::vector<std::uint8_t>(out.mImageDataBuffer, out.mImageDataBuffer + bytes));
    } catch (...) {
      // Copying the pixels can throw, and the library's buffer must be released on that path as
      // well.
      Brightwash::MemFree(out.mImageDataBuffer);
      throw;
    }
  }
  Brightwash::MemFree(out.mImageDataBuffer);
  return result;
}

bool ScanImageBridge::detectCameraScan(const std::shared_ptr<const platform::Image>& image,
                                       const platform::ExifDictionary* exif) {
  auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image);
  return shim && shim->DetectCameraScan(exif);
}

std::shared_ptr<ScanImageBridge> CurrentScanImageBridge() {
  static const auto shim_bridge = std::make_shared<ScanImageBridge>();
  std::lock_guard<std::mutex> lock(BridgeMutex());
  // The returned pointer keeps its bridge alive for the caller even if another is installed
  // meanwhile.
  return InstalledBridge() ? InstalledBridge() : shim_bridge;
}

void InstallScanImageBridge(std::shared_ptr<ScanImageBridge> bridge) {
  std::lock_guard<std::mutex> lock(BridgeMutex());
  InstalledBridge() = std::move(bridge);
}

}  // namespace pods
