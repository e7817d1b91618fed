// Whether an on-screen keyboard covers the window, and where. A desktop
// has none: the keyboard area is what the window docks at its bottom for
// the first responder (a picker, the forms bar), so both flags stay false
// unless a keyboard notice (from the window, an input method, or a test)
// reports a frame that reaches into the window's content.
#pragma once

#include "platform/dispatch/observation.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

namespace folivo {

// Posted with the keyboard's end frame (a platform::ui::Rect in screen
// coordinates) under kKeyboardFrameEndKey: by the window when it docks a
// keyboard area, or by an input method.
using platform::ui::kKeyboardFrameEndKey;
using platform::ui::kKeyboardWillChangeFrameNotification;

class PKNKeyboardWatcher {
 public:
  PKNKeyboardWatcher();

  bool keyboardVisible() const { return keyboard_visible_; }
  bool onlyInputAccessoryViewVisible() const { return only_accessory_visible_; }
  platform::ui::Rect keyboardFrame() const { return keyboard_frame_; }

  // A new end frame of the keyboard against the window's content (the
  // first subview of the key window, in screen coordinates).
  void update(const platform::ui::Rect& frame, const platform::ui::Rect& content);

 private:
  bool keyboard_visible_ = false;
  bool only_accessory_visible_ = false;
  platform::ui::Rect keyboard_frame_;
  platform::dispatch::Observation observation_;
};

}  // namespace folivo
