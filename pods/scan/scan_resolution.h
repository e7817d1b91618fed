// The named resolutions of a scan's page images and the size text that
// names them in file names and cache keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pods {

// print, ui, thumbnail.
enum ZFKScanResolution : std::int32_t {
  kZFKScanResolutionPrint = 0,
  kZFKScanResolutionUI = 1,
  kZFKScanResolutionThumbnail = 2,
};

struct ScanSize {
  double width = 0;
  double height = 0;
  bool operator==(const ScanSize&) const = default;
};

// A named maximum size for renditions.
struct ZFKScanNamedResolution {
  std::string name;
  ScanSize size;
  static ZFKScanNamedResolution resolutionWithName(std::string name, ScanSize size) {
    return {std::move(name), size};
  }
};

// "{W, H}", the numbers in shortest decimal form ("{3500, 3500}",
// "{1.5, 2}").
std::string SizeText(ScanSize size);

// The resolutions' sizes: print 3500 × 3500; ui a square of the main
// screen's longer native side (pixels) × 0.7, in single precision, rounded
// half away from zero; thumb 250 × the screen's scale. Zero for any other.
ScanSize sizeForResolution(std::int32_t resolution);
// "print", "ui", "thumb"; nothing for any other value.
std::optional<std::string> nameForResolution(std::int32_t resolution);
std::optional<ZFKScanNamedResolution> namedResolution(std::int32_t resolution);

}  // namespace pods
