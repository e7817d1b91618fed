// The size of the device's main screen, in points. Linux has no single
// "main screen" a library can ask, so the host (or a test) tells it; until
// then it is a landscape 1920 × 1080. Thread-safe: any thread may read or
// set it.
#pragma once

namespace platform {

struct ScreenSize {
  double width = 0;
  double height = 0;
};

ScreenSize mainScreenSize();
void setMainScreenSize(double width, double height);
// Pixels a point on the main screen (1 until told).
double mainScreenScale();
void setMainScreenScale(double scale);

}  // namespace platform
