// The reorder grid of a scan: every page a thumbnail tile, lifted by a
// short press and dragged to another place. The moves happen inside a
// document transaction: Done keeps them and saves the scan (a reorder is
// reported only when a page moved), Cancel restores the order the grid
// opened with. The session is told either way and closes the grid.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_screens.h"

namespace pods {

class ZFKSOrganizeViewControllerImpl : public platform::ui::ViewController,
                                       public ZFKSOrganizeViewController,
                                       public platform::ui::CellListView::DataSource,
                                       public platform::ui::CellListView::Delegate {
 public:
  static constexpr double minimumSpacing = 20;
  static constexpr platform::ui::Size defaultTileSize = {155, 235};
  // How long a press lifts a tile.
  static constexpr double kMinimumPressDuration = 0.1;

  static std::shared_ptr<ZFKSOrganizeViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate);

  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }

  // Two columns and three gaps across the shorter side: the default tile
  // shrunk in proportion when it does not fit.
  static platform::ui::Size FittedTileSize(platform::ui::Size bounds);

  platform::ui::CollectionView* collectionView() { view(); return collection_.get(); }
  platform::ui::BarView* navBar() { view(); return nav_bar_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& doneButton() { view(); return done_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() { view(); return cancel_button_; }
  platform::ui::Size tileSize() const { return tile_size_; }
  bool pagesWereMoved() const { return pages_were_moved_; }

  void doDone();
  void doCancel();

  void LoadView() override;
  void ViewDidLoad() override;
  void viewWillLayoutSubviews();

  // ---- The grid
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  bool CanMoveItem(platform::ui::CellListView&, const platform::ui::IndexPath&) override { return true; }
  void MoveItem(platform::ui::CellListView&, const platform::ui::IndexPath& from,
                const platform::ui::IndexPath& to) override;

 private:
  class RootView;
  ZFKSOrganizeViewControllerImpl() = default;
  void OnPress(platform::ui::GestureRecognizer& press);
  void dragBegan(std::size_t index);
  void dragEnded(std::size_t index);

  std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::unique_ptr<ZFKSOrganizeSession> session_;
  std::shared_ptr<platform::ui::CollectionView> collection_;
  std::shared_ptr<platform::ui::BarView> nav_bar_;
  std::shared_ptr<platform::ui::BarButtonItem> done_button_, cancel_button_;
  platform::ui::Size tile_size_ = defaultTileSize;
  std::size_t start_drag_index_ = 0;
  bool dragging_ = false;
  bool pages_were_moved_ = false;
};

}  // namespace pods
