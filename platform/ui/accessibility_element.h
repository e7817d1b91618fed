// AccessibilityElement: something a screen reader meets that is no view of
// its own, such as a run of text or a figure on a page the view draws in
// one piece. Its container view lists its elements in reading order
// (View::AccessibilityElements); each has a label, a value, a frame in the
// window's points and traits (View::AccessibilityTrait bits). The plain
// element keeps what it is given; a subclass may work its answers out.
//
// PostAccessibilityScreenChanged tells the screen reader that much of the
// screen changed and where to go on reading (the notification
// kAccessibilityScreenChangedNotification, its object the element).
#pragma once

#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;

inline constexpr char kAccessibilityScreenChangedNotification[] =
    "platform.ui.AccessibilityScreenChanged";

// What an accessibility scroll asks for: the page after (kNext) or before
// this one, or a scroll by a screen in one direction.
enum class AccessibilityScrollDirection { kRight = 1, kLeft = 2, kUp = 3, kDown = 4, kNext = 5, kPrevious = 6 };

class AccessibilityElement {
 public:
  // The container owns its elements and outlives them.
  explicit AccessibilityElement(View* container) : container_(container) {}
  virtual ~AccessibilityElement() = default;
  AccessibilityElement(const AccessibilityElement&) = delete;
  AccessibilityElement& operator=(const AccessibilityElement&) = delete;

  View* container() const { return container_; }

  virtual std::string accessibility_label() const { return label_; }
  void set_accessibility_label(std::string label) { label_ = std::move(label); }
  virtual std::string accessibility_value() const { return value_; }
  void set_accessibility_value(std::string value) { value_ = std::move(value); }
  // In the window's points.
  virtual Rect accessibility_frame() const { return frame_; }
  void set_accessibility_frame(const Rect& frame) { frame_ = frame; }
  virtual unsigned accessibility_traits() const { return traits_; }
  void set_accessibility_traits(unsigned traits) { traits_ = traits; }

 private:
  View* container_;
  std::string label_;
  std::string value_;
  Rect frame_;
  unsigned traits_ = 0;
};

void PostAccessibilityScreenChanged(const AccessibilityElement* element);

}  // namespace platform::ui
