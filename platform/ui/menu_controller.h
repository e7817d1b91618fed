// MenuController: the one edit menu of the application, a row of commands
// pointing at a rectangle of a view (above it unless asked otherwise or
// there is no room, else below). An item names an action; the menu offers
// only the items the window's first responder (or a superview of it) says
// it can perform (View::CanPerformAction), and choosing one hides the menu
// and sends the action to that view (View::PerformAction).
//
// The toolkit draws the menu as a view on top of the target's window
// (menu_view): that is what the recording back end shows. A back end with
// menus of its own is told through BackEnd::DidShowMenu and DidHideMenu
// and answers clicks with ChooseItem.
//
// Main loop only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace platform::ui {

struct MenuItem {
  std::string title;
  std::string action;
  bool operator==(const MenuItem&) const = default;
};

class MenuController {
 public:
  enum class Arrow { kDefault = 0, kUp = 1, kDown = 2 };
  static constexpr double kHeight = 36;
  static constexpr double kArrowSize = 8;
  static constexpr double kMargin = 4;

  static MenuController& Shared();

  const std::vector<MenuItem>& menu_items() const { return items_; }
  void set_menu_items(std::vector<MenuItem> items) { items_ = std::move(items); }
  Arrow arrow_direction() const { return arrow_; }
  void set_arrow_direction(Arrow arrow) { arrow_ = arrow; }
  // The rectangle, in the view's bounds, the menu points at.
  void SetTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
  // The target in the target view's window, and that window (null: none).
  Rect target_rect_in_window() const;
  Window* target_window() const;
  View* target_view() const { return target_view_.lock().get(); }

  // Showing with nothing to offer (no item the responders perform, no
  // target in a window) shows nothing.
  void SetMenuVisible(bool visible, bool animated = false);
  bool menu_visible() const { return visible_; }
  // Shown again with the items and target as they are now.
  void Update();
  // What is offered now, in order.
  const std::vector<MenuItem>& offered_items() const { return offered_; }
  // The arrow of the menu shown: kDown when it sits above the target.
  Arrow shown_arrow() const { return shown_arrow_; }
  // The toolkit's drawing of the shown menu (null when hidden).
  View* menu_view() const { return menu_view_.get(); }

  // As a click on the offered item: hides the menu, then sends the action
  // to the responder that performs it. False for an index out of range.
  bool ChooseItem(std::size_t index);

 private:
  void Show();
  void Hide();
  // The responder from the first responder up that performs the action.
  static View* PerformerOf(Window& window, const std::string& action);

  std::vector<MenuItem> items_;
  Arrow arrow_ = Arrow::kDefault;
  std::weak_ptr<View> target_view_;
  Rect target_rect_;
  bool visible_ = false;
  std::vector<MenuItem> offered_;
  Arrow shown_arrow_ = Arrow::kDefault;
  std::shared_ptr<View> menu_view_;
  std::weak_ptr<Window> shown_in_;
};

}  // namespace platform::ui
