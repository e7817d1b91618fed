// The drill-down table level and its row.
#include "viewer/ui/pkn_ui_table_view_controller.h"

#include <algorithm>

#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace ui = platform::ui;

// Shows the children of one opaque cookie as rows and opens a further table for a child that has
// children of its own. A table asks the cookie delegate for the list once, reads its rows through
// that pointer for as long as it lives, and hands the list back on destruction. Choosing a row
// dismisses the menu and then runs the row's action, while the next-level button pushes a new
// table on the same navigation controller. A refresh notification with the table's cookie as
// sender makes it reload.
PKNUITableViewCell::PKNUITableViewCell() {
  next_level_button_ = std::make_shared<ui::Button>();
  next_level_button_->set_hidden(true);
  // The action is added once for the cell's life and looks up onNextLevel at the tap, so a reused
  // cell gets a new callback without gaining a second action.
  next_level_button_->AddAction(ui::ControlEvent::kTouchUpInside, [this](ui::Control& button) {
    if (onNextLevel) onNextLevel(button.tag());
  });
  AddSubview(next_level_button_);
  detail_label_ = std::make_shared<ui::Label>();
  detail_label_->set_alignment(ui::TextAlignment::kRight);
  detail_label_->set_text_color(ui::Color::Gray(0.45));
  AddSubview(detail_label_);
}

// Image and title are both cleared because CellForItem sets only one of them. Dropping onNextLevel
// keeps a recycled cell from opening the level of its former row.
void PKNUITableViewCell::PrepareForReuse() {
  TableViewCell::PrepareForReuse();
  next_level_button_->SetImage({});
  next_level_button_->SetTitle("");
  detail_label_->set_text("");
  onNextLevel = nullptr;
}

void PKNUITableViewCell::LayoutSubviews() {
  // The base layout must come first: the code below takes the label's position and height from it
  // and changes only the width.
  TableViewCell::LayoutSubviews();
  constexpr double kButtonWidth = 44;
  constexpr double kGap = 8;
  const ui::Rect b = bounds();
  next_level_button_->set_frame({b.width() - kButtonWidth, 0, kButtonWidth, b.height()});
  ui::Rect label = text_label().frame();
  // The label ends where the detail begins, the detail where the button does.
  double end = next_level_button_->hidden() ? label.MaxX() : b.width() - kButtonWidth;
  // In a row 320 wide with the button shown, end is 320 - 44 = 276. A detail 30 wide then starts
  // at 246, and the label must end at 246 - 8 = 238. An empty detail takes no width and no gap.
  const double detail = detail_label_->text().empty() ? 0 : detail_label_->SizeThatFits({b.width(), b.height()}).width;
  detail_label_->set_hidden(detail <= 0);
  detail_label_->set_frame({end - detail, 0, detail, b.height()});
  if (detail > 0) end -= detail + kGap;
  // A long detail can push end to the left of the label's start; the width is then 0, not
  // negative.
  label.size.width = std::max(0.0, end - label.x());
  text_label().set_frame(label);
}

// A factory, because the close button and the refresh observer need a shared_ptr to the table. The
// cookie delegate must be alive at the call; the other two pointers are only stored here.
std::shared_ptr<PKNUITableViewController> PKNUITableViewController::initWithCookie(
    PKNUITableViewOpaqueCookie cookie, std::weak_ptr<PKNCookieTableViewDelegate> delegate,
    std::weak_ptr<PKNUITableViewDelegate> table_delegate, std::weak_ptr<ui::NavigationController> navigation) {
  std::shared_ptr<PKNUITableViewController> table(new PKNUITableViewController);
  table->cookie_ = cookie;
  table->delegate_ = std::move(delegate);
  table->table_delegate_ = std::move(table_delegate);
  table->navigation_ = std::move(navigation);
  auto cookies = table->delegate_.lock();
  KN_ASSERT(cookies != nullptr);
  // The vector stays the delegate's, and rowCount reads its size each time, so rows added later
  // are seen without asking again. The vector must stay in place until releaseChildrenForCookie.
  table->cookie_vector_ = cookies->childrenOfCookie(cookie);
  table->resizeTableViewInPopoverAndAdjustBouncing();
  std::string title = cookies->labelForCookie(cookie).value_or("");
  // An untitled level still has a title bar that reads as one.
  if (title.empty()) title = " ";
  table->set_title(title);
  table->close_button_ = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kDone);
  table->close_button_->set_title(viewerString("IDS_CLOSE_STR"));
  table->close_button_->SetTarget<PKNUITableViewController>(
      table, [](PKNUITableViewController& t, ui::BarButtonItem&) { t.dismiss(); });
  table->navigation_item().right_items = {table->close_button_};
  // A shared_ptr in the callback would keep the table alive for as long as the observer is
  // registered, and the observer is held by the table itself.
  std::weak_ptr<PKNUITableViewController> weak = table;
  table->refresh_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      notificationPKNUITableViewRefresh(), nullptr, nullptr, [weak](const platform::dispatch::Notification& note) {
        if (auto strong = weak.lock()) strong->reload(note.sender);
      });
  return table;
}

// Runs whether this level was popped or the whole stack went. If the delegate has gone first,
// there is nobody to give the list back to.
PKNUITableViewController::~PKNUITableViewController() {
  if (auto cookies = delegate_.lock()) cookies->releaseChildrenForCookie(cookie_);
}

ui::Size PKNUITableViewController::resizeTableViewInPopoverAndAdjustBouncing() {
  ui::Size window = ui::Screen::Main().bounds().size;
  // The key window is preferred because it can be smaller than the screen; the screen's size
  // serves only when there is no key window.
  if (ui::Window* key = ui::Application::Shared().key_window()) window = key->bounds().size;
  const ui::Size size{std::min(window.width, defaultTableViewCellWidth()),
                      window.height * maxHeightPercentageOfScreenHeight()};
  // The factory calls this before the view exists, so bouncing is set only once it is loaded. In a
  // window 600 high the limit is 399.6: 10 rows need 380 and do not bounce, 11 need 418 and do. An
  // empty table counts as one row, the blank one.
  if (is_view_loaded())
    tableView().bounces = size.height < static_cast<double>(std::max<std::size_t>(rowCount(), 1)) * estimatedRowHeight();
  set_preferred_content_size(size);
  return size;
}

void PKNUITableViewController::dismiss() {
  if (auto table_delegate = table_delegate_.lock()) table_delegate->dismiss();
}

void PKNUITableViewController::LoadView() {
  PKNBaseUITableViewController::LoadView();
  ui::TableView& table = tableView();
  table.RegisterCell(kCustomCellIdentifier, [] { return std::make_shared<PKNUITableViewCell>(); });
  const auto self = std::static_pointer_cast<PKNUITableViewController>(shared_from_this());
  // The aliasing constructor gives a pointer to the base part that shares the controller's own
  // reference count. A plain shared_ptr made from this would start a second count and delete the
  // controller twice.
  table.set_data_source(std::shared_ptr<DataSource>(self, static_cast<DataSource*>(this)));
  table.set_list_delegate(std::shared_ptr<Delegate>(self, static_cast<Delegate*>(this)));
}

void PKNUITableViewController::ViewDidLoad() {
  PKNBaseUITableViewController::ViewDidLoad();
  tableView().row_height = estimatedRowHeight();
  // The size was already set in the factory; this call, with the view loaded, sets the bouncing
  // too.
  resizeTableViewInPopoverAndAdjustBouncing();
}

void PKNUITableViewController::ViewDidAppear(bool animated) {
  PKNBaseUITableViewController::ViewDidAppear(animated);
  platform::dispatch::NotificationCenter::Default().Post(notificationDidDisplayTableViewWithCookie(), cookie_);
}

void PKNUITableViewController::reload(const void* cookie) {
  if (!is_view_loaded()) return;
  // Comes before the cookie test on purpose: a refresh for any cookie gives input back to each
  // loaded table, while only the table named by the sender reloads its rows.
  tableView().set_user_interaction_enabled(true);
  if (cookie != cookie_) return;
  tableView().ReloadData();
  resizeTableViewInPopoverAndAdjustBouncing();
}

int PKNUITableViewController::NumberOfItems(ui::CellListView&, int) {
  // Remembered for the cell and tap methods, which must tell the blank row from a real row 0. If
  // the list gains rows, they still treat the table as empty until the rows are counted again.
  empty_table_ = rowCount() == 0;
  return empty_table_ ? 1 : static_cast<int>(rowCount());
}

std::shared_ptr<ui::ListCell> PKNUITableViewController::CellForItem(ui::CellListView& list,
                                                                    const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<PKNUITableViewCell>(list.DequeueReusableCell(kCustomCellIdentifier, path));
  KN_ASSERT(cell != nullptr);
  // PrepareForReuse does not itself hide the button or reset these accessibility values, so a
  // blank row could otherwise show what an earlier entry left.
  cell->nextLevelButton().set_hidden(true);
  cell->set_accessibility_label("");
  cell->set_is_accessibility_element(false);
  const auto cookies = delegate_.lock();
  const std::size_t row = static_cast<std::size_t>(path.item);
  // The row is checked against the list as it is now, since the delegate may have shortened it
  // after the rows were counted. Such a row stays blank.
  if (empty_table_ || !cookies || row >= rowCount()) return cell;
  const PKNUITableViewOpaqueCookie child = (*cookie_vector_)[row];
  const std::string label = cookies->labelForCookie(child).value_or("");
  // An entry is a row the keyboard and a screen reader press; its chevron
  // is named for it (a screen reader lists the chevrons apart).
  cell->set_is_accessibility_element(true);
  if (cookies->cookieHasChildren(child)) {
    ui::Button& button = cell->nextLevelButton();
    // The tag carries the row number through onNextLevel to accessoryButtonTapped.
    button.set_tag(path.item);
    button.set_accessibility_label(
        formatWithArgument(viewerString("IDS_BOOKMARK_NEXTLEVEL_OF_ACCESSIBILITY_LABEL"), label));
    const ui::Image arrow = pods::imageNamed("mp_g_iosbookmarkarrowright_n", platform::files::ResourcesFolder());
    if (arrow.empty())
      button.SetTitle("\u203A");
    else
      button.SetImage(arrow);
    // Held weakly, as the table view keeps its cells and a strong pointer here could close a cycle
    // back to the controller.
    std::weak_ptr<PKNUITableViewController> weak =
        std::static_pointer_cast<PKNUITableViewController>(shared_from_this());
    cell->onNextLevel = [weak](int tapped) {
      if (auto strong = weak.lock()) strong->accessoryButtonTapped(tapped);
    };
    button.set_hidden(false);
  }
  cell->optionLabel().set_text(label);
  cell->optionLabel().set_font(ui::Font(fontSize()));
  cell->detailLabel().set_text(cookies->detailForCookie(child).value_or(""));
  cell->detailLabel().set_font(ui::Font(fontSize()));
  cell->set_accessibility_label(label);
  // The widths in LayoutSubviews depend on the detail's text and font and on whether the button is
  // hidden, all of which may just have changed.
  cell->SetNeedsLayout();
  return cell;
}

void PKNUITableViewController::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  list.DeselectItem(path);
  const std::size_t row = static_cast<std::size_t>(path.item);
  if (empty_table_ || row >= rowCount()) return;
  // Dismissing may drop the last other reference to this controller, and delegate_ is still read
  // afterwards.
  const auto keep = shared_from_this();
  // A refresh switches it on again.
  tableView().set_user_interaction_enabled(false);
  // Read before dismiss, after which the list may have been given back to the delegate.
  const PKNUITableViewOpaqueCookie child = (*cookie_vector_)[row];
  dismiss();
  if (auto cookies = delegate_.lock())
    if (auto action = cookies->actionForCookie(child)) action(child);
}

void PKNUITableViewController::accessoryButtonTapped(int row) {
  // The row comes from a button's tag, set when the cell was filled, so it is checked again
  // against the present list.
  if (empty_table_ || row < 0 || static_cast<std::size_t>(row) >= rowCount()) return;
  const auto cookies = delegate_.lock();
  const PKNUITableViewOpaqueCookie child = (*cookie_vector_)[static_cast<std::size_t>(row)];
  if (!cookies || !cookies->cookieHasChildren(child)) return;
  auto navigation = navigation_.lock();
  if (!navigation) return;
  // The new level gets the same delegates and navigation controller, so a choice at any depth
  // dismisses the whole menu.
  navigation->Push(initWithCookie(child, delegate_, table_delegate_, navigation_), true);
}

}  // namespace folivo
