/*
 * Holds the size and the scale in function-local statics behind one mutex, which the getters and
 * setters share. The getters return copies, so no caller keeps a reference outside the lock.
 */
#include "platform/screen_size.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& screenMutex() {
  static std::mutex m;
  return m;
}

ScreenSize& screen() {
  static ScreenSize size{1920, 1080};
  return size;
}

}  // namespace

ScreenSize mainScreenSize() {
  std::lock_guard<std::mutex> lock(screenMutex());
  return screen();
}

void setMainScreenSize(double width, double height) {
  std::lock_guard<std::mutex> lock(screenMutex());
  screen() = {width, height};
}

namespace {
double& screenScale() {
  static double s = 1;
  return s;
}
}  // namespace

double mainScreenScale() {
  std::lock_guard<std::mutex> lock(screenMutex());
  return screenScale();
}

void setMainScreenScale(double s) {
  std::lock_guard<std::mutex> lock(screenMutex());
  // Zero, negative values and NaN all fail the comparison and become 1.
  screenScale() = s > 0 ? s : 1;
}

}  // namespace platform
