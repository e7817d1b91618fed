/*
 * Shows the edit menu as a subview of the target's window and sends the chosen command to a
 * responder. Showing is a rebuild: Show() hides what is up, filters the items through the
 * responder chain, makes a button for each one offered, picks a side, and sets visible_ once the
 * view is in place. A tap returns through ChooseItem(), which takes what it needs, hides, then
 * acts. The controller holds the target view and the window weakly, so either may be gone when it
 * is next asked.
 */
#include "platform/ui/menu_controller.h"

#include <algorithm>

#include "platform/ui/button.h"
#include "platform/ui/path.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

const Color kMenuColor = Color::Gray(0.13, 0.92);

// The bar of commands and its arrow; the buttons are its subviews.
class MenuView final : public View {
 public:
  MenuView(const Rect& frame, double arrow_x, bool arrow_down)
      : View(frame), arrow_x_(arrow_x), arrow_down_(arrow_down) {
    set_is_accessibility_element(false);
  }
  std::string DebugName() const override { return "MenuView"; }
  void Draw(DrawContext& context, const Rect&) override {
    const double a = MenuController::kArrowSize;
    const Rect bar(0, arrow_down_ ? 0 : a, bounds().size.width, MenuController::kHeight);
    context.FillPath(Path::RoundedRectangle(bar, 7), kMenuColor);
    Path arrow;
    // With the arrow down the bar spans 0 to 36 and the tip is at 44; with it up the tip is at 0
    // and the bar starts at 8.
    const double tip = arrow_down_ ? bar.MaxY() + a : 0;
    const double base = arrow_down_ ? bar.MaxY() : a;
    arrow.MoveTo({arrow_x_ - a, base});
    arrow.LineTo({arrow_x_, tip});
    arrow.LineTo({arrow_x_ + a, base});
    arrow.Close();
    context.FillPath(arrow, kMenuColor);
    // Starts at 1 because a separator marks the left edge of each button but the first.
    for (std::size_t i = 1; i < subviews().size(); ++i) {
      const double x = subviews()[i]->frame().MinX();
      context.FillRect(Rect(x - 0.5, bar.MinY() + 6, 1, bar.size.height - 12), Color::Gray(1, 0.35));
    }
  }

 private:
  double arrow_x_;
  bool arrow_down_;
};

}  // namespace

MenuController& MenuController::Shared() {
  static MenuController* shared = new MenuController;  // for the whole run
  return *shared;
}

void MenuController::SetTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
  target_rect_ = rect;
  target_view_ = view;
}

Window* MenuController::target_window() const {
  const std::shared_ptr<View> view = target_view_.lock();
  return view ? view->window() : nullptr;
}

Rect MenuController::target_rect_in_window() const {
  const std::shared_ptr<View> view = target_view_.lock();
  if (!view || !view->window()) return {};
  return view->ConvertRectTo(target_rect_, nullptr);
}

View* MenuController::PerformerOf(Window& window, const std::string& action) {
  // The walk begins at the first responder, not at the target view, and the nearest view that can
  // perform the action wins.
  for (View* v = window.first_responder(); v; v = v->superview())
    if (v->CanPerformAction(action)) return v;
  return nullptr;
}

void MenuController::SetMenuVisible(bool visible, bool animated) {
  if (visible)
    Show();
  else
    Hide();
}

void MenuController::Update() {
  if (visible_) Show();
}

void MenuController::Show() {
  // Also empties offered_, which the loop below only appends to.
  Hide();
  Window* window = target_window();
  if (!window) return;
  for (const MenuItem& item : items_)
    if (PerformerOf(*window, item.action)) offered_.push_back(item);
  if (offered_.empty()) return;

  std::vector<std::shared_ptr<Button>> buttons;
  double width = 0;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    auto button = std::make_shared<Button>();
    button->SetTitle(offered_[i].title);
    button->SetTitleColor(Color::White());
    button->set_accessibility_label(offered_[i].title);
    // The index stays right because offered_ is left as built until Hide() clears it.
    button->AddAction(ControlEvent::kTouchUpInside, [this, i](Control&) { ChooseItem(i); });
    const Size size = button->SizeThatFits({});
    button->set_frame(Rect(width, 0, std::max(size.width + 8, 44.0), kHeight));
    width += button->frame().size.width;
    buttons.push_back(std::move(button));
  }
  const Rect target = target_rect_in_window();
  const Size room = window->bounds().size;
  const double height = kHeight + kArrowSize;
  // Above the target unless asked for an arrow up or there is no room.
  bool above = arrow_ != Arrow::kUp && (arrow_ == Arrow::kDown || target.MinY() - height >= kMargin);
  // With room on neither side the menu goes above: in a window 100 high, a target from 30 to 70
  // gives y = 30 - 44 = -14.
  if (!above && arrow_ != Arrow::kUp && target.MaxY() + height > room.height - kMargin) above = true;
  const double y = above ? target.MinY() - height : target.MaxY();
  // The inner max keeps the upper bound from falling below kMargin, which std::clamp requires; a
  // menu wider than the window starts at 4.
  const double x = std::clamp(target.MidX() - width / 2, kMargin, std::max(kMargin, room.width - kMargin - width));
  // The arrow follows the target even when x was clamped: a target centred at 20 under a menu 100
  // wide gives x = 4 and an arrow at 16.
  auto view = std::make_shared<MenuView>(Rect(x, y, width, height), target.MidX() - x, above);
  for (const auto& button : buttons) {
    if (!above) button->set_frame(Rect(button->frame().MinX(), kArrowSize, button->frame().size.width, kHeight));
    view->AddSubview(button);
  }
  shown_arrow_ = above ? Arrow::kDown : Arrow::kUp;
  menu_view_ = view;
  shown_in_ = std::static_pointer_cast<Window>(window->shared_from_this());
  window->AddSubview(view);
  visible_ = true;
  if (BackEnd* back_end = window->back_end()) back_end->DidShowMenu(*this);
}

void MenuController::Hide() {
  // Show() calls this with no menu up too, and the back end hears only of a menu that was shown.
  const bool was_visible = visible_;
  visible_ = false;
  offered_.clear();
  if (menu_view_) menu_view_->RemoveFromSuperview();
  menu_view_.reset();
  const std::shared_ptr<Window> window = shown_in_.lock();
  shown_in_.reset();
  if (was_visible && window && window->back_end()) window->back_end()->DidHideMenu(*this);
}

bool MenuController::ChooseItem(std::size_t index) {
  if (!visible_ || index >= offered_.size()) return false;
  // Copied, since Hide() clears offered_ and resets shown_in_.
  const std::string action = offered_[index].action;
  const std::shared_ptr<Window> window = shown_in_.lock();
  // The click's button is the menu's: it lives until its action is over.
  const std::shared_ptr<View> menu = menu_view_;
  Hide();
  if (!window) return false;
  View* performer = PerformerOf(*window, action);
  if (!performer) return false;
  // Keeps the performer alive should its own action remove it.
  const std::shared_ptr<View> keep = performer->shared_from_this();
  performer->PerformAction(action);
  return true;
}

}  // namespace platform::ui
