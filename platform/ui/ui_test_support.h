// For the toolkit's tests: a main loop on a manual clock installed as the
// process's main loop, and a collector of reported task errors.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/image/image.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

}  // namespace platform::ui

namespace platform::ui::testing {

struct ManualMainLoop {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop{dispatch::MakeManualDriver(clock)};
  dispatch::MainLoop::ScopedMain installed{loop};
};

class ErrorLog {
 public:
  ErrorLog()
      : previous_(dispatch::SetTaskErrorReporter(
            [this](std::string_view name, std::exception_ptr) { names.emplace_back(name); })) {}
  ~ErrorLog() { dispatch::SetTaskErrorReporter(previous_); }
  std::vector<std::string> names;

 private:
  dispatch::TaskErrorReporter previous_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline void PrintTo(const Rgb& c, std::ostream* os) { *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// The pixel at x, y; throws std::out_of_range outside the image (an empty
// one: a screen that could not be read), so that a test reading past it
// fails in words instead of reading memory that is not the image's.
inline Rgb PixelAt(const platform::Image& image, std::uint32_t x, std::uint32_t y) {
  if (x >= image.width() || y >= image.height())
    throw std::out_of_range("pixel " + std::to_string(x) + "," + std::to_string(y) + " outside the " +
                            std::to_string(image.width()) + " x " + std::to_string(image.height()) + " image");
  const std::uint8_t* p = image.rgba().data() + 4 * (static_cast<std::size_t>(y) * image.width() + x);
  return {p[0], p[1], p[2]};
}

}  // namespace platform::ui::testing
