/*
 * Turns a resolution constant into a size, a short name, or both joined. An unknown constant gives
 * a zero size from one switch and no name from the other.
 */
#include "pods/scan/scan_resolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/screen_size.h"

namespace pods {
namespace {

// Whole numbers below 1e15 print as plain digits; without that branch 3500 would come out as
// "3.5e+03". Other values gain a digit until the text reads back as the same double: 1.5 fails as
// "2" and stops at "1.5". Seventeen digits are enough for any finite double.
std::string Shortest(double v) {
  char text[40];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

}  // namespace

std::string SizeText(ScanSize size) { return "{" + Shortest(size.width) + ", " + Shortest(size.height) + "}"; }

ScanSize sizeForResolution(std::int32_t resolution) {
  switch (resolution) {
    case kZFKScanResolutionPrint:
      return {3500, 3500};
    case kZFKScanResolutionUI: {
      const platform::ScreenSize points = platform::mainScreenSize();
      const double scale = platform::mainScreenScale();
      // Points 390 × 844 at scale 3 give 2532, times 0.7 about 1772.4, so the side becomes 1772.
      const float side = static_cast<float>(std::max(points.width, points.height) * scale) * 0.7f;
      const double rounded = std::round(static_cast<double>(side));
      return {rounded, rounded};
    }
    case kZFKScanResolutionThumbnail: {
      const double side = 250 * platform::mainScreenScale();
      return {side, side};
    }
    default:
      return {};
  }
}

std::optional<std::string> nameForResolution(std::int32_t resolution) {
  switch (resolution) {
    case kZFKScanResolutionPrint: return std::string("print");
    case kZFKScanResolutionUI: return std::string("ui");
    case kZFKScanResolutionThumbnail: return std::string("thumb");
    default: return std::nullopt;
  }
}

std::optional<ZFKScanNamedResolution> namedResolution(std::int32_t resolution) {
  const auto name = nameForResolution(resolution);
  // The missing name is what keeps an unknown constant's zero size from being returned as a
  // resolution.
  if (!name) return std::nullopt;
  return ZFKScanNamedResolution::resolutionWithName(*name, sizeForResolution(resolution));
}

}  // namespace pods
