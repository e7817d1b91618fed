/*
 * Runs a stack of screens between a navigation bar and a toolbar, and lays out the items of both
 * bars. A stack operation edits stack_ first and, when the top screen is to change, calls Show(),
 * which swaps the views, refreshes the bars and posts the transition's end to the main loop.
 * UpdateBars() hands the top screen's items to BarView::SetItems(), which makes their views;
 * BarView::Place() then decides where each goes and which move into More's menu. Layout,
 * ItemFrames() and the menu all ask Place(), so they agree on what has overflowed.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>
#include <set>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

// The controller's view, laid out by its owner. A screen leaving stays in
// it, under the one coming in, until its transition ends, but takes no
// touch meanwhile: a tap then is for the screen coming in, which is the
// one the user sees.
class NavigationView final : public View {
 public:
  explicit NavigationView(std::function<void(View&)> layout) : layout_(std::move(layout)) {}
  std::string DebugName() const override { return "NavigationView"; }
  void LayoutSubviews() override { layout_(*this); }
  // Searches from the last subview, the frontmost, to the first, taking the point into each one's
  // coordinates by the inverse of its transform. A screen on its way out is passed over, and a
  // point nobody claims falls to the container itself.
  View* HitTest(Point point) override {
    if (hidden() || !user_interaction_enabled() || alpha() < 0.01 || !PointInside(point)) return nullptr;
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
      View* subview = it->get();
      if (leaving_.count(subview)) continue;
      if (View* hit = subview->HitTest(subview->TransformToSuperview().Inverted().Apply(point))) return hit;
    }
    return this;
  }
  // A transition's screens: the one leaving, the one coming in (which may
  // be one that was leaving).
  void Leaves(View* view) { leaving_.insert(view); }
  void Arrives(View* view) { leaving_.erase(view); }

 private:
  std::function<void(View&)> layout_;
  // Used for identity only: the pointers are compared and never followed. Show() adds a view, and
  // the end of its transition or its return to the top takes it out.
  std::set<const View*> leaving_;
};

// Serves both to measure titles and to draw the buttons; with two different fonts the widths
// Place() works out would not match the text.
const Font& BarFont() {
  static const Font font(17);
  return font;
}

}  // namespace

// ---- BarView

namespace {

// Looks at the system item alone. A custom view takes precedence over it, so callers test for one
// as well.
bool IsSpace(const BarButtonItem& item) {
  return item.system_item() == BarButtonItem::SystemItem::kFlexibleSpace ||
         item.system_item() == BarButtonItem::SystemItem::kFixedSpace;
}

bool IsFlexible(const BarButtonItem& item) {
  return !item.custom_view() && item.system_item() == BarButtonItem::SystemItem::kFlexibleSpace;
}

// A button the bar makes, whose margins may shrink (not a space, not the
// item's own view, not one of a width given).
bool IsPlainButton(const BarButtonItem& item) { return !item.custom_view() && !IsSpace(item) && item.width <= 0; }

// What an item's button shows, without its margins.
double ContentWidth(const BarButtonItem& item) {
  // An image decides the width by itself; the title counts only without one.
  if (!item.image().empty()) return item.image().size().width;
  return BarFont().Width(item.title());
}

// The accessibility label comes first, so an item that shows only an image can still have a
// readable row in More's menu.
std::string NameOf(const BarButtonItem& item) {
  return item.accessibility_label().empty() ? item.title() : item.accessibility_label();
}

// More's menu: a row named after each item its bar has no room for.
// Choosing a row closes the menu, then acts as the item's button would
// (what it presents then finds the way clear). A menu stays a popover at
// any width: it is small, and a tap beside it closes it.
class BarMoreMenu final : public ViewController,
                          public CellListView::DataSource,
                          public CellListView::Delegate,
                          public PopoverPresentationController::Delegate {
 public:
  static constexpr double kRowHeight = 44;
  static Font RowFont() { return Font(17); }
  explicit BarMoreMenu(std::vector<std::shared_ptr<BarButtonItem>> items) : items_(std::move(items)) {
    double widest = 0;
    for (const auto& item : items_) widest = std::max(widest, RowFont().Width(NameOf(*item)));
    // A widest name of 90 gives 138, raised to 160; one of 400 is cut to 320. Three items make the
    // menu 132 high.
    set_preferred_content_size({std::clamp(widest + 48, 160.0, 320.0), kRowHeight * static_cast<double>(items_.size())});
  }
  void LoadView() override {
    table_ = std::make_shared<TableView>();
    table_->row_height = kRowHeight;
    table_->RegisterCell("item", [] { return std::make_shared<TableViewCell>(); });
    set_view(table_);
  }
  void ViewDidLoad() override {
    ViewController::ViewDidLoad();
    // The table gets pointers that share ownership with this controller but point at its
    // DataSource and Delegate bases. This needs shared_from_this(), which would throw in the
    // constructor, where no shared_ptr owns the object yet.
    const auto self = std::static_pointer_cast<BarMoreMenu>(shared_from_this());
    table_->set_data_source(std::shared_ptr<CellListView::DataSource>(self, static_cast<CellListView::DataSource*>(this)));
    table_->set_list_delegate(std::shared_ptr<CellListView::Delegate>(self, static_cast<CellListView::Delegate*>(this)));
    table_->ReloadData();
  }
  int NumberOfItems(CellListView&, int) override { return static_cast<int>(items_.size()); }
  std::shared_ptr<ListCell> CellForItem(CellListView& list, const IndexPath& path) override {
    auto cell = std::static_pointer_cast<TableViewCell>(list.DequeueReusableCell("item", path));
    const BarButtonItem& item = *items_.at(static_cast<std::size_t>(path.item));
    // A reused cell may still carry another row's look, so text, colour, label and hint are set
    // each time, for enabled and disabled items alike.
    cell->text_label().set_font(RowFont());
    cell->text_label().set_text(NameOf(item));
    cell->text_label().set_text_color(item.enabled() ? Color::Black() : Color::Gray(0.6));
    // A screen reader meets each row as an item of the menu, by the
    // item's own name.
    cell->set_is_accessibility_element(true);
    cell->set_accessibility_label(NameOf(item));
    cell->set_accessibility_hint(item.accessibility_hint());
    return cell;
  }
  void DidSelectItem(CellListView& list, const IndexPath& path) override {
    list.DeselectItem(path);
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= items_.size()) return;
    const std::shared_ptr<BarButtonItem>& item = items_[static_cast<std::size_t>(path.item)];
    // A disabled item's row does nothing, and the menu stays open.
    if (!item->enabled()) return;
    // The item is held weakly: if it has gone by the time the menu is dismissed, nothing is
    // triggered.
    Dismiss(true, [weak = std::weak_ptr<BarButtonItem>(item)] {
      if (const auto chosen = weak.lock()) chosen->Trigger();
    });
  }
  PresentationStyle AdaptivePresentationStyle(const TraitCollection&) override { return PresentationStyle::kPopover; }

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::shared_ptr<TableView> table_;
};

}  // namespace

// An item's own view is handed back as it is, a space becomes an empty view, and anything else a
// button. The button does not keep its item alive, and a tap after the item has gone does nothing.
std::shared_ptr<View> BarView::MakeItemView(const std::shared_ptr<BarButtonItem>& item) {
  std::shared_ptr<View> view = item->custom_view();
  if (!view && IsSpace(*item)) {
    // A gap between buttons: nothing to press, nothing for a screen
    // reader to meet.
    return std::make_shared<View>();
  }
  if (view) return view;
  auto button = std::make_shared<Button>();
  button->set_font(BarFont());
  item->ShowOn(*button);
  button->AddAction(ControlEvent::kTouchUpInside, [weak = std::weak_ptr<BarButtonItem>(item)](Control&) {
    if (auto strong = weak.lock()) strong->Trigger();
  });
  return button;
}

void BarView::SetItems(std::string title, std::vector<std::shared_ptr<BarButtonItem>> left,
                       std::vector<std::shared_ptr<BarButtonItem>> right) {
  // Items about to be dropped must not go on pointing at this bar's More button, so this runs
  // while left_ and right_ still hold the old set.
  for (const auto* side : {&left_, &right_})
    for (const auto& item : *side) item->overflow_view_.reset();
  title_ = std::move(title);
  // Made once and then reused; at index 0 it lies beneath the item views.
  if (!title_label_) {
    title_label_ = std::make_shared<Label>();
    title_label_->set_font(Font::Bold(17));
    title_label_->set_alignment(TextAlignment::kCenter);
    // A tap on the title is the bar's, as a tap between its buttons.
    title_label_->set_user_interaction_enabled(false);
    title_label_->set_text_color(style_ == Style::kBlack ? Color::White() : Color::Black());
    InsertSubview(title_label_, 0);
  }
  title_label_->set_text(title_);
  title_label_->set_hidden(title_.empty());
  left_ = std::move(left);
  right_ = std::move(right);
  // Old views go before new ones are added. A custom view present in both sets is taken out here
  // and added again below; in the other order it would end up removed.
  for (const auto& view : item_views_) view->RemoveFromSuperview();
  item_views_.clear();
  for (const auto* side : {&left_, &right_}) {
    for (const auto& item : *side) {
      std::shared_ptr<View> view = MakeItemView(item);
      item->view_ = view;
      item->overflow_view_.reset();
      AddSubview(view);
      item_views_.push_back(std::move(view));
    }
  }
  // The bar owns more_, so a strong capture would be a cycle that keeps the bar alive. It is set
  // here and not in a constructor because shared_from_this() needs an owner.
  more_->set_action([weak = std::weak_ptr<View>(shared_from_this())](BarButtonItem&) {
    if (const auto self = weak.lock()) static_cast<BarView&>(*self).ShowMoreMenu();
  });
  std::shared_ptr<View> more = MakeItemView(more_);
  more_->view_ = more;
  // More's view is made for every set of items but stays hidden until a layout finds some that do
  // not fit.
  more->set_hidden(true);
  AddSubview(more);
  item_views_.push_back(std::move(more));
  SetNeedsLayout();
  SetNeedsDisplay();
}

// Computes frames without touching any view, so it can be called at any time and gives the same
// answer for the same items and bounds. A title or right-hand items make it a navigation bar, in
// which nothing overflows; otherwise left_ alone is laid out as a toolbar.
BarView::Placement BarView::Place() const {
  Placement out;
  const auto width = [](const BarButtonItem& item) {
    if (item.custom_view()) return item.custom_view()->frame().width();
    if (item.width > 0) return item.width;
    return ContentWidth(item) + 2 * kSpacing;
  };
  if (!title_.empty() || !right_.empty()) {
    // A navigation bar: its items from each end, the title between.
    double x = bounds().MinX() + kSpacing;
    for (const auto& item : left_) {
      const double w = width(*item);
      out.frames.push_back({item, Rect(x, bounds().MinY(), w, bounds().height())});
      x += w;
    }
    x = bounds().MaxX() - kSpacing;
    // Placed from the right end inwards, so the first item is the outermost. If x starts at 290,
    // widths of 50 and 40 put the items at 240 and 200.
    for (const auto& item : right_) {
      const double w = width(*item);
      x -= w;
      out.frames.push_back({item, Rect(x, bounds().MinY(), w, bounds().height())});
    }
    return out;
  }
  // A toolbar. The buttons' margin and the flexible spaces' width that
  // seq fits in at the bar's width: the bar's own (the buttons packed from
  // its start, as its users know them), else the spaces shrunk to share
  // what room there is, else the margins shrunk to kLeastSpacing; false
  // when even that does not fit.
  const double room = bounds().width() - 2 * kSpacing;
  const auto fit = [&](const std::vector<std::shared_ptr<BarButtonItem>>& seq, double* margin, double* flexible) {
    double fixed = 0, content = 0;
    int buttons = 0, spaces = 0;
    for (const auto& item : seq) {
      if (IsFlexible(*item)) {
        ++spaces;
      } else if (IsPlainButton(*item)) {
        content += ContentWidth(*item);
        ++buttons;
      } else {
        fixed += width(*item);
      }
    }
    // Suppose kSpacing were 10 and kLeastSpacing 4, with two buttons of content 50 and one
    // flexible space. In full that needs 160; a room of 150 leaves the space 10, a room of 120
    // brings the margins down to 5, and under 116 it does not fit.
    const auto need = [&](double m, double f) { return fixed + content + 2 * m * buttons + f * spaces; };
    *margin = kSpacing;
    *flexible = 2 * kSpacing;
    if (need(kSpacing, 2 * kSpacing) <= room) return true;
    *flexible = 0;
    // Without flexible spaces this sum equals the one that has just failed, so the division below
    // never meets a zero count.
    if (need(kSpacing, 0) <= room) {
      *flexible = (room - need(kSpacing, 0)) / spaces;
      return true;
    }
    *margin = kLeastSpacing;
    if (need(kLeastSpacing, 0) <= room) {
      *margin = buttons > 0 ? (room - fixed - content) / (2 * buttons) : kSpacing;
      return true;
    }
    return false;
  };
  std::vector<std::shared_ptr<BarButtonItem>> seq = left_;
  double margin = kSpacing, flexible = 2 * kSpacing;
  if (!fit(seq, &margin, &flexible)) {
    // The last buttons go into More's menu, one by one, until what stays
    // fits beside More; the bar's own views (custom views) stay.
    std::vector<std::size_t> plain;
    // The buttons that may move, by index. One with a width of its own counts too; spaces and
    // custom views do not.
    for (std::size_t i = 0; i < left_.size(); ++i)
      if (!left_[i]->custom_view() && !IsSpace(*left_[i])) plain.push_back(i);
    // Each round cuts one button earlier. For A, space, B, custom view V, C the first round keeps
    // A, space, B, V, More and moves C; the second keeps A, space, V, More and moves B and C,
    // still in their order.
    for (std::size_t moved = 1; moved <= plain.size(); ++moved) {
      const std::size_t cut = plain[plain.size() - moved];
      seq.assign(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(cut));
      out.overflow.clear();
      for (std::size_t i = cut; i < left_.size(); ++i) {
        if (left_[i]->custom_view()) seq.push_back(left_[i]);
        else if (!IsSpace(*left_[i])) out.overflow.push_back(left_[i]);
      }
      seq.push_back(more_);
      // The cut has dropped a flexible space that ended the row. It goes back after More, so it
      // still counts among the spaces that share the spare room.
      if (IsFlexible(*left_.back()) && std::find(seq.begin(), seq.end(), left_.back()) == seq.end())
        seq.push_back(left_.back());
      // If even the last round does not fit, its sequence stands with the least margins and no
      // flexible width, and the row runs past the bar's end.
      if (fit(seq, &margin, &flexible)) break;
    }
  }
  double x = bounds().MinX() + kSpacing;
  Rect more;
  for (const auto& item : seq) {
    double w = 0;
    if (IsFlexible(*item)) w = flexible;
    else if (IsPlainButton(*item)) w = ContentWidth(*item) + 2 * margin;
    else w = width(*item);
    const Rect frame(x, bounds().MinY(), w, bounds().height());
    if (item == more_) more = frame;
    else out.frames.push_back({item, frame});
    x += w;
  }
  // Every item in the menu reports More's frame as its own. Spaces dropped by the cut get no frame
  // at all, which is how LayoutSubviews() knows to hide them.
  for (const auto& item : out.overflow) out.frames.push_back({item, more});
  if (!out.overflow.empty()) out.frames.push_back({more_, more});
  return out;
}

std::vector<std::pair<std::shared_ptr<BarButtonItem>, Rect>> BarView::ItemFrames() const { return Place().frames; }

Rect BarView::TitleFrame(const Placement& placement) const {
  double left = bounds().MinX() + kSpacing, right = bounds().MaxX() - kSpacing;
  for (const auto& [item, frame] : placement.frames) {
    if (std::find(left_.begin(), left_.end(), item) != left_.end()) left = std::max(left, frame.MaxX() + kSpacing);
    else right = std::min(right, frame.MinX() - kSpacing);
  }
  // Items that meet or overlap leave a title of zero width, never a negative one.
  right = std::max(left, right);
  // As wide on each side of the bar's middle as the buttons leave room
  // for, when the whole title fits there; else all the room between them.
  const double half = std::max(0.0, std::min(bounds().MidX() - left, right - bounds().MidX()));
  // In a bar from 0 to 300 with room from 80 to 280, half is min(70, 130) = 70. A title up to 140
  // wide is centred in 80 to 220; a wider one gets 80 to 280 and sits off the middle.
  if (title_label_ && title_label_->font().Width(title_) <= 2 * half)
    return Rect(bounds().MidX() - half, bounds().MinY(), 2 * half, bounds().height());
  return Rect(left, bounds().MinY(), right - left, bounds().height());
}

std::vector<std::shared_ptr<BarButtonItem>> BarView::OverflowItems() const { return Place().overflow; }

void BarView::LayoutSubviews() {
  const Placement placement = Place();
  if (title_label_) title_label_->set_frame(TitleFrame(placement));
  std::set<const BarButtonItem*> placed, in_menu;
  for (const auto& item : placement.overflow) in_menu.insert(item.get());
  for (const auto& [item, frame] : placement.frames) {
    placed.insert(item.get());
    const bool moved = in_menu.count(item.get()) > 0;
    // Refreshed at each layout: More's view while the item is in the menu, empty once the bar is
    // wide enough to show it again.
    item->overflow_view_ = moved ? more_->view_ : std::weak_ptr<View>();
    std::shared_ptr<View> view = item->view_.lock();
    if (!view) continue;
    if (item->custom_view()) {
      // Its own size, centred in its place.
      const Size size = view->frame().size;
      view->set_frame(Rect(frame.MinX(), frame.MidY() - size.height / 2, size.width, size.height));
    } else {
      view->set_frame(frame);
      // Set both ways, so a button returns when the bar widens. This also reveals More, which has
      // a frame during overflow but is never in in_menu itself.
      view->set_hidden(moved);
    }
  }
  // Spaces beyond what the bar shows take no room.
  for (const auto* side : {&left_, &right_})
    for (const auto& item : *side)
      if (!placed.count(item.get()) && !item->custom_view())
        if (const auto view = item->view_.lock()) view->set_hidden(true);
  // Without overflow More has no frame, so the loop above never reached it.
  if (const auto more = more_->view_.lock(); more && placement.overflow.empty()) more->set_hidden(true);
}

// Asks for the overflow afresh instead of keeping a list from the last layout. Returns false,
// showing nothing, when all items fit, More has no view or there is no controller to present from.
bool BarView::ShowMoreMenu() {
  std::vector<std::shared_ptr<BarButtonItem>> items = OverflowItems();
  const std::shared_ptr<View> more = more_->view_.lock();
  ViewController* presenter = FrontmostPresenter(window());
  if (items.empty() || !more || !presenter) return false;
  auto menu = std::make_shared<BarMoreMenu>(std::move(items));
  menu->modal_presentation_style = PresentationStyle::kPopover;
  PopoverPresentationController* popover = menu->popover_presentation_controller();
  popover->set_source_view(more);
  popover->permitted_arrow_directions = kArrowUp | kArrowDown;
  popover->set_delegate(std::shared_ptr<PopoverPresentationController::Delegate>(
      menu, static_cast<PopoverPresentationController::Delegate*>(menu.get())));
  presenter->Present(menu, true);
  return true;
}

void BarView::set_bar_style(Style style) {
  if (style == style_) return;
  SetObserved("barStyle", style_, style);
  set_background_color(style == Style::kBlack ? Color::Gray(0.11) : Color::Gray(0.97));
  // Before the first SetItems() there is no label; it takes its colour from style_ when it is
  // made.
  if (title_label_) title_label_->set_text_color(style == Style::kBlack ? Color::White() : Color::Black());
}

void BarView::Draw(DrawContext& context, const Rect& rect) {
  // The title is its label's to draw.
  context.FillRect(Rect(bounds().MinX(), bounds().MaxY() - 0.5, bounds().width(), 0.5), Color::Gray(0.7));
}

// ---- NavigationController

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // A null root is accepted and leaves the stack empty, a state the layout and UpdateBars() both
  // check for.
  if (root) {
    AddChild(root);
    stack_.push_back(std::move(root));
  }
}

void NavigationController::LoadView() {
  // Runs at each layout and reads the hidden flags and the top screen as they are then. Each
  // visible bar takes its strip from the top or bottom, and the screen gets what is left.
  auto container = std::make_shared<NavigationView>([this](View& v) {
    const Rect b = v.bounds();
    double top = b.MinY(), bottom = b.MaxY();
    bar_->set_hidden(bar_hidden_);
    toolbar_->set_hidden(toolbar_hidden_);
    if (!bar_hidden_) {
      bar_->set_frame(Rect(b.MinX(), top, b.width(), BarView::kHeight));
      top += BarView::kHeight;
    }
    if (!toolbar_hidden_) {
      toolbar_->set_frame(Rect(b.MinX(), bottom - BarView::kHeight, b.width(), BarView::kHeight));
      bottom -= BarView::kHeight;
    }
    // Only the top screen is laid out; one that is leaving keeps its last frame. The height stops
    // at zero when the bars are taller than the view.
    if (ViewController* top_controller = top_view_controller())
      top_controller->view()->set_frame(Rect(b.MinX(), top, b.width(), std::max(0.0, bottom - top)));
  });
  bar_ = std::make_shared<BarView>();
  bar_->set_background_color(Color::Gray(0.97));
  toolbar_ = std::make_shared<ToolBar>();
  toolbar_->set_background_color(Color::Gray(0.97));
  // The screen goes in before the bars, so they lie above it. Show() relies on this order when it
  // picks an index for a new screen.
  if (ViewController* top = top_view_controller()) container->AddSubview(top->shared_view());
  container->AddSubview(bar_);
  container->AddSubview(toolbar_);
  set_view(container);
  // Until bar_ exists UpdateBars() returns at once, so stack changes made before loading reach the
  // bars here.
  UpdateBars();
}

bool NavigationController::InWindow() const { return window() != nullptr; }

BarButtonItem* NavigationController::EscapeItem() {
  ViewController* top = top_view_controller();
  return top ? top->EscapeItem() : nullptr;
}

void NavigationController::UpdateBars() {
  if (!bar_ || stack_.empty()) return;
  ViewController* top = stack_.back().get();
  NavigationItem& item = top->navigation_item();
  auto left = item.left_items;
  // A back button is made only when the screen has no left items of its own, does not hide it and
  // has another below. Its text is the lower screen's back_button_title, else that screen's title,
  // else "Back".
  if (left.empty() && stack_.size() > 1 && !item.hides_back_button) {
    ViewController* below = stack_[stack_.size() - 2].get();
    std::string back = below->navigation_item().back_button_title;
    if (back.empty()) back = below->navigation_item().title.empty() ? "Back" : below->navigation_item().title;
    auto button = std::make_shared<BarButtonItem>(back);
    // Weak because the controller owns the bar, the bar holds the item, and the item holds this
    // action.
    std::weak_ptr<ViewController> weak = shared_from_this();
    button->set_action([weak](BarButtonItem&) {
      if (auto self = weak.lock()) static_cast<NavigationController&>(*self).PopFromBackButton(true);
    });
    left.insert(left.begin(), button);
  }
  bar_->SetItems(item.title, left, item.right_items);
  toolbar_->SetItems({}, top->toolbar_items, {});
}

void NavigationController::set_navigation_bar_hidden(bool hidden) {
  bar_hidden_ = hidden;
  // Before loading, the flag alone is enough, since the first layout reads it.
  if (is_view_loaded()) view()->SetNeedsLayout();
}

void NavigationController::set_toolbar_hidden(bool hidden) {
  toolbar_hidden_ = hidden;
  if (is_view_loaded()) view()->SetNeedsLayout();
}

// Call this after stack_ has changed: the layout, UpdateBars() and the transition's end all read
// the new top. Either controller may be null. Outside a window the views are swapped at once with
// no appearance calls; inside one, appearance begins here and ends in a task on the main loop.
void NavigationController::Show(ViewController* incoming, ViewController* outgoing, bool animated) {
  auto* container = is_view_loaded() ? dynamic_cast<NavigationView*>(view()) : nullptr;
  if (is_view_loaded()) {
    // Over the screen leaving, which stays until its transition ends: what
    // shows is the screen coming in, which takes the touches.
    std::size_t at = 0;
    // One past the outgoing view is above it yet below the bars: [A, bar, toolbar] gives 1, and B
    // goes in between A and the bar. With no outgoing view in place, index 0 is already under the
    // bars.
    if (outgoing && outgoing != incoming && outgoing->is_view_loaded() && outgoing->view()->superview() == view()) {
      const auto& below = view()->subviews();
      at = static_cast<std::size_t>(
               std::find_if(below.begin(), below.end(), [&](const auto& v) { return v.get() == outgoing->view(); }) -
               below.begin()) +
           1;
    }
    if (incoming) view()->InsertSubview(incoming->shared_view(), at);
    view()->SetNeedsLayout();
  }
  // After a push that is popped at once, the screen coming back is still marked as leaving and
  // would take no touches.
  if (container && incoming) container->Arrives(incoming->view());
  UpdateBars();
  if (!InWindow()) {
    if (outgoing && outgoing->is_view_loaded()) outgoing->view()->RemoveFromSuperview();
    return;
  }
  if (container && outgoing && outgoing->is_view_loaded() && outgoing != incoming) container->Leaves(outgoing->view());
  if (incoming) incoming->BeginAppearance(true, animated);
  if (outgoing) outgoing->BeginAppearance(false, animated);
  std::shared_ptr<ViewController> in = incoming ? incoming->shared_from_this() : nullptr;
  std::shared_ptr<ViewController> out = outgoing ? outgoing->shared_from_this() : nullptr;
  // Owning pointers, since a popped screen has already left stack_ when this runs. Push B over A
  // and pop at once: the first finish finds A on top again and leaves its view, the second removes
  // B's.
  auto finish = [in, out, animated](NavigationController& self) {
    // A screen that came back before its leaving ended (a pop asked while
    // the push over it was under way) stays.
    if (out && out->is_view_loaded() && self.top_view_controller() != out.get()) {
      out->view()->RemoveFromSuperview();
      if (auto* holder = self.is_view_loaded() ? dynamic_cast<NavigationView*>(self.view()) : nullptr)
        holder->Arrives(out->view());
    }
    if (out) out->EndAppearance(false, animated);
    if (in) in->EndAppearance(true, animated);
  };
  auto& loop = dispatch::MainLoop::Main();
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // Without animation the end is posted too, not called in place.
  if (animated) loop.PostAfterFor(kTransitionDuration, self, finish, "navigation transition");
  else loop.PostFor(self, finish, "navigation transition");
}

void NavigationController::Push(std::shared_ptr<ViewController> controller, bool animated) {
  // A controller already in the stack is ignored, since its single view cannot stand at two
  // levels.
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  // Read before push_back(), which changes the top; null when the stack was empty.
  ViewController* outgoing = top_view_controller();
  AddChild(controller);
  stack_.push_back(controller);
  Show(controller.get(), outgoing, animated);
}

std::shared_ptr<ViewController> NavigationController::Pop(bool animated) {
  // The root is never popped; null tells the caller that nothing changed.
  if (stack_.size() <= 1) return nullptr;
  std::shared_ptr<ViewController> popped = stack_.back();
  stack_.pop_back();
  Show(stack_.back().get(), popped.get(), animated);
  popped->RemoveFromParent();
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::PopToRoot(bool animated) {
  std::vector<std::shared_ptr<ViewController>> popped;
  if (stack_.size() <= 1) return popped;
  popped.assign(stack_.begin() + 1, stack_.end());
  stack_.resize(1);
  ViewController* outgoing = popped.back().get();
  // Only the old top takes part in the transition. From [R, A, B] the view of A is removed here
  // without appearance calls, and B leaves through Show().
  for (auto& c : popped)
    if (c.get() != outgoing && c->is_view_loaded()) c->view()->RemoveFromSuperview();
  Show(stack_.back().get(), outgoing, animated);
  for (auto& c : popped) c->RemoveFromParent();
  return popped;
}

void NavigationController::SetViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  // Owned here, because replacing stack_ may drop the last other reference before Show() uses it.
  std::shared_ptr<ViewController> outgoing = stack_.empty() ? nullptr : stack_.back();
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) != controllers.end()) continue;
    // The old top's view is left for Show(), so it can stay until its transition ends.
    if (c != outgoing && c->is_view_loaded()) c->view()->RemoveFromSuperview();
    c->RemoveFromParent();
  }
  stack_ = std::move(controllers);
  // Controllers kept from the old stack are still children and are not added twice.
  for (auto& c : stack_)
    if (c->parent() != this) AddChild(c);
  ViewController* incoming = top_view_controller();
  // The same screen stays on top, so there is no transition, but the one below may differ and with
  // it the back button's title.
  if (incoming == outgoing.get()) {
    UpdateBars();
    return;
  }
  Show(incoming, outgoing.get(), animated);
}


}  // namespace platform::ui
