// A stack of controllers under a navigation bar: the top one's view fills
// the rest, the bar shows its navigation item (title, buttons, a back
// button to the one beneath). Pushing and popping tell the controllers
// that appear and disappear, in that order, once the transition is over;
// a bar button's tap is its action; the back button pops. A toolbar at the
// bottom shows the top controller's toolbar items when not hidden.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// A bar of buttons (title in the middle for a navigation bar): each item
// is a button of its own (or the item's custom view), a subview of the bar.
// The title is a label of the bar too, so that a screen reader reads it
// where it is drawn: centred in the bar where the buttons leave room, else
// in the room between them, ellipsized when wider than that room, never
// over a button.
// A toolbar (no title, no right items) that has no room for its items at
// their spacing shrinks its spaces first, then its buttons' margins; the
// last buttons that still have no room then move into the menu of a More
// button at the bar's end, each under its own name, so that every item
// stays within reach.
class BarView : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kSpacing = 8;
  // The least margin a button keeps on each side before items move into
  // More's menu.
  static constexpr double kLeastSpacing = 4;
  // The light bar, or the black one with a white title.
  enum class Style { kDefault, kBlack };
  std::string DebugName() const override { return "BarView"; }
  Style bar_style() const { return style_; }
  // Observable as "barStyle"; the background follows the style.
  void set_bar_style(Style style);
  void SetItems(std::string title, std::vector<std::shared_ptr<BarButtonItem>> left,
                std::vector<std::shared_ptr<BarButtonItem>> right);
  const std::string& title() const { return title_; }
  // The label that shows the title (none before the first SetItems).
  Label* title_label() const { return title_label_.get(); }
  // The frame of each item's button in the bar, left items then right
  // (an item in More's menu: More's frame), then More's while it shows.
  std::vector<std::pair<std::shared_ptr<BarButtonItem>, Rect>> ItemFrames() const;
  // The items in More's menu at the bar's present width, in order.
  std::vector<std::shared_ptr<BarButtonItem>> OverflowItems() const;
  // The More button's item (its button shows while OverflowItems is not
  // empty). Its title is what the button and a screen reader say.
  const std::shared_ptr<BarButtonItem>& more_item() const { return more_; }
  // What More's tap does: its menu as a popover at it, a row named after
  // each item in it; choosing a row closes the menu, then acts as the
  // item's own button would. False when there is nothing to offer or no
  // controller to present it.
  bool ShowMoreMenu();
  void Draw(DrawContext& context, const Rect& rect) override;
  void LayoutSubviews() override;

 private:
  struct Placement {
    std::vector<std::pair<std::shared_ptr<BarButtonItem>, Rect>> frames;
    std::vector<std::shared_ptr<BarButtonItem>> overflow;
  };
  // Where each item goes at the bar's present width.
  Placement Place() const;
  std::shared_ptr<View> MakeItemView(const std::shared_ptr<BarButtonItem>& item);
  // Where the title's label goes among the items placed.
  Rect TitleFrame(const Placement& placement) const;
  std::string title_;
  std::shared_ptr<Label> title_label_;
  Style style_ = Style::kDefault;
  std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
  std::vector<std::shared_ptr<View>> item_views_;
  std::shared_ptr<BarButtonItem> more_ = std::make_shared<BarButtonItem>("More");
};

using ToolBar = BarView;

class NavigationController : public ViewController {
 public:
  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);

  void Push(std::shared_ptr<ViewController> controller, bool animated);
  // The controller popped; null when only the root is left.
  std::shared_ptr<ViewController> Pop(bool animated);
  std::vector<std::shared_ptr<ViewController>> PopToRoot(bool animated);
  void SetViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  ViewController* top_view_controller() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  const std::vector<std::shared_ptr<ViewController>>& view_controllers() const { return stack_; }

  BarView* navigation_bar() { view(); return bar_.get(); }
  bool navigation_bar_hidden() const { return bar_hidden_; }
  void set_navigation_bar_hidden(bool hidden);
  ToolBar* toolbar() { view(); return toolbar_.get(); }
  bool toolbar_hidden() const { return toolbar_hidden_; }
  void set_toolbar_hidden(bool hidden);
  // Updates the bars from the top controller's items.
  void UpdateBars();

  void LoadView() override;
  // The top controller's: the screen the bar shows.
  BarButtonItem* EscapeItem() override;

 protected:
  // What the bar's back button does: the pop a subclass makes its own
  // (one that tells its delegate) goes through here.
  virtual void PopFromBackButton(bool animated) { Pop(animated); }

 private:
  void Show(ViewController* incoming, ViewController* outgoing, bool animated);
  bool InWindow() const;

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<BarView> bar_;
  std::shared_ptr<ToolBar> toolbar_;
  bool bar_hidden_ = false;
  bool toolbar_hidden_ = true;
};

}  // namespace platform::ui
