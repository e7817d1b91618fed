// The scan screens' bridges to the still-image cleaning shim: corner
// detection, the straightened page's size, crop-and-clean at a level and the
// camera-scan test. The page records and the pipeline's stages call them
// through the installed ScanImageBridge, so tests can script what the
// library answers; the default one runs the shim.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "pods/image-cleaning/cleaning_records.h"

namespace pods {

class ScanImageBridge {
 public:
  virtual ~ScanImageBridge() = default;
  // The page's corners as fractions (top-left, top-right, bottom-left,
  // bottom-right); the whole image when none valid is found.
  virtual Brightwash::CCornersInfo autoEdgeDetection(const std::shared_ptr<const platform::Image>& image);
  // The straightened page's (width, height) in pixels for corners given
  // clockwise from the top left (x, y each) as fractions of the image.
  virtual std::array<std::int32_t, 2> getFinalWidthAndHeight(const double corners[8], double width,
                                                             double height);
  // The page cropped to the corners and cleaned at level (its low 8 bits);
  // what the library gave, possibly empty, when it reports a failure.
  virtual platform::Image autoCleanImage(const std::shared_ptr<const platform::Image>& image,
                                         std::uint64_t level, Brightwash::CCornersInfo corners);
  virtual bool detectCameraScan(const std::shared_ptr<const platform::Image>& image,
                                const platform::ExifDictionary* exif);
};

// The bridge in use (the shim's unless one was installed).
std::shared_ptr<ScanImageBridge> CurrentScanImageBridge();
// Installs a bridge (null: back to the shim's); for tests.
void InstallScanImageBridge(std::shared_ptr<ScanImageBridge> bridge);
// Whether the shim's bridge writes its failure lines ("error in
// GetCorners", "error in CropAndCleanAuto") to the standard output: on
// unless turned off, as a window a user runs does.
void SetScanBridgeFailuresPrinted(bool printed);

// Corners that can stand for a page: all eight finite and enclosing some
// area.
bool validCornersInfo(const Brightwash::CCornersInfo& corners);
// The whole image as corners.
Brightwash::CCornersInfo UnitSquareCorners();

}  // namespace pods
