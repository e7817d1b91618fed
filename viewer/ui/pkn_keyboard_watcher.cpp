/*
 * Turns notices of the keyboard's end frame into two flags that are never both true: a keyboard
 * covers part of the content, or only the bar above it does. Each notice that carries a frame is
 * measured against the content's bounds at that moment, while a notice without one leaves the last
 * state standing.
 */
#include "viewer/ui/pkn_keyboard_watcher.h"

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "viewer/ui/pkn_keyboard_toolbar.h"

namespace folivo {
namespace {

// The window's content in screen coordinates; empty without a window.
platform::ui::Rect ContentBounds() {
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  if (!window || window->subviews().empty()) return {};
  const platform::ui::View& content = *window->subviews().front();
  return content.ConvertRectTo(content.bounds(), window);
}

}  // namespace

PKNKeyboardWatcher::PKNKeyboardWatcher()
    : observation_(platform::dispatch::NotificationCenter::Default().AddObserver(
          kKeyboardWillChangeFrameNotification, nullptr, nullptr, [this](const platform::dispatch::Notification& note) {
            if (const auto* frame = note.Info<platform::ui::Rect>(kKeyboardFrameEndKey))
              update(*frame, ContentBounds());
          })) {}

void PKNKeyboardWatcher::update(const platform::ui::Rect& frame, const platform::ui::Rect& content) {
  keyboard_frame_ = frame;
  const double toolbar = PKNKeyboardToolbar::toolbarHeight();
  // Both sides must exceed the bar's height. With a bar of 44, a frame of 768 by 44 is the bar
  // alone, and one of 768 by 300 is a keyboard.
  const bool big = frame.size.width > toolbar && frame.size.height > toolbar;
  if (frame.Intersects(content)) {
    keyboard_visible_ = big;
    only_accessory_visible_ = !big;
  } else {
    keyboard_visible_ = only_accessory_visible_ = false;
  }
}

}  // namespace folivo
