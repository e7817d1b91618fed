// A drill-down table level: the rows are the children of one opaque
// cookie, and a cookie delegate answers everything the table shows (the
// children list, labels, which rows lead one level down, what choosing a
// row does). The children list is the delegate's and read on every
// reload, so rows it gains appear at the next refresh; the table gives it
// back when it goes. A cookie without children shows one blank row.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace folivo {

using PKNUITableViewOpaqueCookie = const void*;

class PKNCookieTableViewDelegate {
 public:
  virtual ~PKNCookieTableViewDelegate() = default;
  virtual std::vector<PKNUITableViewOpaqueCookie>* childrenOfCookie(PKNUITableViewOpaqueCookie cookie) = 0;
  // What choosing the cookie's row does; empty: nothing.
  virtual std::function<void(PKNUITableViewOpaqueCookie)> actionForCookie(PKNUITableViewOpaqueCookie cookie) = 0;
  virtual std::optional<std::string> labelForCookie(PKNUITableViewOpaqueCookie) { return std::nullopt; }
  // A short text shown at the row's end, beside its label (an outline
  // entry's page); none: nothing.
  virtual std::optional<std::string> detailForCookie(PKNUITableViewOpaqueCookie) { return std::nullopt; }
  virtual bool cookieHasChildren(PKNUITableViewOpaqueCookie) { return false; }
  virtual bool isCheckedForCookie(PKNUITableViewOpaqueCookie) { return false; }
  virtual void releaseChildrenForCookie(PKNUITableViewOpaqueCookie) {}
};

class PKNUITableViewDelegate {
 public:
  virtual ~PKNUITableViewDelegate() = default;
  virtual void dismiss() = 0;
};

// A row: the label, the detail at its end and, for an entry with
// children, the next-level button after them. The button alone leads a
// level down; the rest of the row chooses it.
class PKNUITableViewCell final : public platform::ui::TableViewCell {
 public:
  PKNUITableViewCell();
  std::string DebugName() const override { return "PKNUITableViewCell"; }
  platform::ui::Button& nextLevelButton() { return *next_level_button_; }
  platform::ui::Label& optionLabel() { return text_label(); }
  platform::ui::Label& detailLabel() { return *detail_label_; }
  void PrepareForReuse() override;
  void LayoutSubviews() override;
  // What the next-level button does, with the button's tag (the row).
  std::function<void(int row)> onNextLevel;

 private:
  std::shared_ptr<platform::ui::Button> next_level_button_;
  std::shared_ptr<platform::ui::Label> detail_label_;
};

// Posted with the cookie of the table that came on top as its sender.
inline std::string notificationDidDisplayTableViewWithCookie() {
  return "PKNBookmarkMenu.notificationDidDisplayTableViewWithCookie";
}

class PKNUITableViewController final : public PKNBaseUITableViewController,
                                       public platform::ui::CellListView::DataSource,
                                       public platform::ui::CellListView::Delegate {
 public:
  static std::string notificationPKNUITableViewRefresh() {
    return "PKNUITableViewController.notificationPKNUITableViewRefresh";
  }
  static double defaultTableViewCellWidth() { return 320; }
  static double maxHeightPercentageOfScreenHeight() { return 0.666; }
  static double fontSize() { return 18; }
  static constexpr const char* kCustomCellIdentifier = "PKNUITableViewCell";
  static double estimatedRowHeight() { return 38; }

  static std::shared_ptr<PKNUITableViewController> initWithCookie(
      PKNUITableViewOpaqueCookie cookie, std::weak_ptr<PKNCookieTableViewDelegate> delegate,
      std::weak_ptr<PKNUITableViewDelegate> table_delegate,
      std::weak_ptr<platform::ui::NavigationController> navigation);
  ~PKNUITableViewController() override;

  PKNUITableViewOpaqueCookie cookie() const { return cookie_; }
  bool emptyTable() const { return empty_table_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& closeButton() const { return close_button_; }
  void setNavigationController(std::weak_ptr<platform::ui::NavigationController> navigation) {
    navigation_ = std::move(navigation);
  }
  // Width: the key window's up to 320 points; height: 0.666 of the key
  // window's. The preferred content size, returned.
  platform::ui::Size resizeTableViewInPopoverAndAdjustBouncing();
  void dismiss();
  // Pushes the row's level (rows with children only).
  void accessoryButtonTapped(int row);

  void LoadView() override;
  void ViewDidLoad() override;
  // Every time the table comes on top (pushed, or the one above popped):
  // the outline menu's notificationDidDisplayTableViewWithCookie.
  void ViewDidAppear(bool animated) override;
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  PKNUITableViewController() = default;
  void reload(const void* cookie);
  std::size_t rowCount() const { return cookie_vector_ ? cookie_vector_->size() : 0; }

  bool empty_table_ = true;
  std::weak_ptr<platform::ui::NavigationController> navigation_;
  PKNUITableViewOpaqueCookie cookie_ = nullptr;
  std::weak_ptr<PKNCookieTableViewDelegate> delegate_;
  std::weak_ptr<PKNUITableViewDelegate> table_delegate_;
  std::vector<PKNUITableViewOpaqueCookie>* cookie_vector_ = nullptr;
  std::shared_ptr<platform::ui::BarButtonItem> close_button_;
  platform::dispatch::Observation refresh_;
};

}  // namespace folivo
