// The photo picker over the photo library: its albums in a bar (all photos
// first), the photos of the chosen one in a grid, newest first. With
// multiple selection a tap toggles a photo, the chosen ones numbered in
// the order picked, and Done hands them over in that order; with single
// selection a tap hands over that one photo. The delegate may refuse a
// photo (a limit), and hears of Cancel. Thumbnails are decoded off the
// main thread at the tile's size.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/photos/photo_library.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace pods {

// Decodes a library photo off the main thread, its longer side at most
// side pixels, and hands it to shown on the main thread (not when it gives
// no image).
void ZFKSRequestThumbnail(const platform::photos::PhotoLibrary& library, const std::string& identifier,
                          std::uint32_t side, std::function<void(platform::ui::Image)> shown);

class ZFKSPhotoPickerViewController : public platform::ui::ViewController,
                                      public platform::ui::CellListView::DataSource,
                                      public platform::ui::CellListView::Delegate {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void photoPickerDidCancel(ZFKSPhotoPickerViewController& picker) = 0;
    virtual void photoPickerDidFinishPicking(ZFKSPhotoPickerViewController& picker,
                                             const std::vector<platform::photos::Asset>& assets) = 0;
    // Asked before a photo is added to the selection.
    virtual bool photoPickerShouldSelectAsset(ZFKSPhotoPickerViewController&, const platform::photos::Asset&) {
      return true;
    }
  };
  static constexpr double kTileSide = 100;
  static constexpr double kSpacing = 4;
  static constexpr const char* kCellIdentifier = "ZFKSPhotoPickerCell";

  static std::shared_ptr<ZFKSPhotoPickerViewController> Make(platform::photos::PhotoLibrary library, bool multiple,
                                                             std::weak_ptr<Delegate> delegate);

  bool multiple() const { return multiple_; }
  // Numbers on the chosen photos (on unless turned off).
  bool showsSelectionOrder = true;
  const std::vector<platform::photos::Asset>& selectedAssets() const { return selected_; }
  const std::vector<platform::photos::Album>& albums() { view(); return albums_; }
  // The album shown: -1 for all photos, else an index of albums().
  void showAlbum(int index);
  const std::vector<platform::photos::Asset>& shownAssets() { view(); return shown_; }
  // The photo count whose thumbnails are still being made.
  std::size_t pendingThumbnails() const { return pending_; }

  platform::ui::CollectionView* collectionView() { view(); return grid_.get(); }
  platform::ui::BarView* navBar() { view(); return nav_bar_.get(); }
  platform::ui::SegmentedControl* albumBar() { view(); return album_bar_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& doneButton() { view(); return done_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() { view(); return cancel_button_; }

  void doDone();
  void doCancel();

  void LoadView() override;
  void ViewDidLoad() override;
  void viewWillLayoutSubviews();

  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  class RootView;
  explicit ZFKSPhotoPickerViewController(platform::photos::PhotoLibrary library) : library_(std::move(library)) {}
  void Toggle(std::size_t item);
  void RefreshVisibleCells();
  void RequestThumbnail(const std::string& identifier);

  platform::photos::PhotoLibrary library_;
  bool multiple_ = true;
  std::weak_ptr<Delegate> delegate_;
  std::vector<platform::photos::Album> albums_;
  std::vector<platform::photos::Asset> shown_;
  std::vector<platform::photos::Asset> selected_;
  std::map<std::string, platform::ui::Image> thumbnails_;
  std::size_t pending_ = 0;
  std::shared_ptr<platform::ui::CollectionView> grid_;
  std::shared_ptr<platform::ui::BarView> nav_bar_;
  std::shared_ptr<platform::ui::SegmentedControl> album_bar_;
  std::shared_ptr<platform::ui::BarButtonItem> done_button_, cancel_button_;
  bool finished_ = false;
};

}  // namespace pods
