// The clean-option list of one scanned page, shown as a popover on the
// review screen's clean button: original, auto colour, black and white,
// whiteboard, each with its icon, the page's current choice checked.
// Choosing a row stores its level and grey flag in the page, saves the
// scan, tracks the choice and then tells the delegate (the scan session,
// which closes the list and reloads the page); choosing the checked row
// again does all of that again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"

namespace pods {

// One row of the list.
struct ZFKSCleaningOption {
  platform::ui::Image icon;
  std::string label;
  long cleanLevel = 0;
  bool grayscale = false;
  std::string analyticLabel;

  // The icon from the scan bundle by name (empty when absent).
  static ZFKSCleaningOption initWithIconName(const std::string& icon_name, std::string label, long clean_level,
                                             bool gray_scaled, std::string analytic_label);
};

class ZFKSImageCleaningViewControllerImpl : public platform::ui::ViewController,
                                            public ZFKSImageCleaningViewController,
                                            public platform::ui::CellListView::DataSource,
                                            public platform::ui::CellListView::Delegate {
 public:
  static constexpr const char* kCellIdentifier = "cell";
  static constexpr double kMinimumWidth = 220;

  static std::shared_ptr<ZFKSImageCleaningViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, std::size_t page_index,
      std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate);

  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }

  const std::vector<ZFKSCleaningOption>& options() { view(); return options_; }
  // The row with the check mark, once a cell showed it or a row was chosen.
  std::optional<int> checkedIndex() const { return checked_index_; }
  std::size_t pageIndex() const { return page_index_; }
  platform::ui::TableView* tableView() { view(); return table_.get(); }

  void LoadView() override;
  void ViewDidLoad() override;
  // The popover's size: the widest text plus room for the icon and the
  // check mark, at least 220 wide, as tall as the rows (at most the
  // presenter's height); the inherited one when not being presented.
  platform::ui::Size preferredContentSize();

  // ---- The table
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  ZFKSImageCleaningViewControllerImpl() = default;
  // The first option matching the page's stored level and flag.
  std::optional<int> StoredOption() const;

  std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::size_t page_index_ = 0;
  std::vector<ZFKSCleaningOption> options_;
  std::optional<int> checked_index_;
  std::shared_ptr<platform::ui::TableView> table_;
};

}  // namespace pods
