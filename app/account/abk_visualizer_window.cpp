/*
 * Maps touch ids to a fixed pool of rings through two parallel arrays: a ring's tag holds the id,
 * and its state says whether that id counts. An update finds or claims a ring for each touch,
 * starts the fade when the touch is over, then moves the ring. The fade's completion alone returns
 * a ring to the pool.
 */
#include "app/account/abk_visualizer_window.h"

#include "platform/ui/window.h"

namespace app {

namespace ui = platform::ui;

ABKVisualizerWindow::ABKVisualizerWindow(const ui::Rect& frame) : View(frame) {
  set_user_interaction_enabled(false);
  set_tag(kTag);
  set_accessibility_identifier("TouchVisualizer");
  for (auto& marker : markers_) {
    marker = std::make_shared<ABKTouchMarkerView>();
    marker->set_hidden(true);
    marker->set_alpha(1);
    marker->set_tag(0);
    AddSubview(marker);
  }
}

ABKTouchMarkerView* ABKVisualizerWindow::markerForTouch(int id) const {
  // The tag is not enough: a fading ring keeps its old id until the fade is over, and a free
  // ring's 0 could equal a touch's id.
  for (std::size_t i = 0; i < kMarkerCount; ++i)
    if (states_[i] == MarkerState::kFollowing && markers_[i]->tag() == id) return markers_[i].get();
  return nullptr;
}

void ABKVisualizerWindow::update(ui::Window& window, const ui::TouchEvent& event) {
  // Another window's points are not the overlay's.
  if (superview() != &window) return;
  // Over whatever the window shows now, as large as the window.
  {
    set_frame(superview()->bounds());
    superview()->BringSubviewToFront(this);
  }
  for (const ui::Touch& touch : event.touches) {
    // One past the last ring stands for "no ring".
    std::size_t index = kMarkerCount;
    for (std::size_t i = 0; i < kMarkerCount; ++i)
      if (states_[i] == MarkerState::kFollowing && markers_[i]->tag() == touch.id) index = i;
    switch (touch.phase) {
      case ui::TouchPhase::kBegan:
      case ui::TouchPhase::kMoved:
        // A move claims a ring too, so a finger that found all ten taken gets one at its first
        // move after a ring is freed.
        if (index == kMarkerCount) {
          for (std::size_t i = 0; i < kMarkerCount && index == kMarkerCount; ++i)
            if (states_[i] == MarkerState::kFree) index = i;
          // Every ring is taken: this finger is not shown.
          if (index == kMarkerCount) continue;
          states_[index] = MarkerState::kFollowing;
          markers_[index]->set_hidden(false);
          markers_[index]->set_alpha(1);
          markers_[index]->set_tag(touch.id);
        }
        break;
      case ui::TouchPhase::kEnded:
      case ui::TouchPhase::kCancelled: {
        if (index == kMarkerCount) continue;
        // From here the ring is neither found by id nor claimed, so the same id pressed again
        // cannot cut its fade short.
        states_[index] = MarkerState::kFading;
        const std::shared_ptr<ABKTouchMarkerView> marker = markers_[index];
        // Held weakly, so a running fade does not keep a removed overlay alive.
        const std::weak_ptr<ui::View> weak = weak_from_this();
        ui::AnimationOptions options;
        options.curve = ui::AnimationCurve::kEaseOut;
        ui::View::Animate(
            kFadeDuration, [&] { marker->set_alpha(0); },
            [weak, marker, index](bool) {
              auto self = std::static_pointer_cast<ABKVisualizerWindow>(weak.lock());
              if (!self) return;
              // Hidden before its alpha goes back to 1, or the ring would flash up again.
              marker->set_hidden(true);
              marker->set_alpha(1);
              marker->set_tag(0);
              self->states_[index] = MarkerState::kFree;
            },
            options);
        break;
      }
      case ui::TouchPhase::kStationary:
        break;
    }
    // A stationary touch without a ring gets here; index 10 would be past the array.
    if (index == kMarkerCount) continue;
    // The window's points are the overlay's: it covers the window from its origin.
    markers_[index]->set_center(touch.location);
  }
}

}  // namespace app
