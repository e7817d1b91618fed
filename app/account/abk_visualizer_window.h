// The touch visualizer's overlay: it covers the app's key window, above
// every other view of it, takes no touches itself, and holds ten rings,
// made once. Each touch the windows are handed moves the ring that
// follows it; a new touch takes the first free ring (an eleventh finger
// gets none); an ended or cancelled one fades its ring over 0.4 s, and
// the ring is free again once the fade is over.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/account/abk_touch_marker_view.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"

namespace platform::ui {
class Window;
}

namespace app {

class ABKVisualizerWindow : public platform::ui::View {
 public:
  static constexpr int kTag = 1;
  static constexpr std::size_t kMarkerCount = 10;
  static constexpr double kFadeDuration = 0.4;

  explicit ABKVisualizerWindow(const platform::ui::Rect& frame);
  std::string DebugName() const override { return "ABKVisualizerWindow"; }

  // A touch event a window is about to handle (the window's points).
  void update(platform::ui::Window& window, const platform::ui::TouchEvent& event);
  const std::array<std::shared_ptr<ABKTouchMarkerView>, kMarkerCount>& markers() const { return markers_; }
  // The ring following the touch, if any (a fading ring follows none).
  ABKTouchMarkerView* markerForTouch(int id) const;

 private:
  enum class MarkerState { kFree, kFollowing, kFading };
  std::array<std::shared_ptr<ABKTouchMarkerView>, kMarkerCount> markers_;
  std::array<MarkerState, kMarkerCount> states_{};
};

}  // namespace app
