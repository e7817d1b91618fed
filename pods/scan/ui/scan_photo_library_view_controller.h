// Pages from the photo library, one of two ways by the configuration's
// autoFindDocImages: the recent-documents grid, which searches the photos
// of the last seven days, newest first, for photographed documents (camera
// EXIF and the cleaning library's boundary detector; verdicts remembered
// in the caches folder) and adds the ones chosen as pages on Done; or the
// photo picker with single selection, adding the one photo chosen. Either
// way the delegate hears the first new page's index, or an error (the
// user's cancel among them), and closes what was shown. The caller holds
// this object while what it shows is up.
//
// Threads: the search and the import run off the main thread; the grid,
// its photo list and the document change only on the main thread. No
// search starts while Done adds pages, and Done stops one that runs; Done
// works on its own copy of the chosen photos.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/photos/photo_library.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"
#include "pods/scan/ui/scan_photo_picker_view_controller.h"

namespace pods {

class ZFKSPhotoLibraryViewControllerImpl : public platform::ui::ViewController,
                                           public ZFKSPhotoLibraryViewController,
                                           public ZFKSPhotoPickerViewController::Delegate,
                                           public platform::ui::CellListView::DataSource,
                                           public platform::ui::CellListView::Delegate {
 public:
  static constexpr const char* reuseIdentifier = "ZFKScanPhotoLibraryViewCell";
  static constexpr platform::ui::Size defaultTileSize = {120, 120};
  static constexpr double minimumSpacing = 5;
  static constexpr std::int64_t cutoffIntervalSeconds = 604800;

  // clock: seconds since 1970 (the system's time unless given).
  static std::shared_ptr<ZFKSPhotoLibraryViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate,
      platform::photos::PhotoLibrary library = platform::photos::PhotoLibrary::UserLibrary(),
      std::function<std::int64_t()> clock = nullptr, std::string cache_path = "");

  // The grid, or the single-selection picker.
  std::shared_ptr<platform::ui::ViewController> viewController() override;
  const std::shared_ptr<ZFKSPhotoPickerViewController>& picker() const { return picker_; }

  // Three columns and four gaps across the shorter side.
  static platform::ui::Size FittedTileSize(platform::ui::Size bounds);

  // (Re)starts the search from an empty grid; nothing while one runs or
  // pages are being added.
  void fetchRecentAssets();
  bool isFetching() const { return fetching_; }
  bool isSaving() const { return saving_; }
  // The photos the grid shows, in its order.
  std::vector<platform::photos::Asset> shownAssets() const;
  std::size_t numPagesAtActivation() const { return num_pages_at_activation_; }
  platform::ui::Size tileSize() const { return tile_size_; }
  platform::ui::CollectionView* collectionView() { view(); return grid_.get(); }
  platform::ui::BarView* navBar() { view(); return nav_bar_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& doneButton() { view(); return done_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() { view(); return cancel_button_; }

  void doDone();
  void doCancel();

  void LoadView() override;
  void ViewDidLoad() override;
  void viewWillLayoutSubviews();

  // ---- The grid
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;

  // ---- The single-selection picker
  void photoPickerDidCancel(ZFKSPhotoPickerViewController& picker) override;
  void photoPickerDidFinishPicking(ZFKSPhotoPickerViewController& picker,
                                   const std::vector<platform::photos::Asset>& assets) override;

 private:
  class RootView;
  struct Search;
  explicit ZFKSPhotoLibraryViewControllerImpl(platform::photos::PhotoLibrary library)
      : library_(std::move(library)) {}
  void AddToGrid(const platform::photos::Asset& asset);
  void AddPages(std::vector<platform::photos::Asset> assets,
                std::function<void(std::size_t added, const ScanError& error)> done);
  void Report(const std::optional<ScanError>& outcome);

  platform::photos::PhotoLibrary library_;
  std::function<std::int64_t()> clock_;
  std::string cache_path_;
  std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  ZFKScanConfiguration configuration_;
  std::size_t num_pages_at_activation_ = 0;
  std::shared_ptr<ZFKSPhotoPickerViewController> picker_;
  // The grid's photos (main thread only).
  std::vector<platform::photos::Asset> grid_assets_;
  std::map<std::string, platform::ui::Image> thumbnails_;
  // The running search's stop mark, shared with it.
  std::shared_ptr<std::atomic<bool>> stop_search_;
  bool fetching_ = false;
  bool saving_ = false;
  bool dismissed_ = false;
  platform::ui::Size tile_size_ = defaultTileSize;
  std::shared_ptr<platform::ui::CollectionView> grid_;
  std::shared_ptr<platform::ui::BarView> nav_bar_;
  std::shared_ptr<platform::ui::BarButtonItem> done_button_, cancel_button_;
  platform::dispatch::Observation foreground_;
};

}  // namespace pods
