/*
 * Keeps the one overlay in a function-local static that showing, hiding and the touch observer
 * share. The observer looks it up at each event instead of capturing it, so one observer serves
 * every later overlay.
 */
#include "app/account/abk_touch_visualizer.h"

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

namespace ui = platform::ui;

namespace {

std::shared_ptr<ABKVisualizerWindow>& Overlay() {
  static std::shared_ptr<ABKVisualizerWindow> overlay;
  return overlay;
}

}  // namespace

void ABKTouchVisualizer::show() {
  if (Overlay()) return;
  ui::Window* key = ui::Application::Shared().key_window();
  if (!key) return;
  static bool observing = false;
  if (!observing) {
    observing = true;
    ui::Window::SetTouchObserver([](ui::Window& window, const ui::TouchEvent& event) {
      // The local shared pointer keeps the overlay alive until update returns.
      if (const auto overlay = Overlay()) overlay->update(window, event);
    });
  }
  Overlay() = std::make_shared<ABKVisualizerWindow>(key->bounds());
  key->AddSubview(Overlay());
}

void ABKTouchVisualizer::hide() {
  // The slot is emptied before the view is removed; a second hide finds null and does nothing.
  if (const auto overlay = std::exchange(Overlay(), nullptr)) overlay->RemoveFromSuperview();
}

ABKVisualizerWindow* ABKTouchVisualizer::overlay() { return Overlay().get(); }

}  // namespace app
