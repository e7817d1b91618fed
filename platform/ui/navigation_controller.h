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
#include "platform/ui/view_controller.h"

namespace platform::ui {

// A bar of buttons (title in the middle for a navigation bar): each item
// is a button of its own (or the item's custom view), a subview of the bar.
class BarView : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kSpacing = 8;
  // The light bar, or the black one with a white title.
  enum class Style { kDefault, kBlack };
  std::string DebugName() const override { return "BarView"; }
  Style bar_style() const { return style_; }
  // Observable as "barStyle"; the background follows the style.
  void set_bar_style(Style style);
  void SetItems(std::string title, std::vector<std::shared_ptr<BarButtonItem>> left,
                std::vector<std::shared_ptr<BarButtonItem>> right);
  const std::string& title() const { return title_; }
  // The frame of each item's button in the bar, left items then right.
  std::vector<std::pair<std::shared_ptr<BarButtonItem>, Rect>> ItemFrames() const;
  void Draw(DrawContext& context, const Rect& rect) override;
  void LayoutSubviews() override;

 private:
  std::string title_;
  Style style_ = Style::kDefault;
  std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
  std::vector<std::shared_ptr<View>> item_views_;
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
