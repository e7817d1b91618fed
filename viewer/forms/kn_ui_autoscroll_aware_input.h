// The common part of the picker inputs of form fields (lists and dates).
// In the keyboard area (a phone, and the desktop unless the tablet setting
// is on) a picker is its editor's input view and shows with the editor's
// focus; otherwise it is shown in a popover, which waits while the page
// scroll view runs an animated scroll and until the editor is in sight.
// Subclasses answer how to show, hide and tell what is visible.
#pragma once

#include <memory>

#include "pods/building-blocks/managed_observers.h"

class KNUIAutoscrollAwareInput : public std::enable_shared_from_this<KNUIAutoscrollAwareInput> {
 public:
  // How long a presentation waiting for its target's sight waits between
  // looks (seconds of the main loop).
  static constexpr double kRetryInterval = 0.05;

  KNUIAutoscrollAwareInput();
  virtual ~KNUIAutoscrollAwareInput();
  KNUIAutoscrollAwareInput(const KNUIAutoscrollAwareInput&) = delete;
  KNUIAutoscrollAwareInput& operator=(const KNUIAutoscrollAwareInput&) = delete;

  // The phone idiom (the tablet setting off).
  static bool inKeyboardArea();
  static bool inPopover() { return !inKeyboardArea(); }

  // In a popover only: at once when the target is in sight and no
  // animated scroll runs; after the scroll when one runs; else on a later
  // turn of the main loop, while the input lives.
  void present();
  virtual void dismiss() { dismissNow(); }

  // A subclass's own; calling the base versions is a broken invariant.
  virtual void presentNow();
  // Whether the popover was shown.
  virtual bool dismissNow();
  virtual bool isInputVisible();
  virtual bool isTargetVisible();

  void animatedScrollBegin();
  void animatedScrollEnd();
  // Subclasses release their views here; their destructors call it (the
  // base's does nothing).
  virtual void detach() {}

  bool currentlyAnimatingScrolling() const { return currently_animating_scrolling_; }
  bool presentAfterAnimationEnds() const { return present_after_animation_ends_; }

 protected:
  pods::BBObserverManager& observers() { return observers_; }

 private:
  pods::BBObserverManager observers_{this};
  bool currently_animating_scrolling_ = false;
  bool present_after_animation_ends_ = false;
};
