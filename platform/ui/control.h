// Control: a view that sends actions for events (a tap inside, a value
// changed, editing) to its targets, and has enabled, highlighted and
// selected states.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum class ControlEvent { kTouchDown, kTouchUpInside, kTouchUpOutside, kValueChanged, kEditingDidBegin, kEditingChanged, kEditingDidEnd, kPrimaryAction };

// A control's state as a set of bits; kNormal is none.
enum ControlState { kStateNormal = 0, kStateHighlighted = 1, kStateDisabled = 2, kStateSelected = 4 };

class Control : public View {
 public:
  using View::View;
  using Action = std::function<void(Control&)>;

  void AddAction(ControlEvent event, Action action) { actions_[event].push_back(std::move(action)); }
  // The target is held weakly.
  template <class T>
  void AddAction(ControlEvent event, const std::shared_ptr<T>& target, std::function<void(T&, Control&)> action) {
    AddAction(event, [weak = std::weak_ptr<T>(target), action = std::move(action)](Control& c) {
      if (auto strong = weak.lock()) action(*strong, c);
    });
  }
  void RemoveActions(ControlEvent event) { actions_.erase(event); }
  // Calls the event's actions; each one's exception is reported by name.
  void SendActions(ControlEvent event);

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool highlighted() const { return highlighted_; }
  void set_highlighted(bool highlighted);
  bool selected() const { return selected_; }
  void set_selected(bool selected);
  int state() const {
    return (highlighted_ ? kStateHighlighted : 0) | (enabled_ ? 0 : kStateDisabled) | (selected_ ? kStateSelected : 0);
  }

  // Tracking: a touch down highlights; up inside sends kTouchUpInside
  // (and kPrimaryAction); a cancelled touch only unhighlights.
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void TouchesCancelled(const TouchEvent& event) override;
  View* HitTest(Point point) override { return enabled_ ? View::HitTest(point) : nullptr; }
  bool TakesKeyboardFocus() const override { return enabled_; }

 protected:
  // What a tap inside does beyond sending the actions (a switch flips).
  virtual void TappedInside() {}

 private:
  std::map<ControlEvent, std::vector<Action>> actions_;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool selected_ = false;
};

}  // namespace platform::ui
