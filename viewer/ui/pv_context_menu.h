// PVContextMenu: an invisible view that becomes first responder, carries
// the items of a context menu and shows the edit menu (MenuController)
// pointing at its own bounds. The menu's actions reach it as the first
// responder; subclasses say which they perform.
//
// Main loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/menu_controller.h"
#include "platform/ui/view.h"

namespace folivo {

class PVContextMenu : public platform::ui::View {
 public:
  // The edit menu's arrows: 0 default, 1 up, 2 down.
  enum : int { kArrowDefault = 0, kArrowUp = 1, kArrowDown = 2 };

  explicit PVContextMenu(const platform::ui::Rect& frame = {});
  ~PVContextMenu() override;
  std::string DebugName() const override { return "PVContextMenu"; }

  // A menu was asked for and not dismissed.
  bool visible = false;
  // The items; none: no menu.
  std::optional<std::vector<platform::ui::MenuItem>> menuItems;
  int arrowDirection = kArrowDefault;
  std::weak_ptr<platform::ui::View> hostView;
  // The target last shown, in canvas points.
  platform::ui::Rect where;

  static void addMenuItem(std::vector<platform::ui::MenuItem>& list, std::string title, std::string action);
  // Keeps the host, then on the main loop's next pass shows the items at
  // the rectangle.
  void showContextualMenuFromRect(const platform::ui::Rect& rect, const std::shared_ptr<platform::ui::View>& view);
  // Attaches itself, takes the rectangle as its frame and shows the edit
  // menu at its bounds.
  void show(const std::vector<platform::ui::MenuItem>& items, const platform::ui::Rect& rect);
  // Into the host, as first responder, behind the host's other views.
  virtual void attachToView();
  // Hides the edit menu, leaves its superview; visible is false.
  virtual void dismissContextualMenu();

  void DidMoveToWindow() override;
  void TouchesEnded(const platform::ui::TouchEvent& event) override { RemoveFromSuperview(); }
  bool CanBecomeFirstResponder() const override { return true; }

 protected:
  // Whether the edit menu shown is this view's.
  bool showsTheMenu() const;
};

}  // namespace folivo
