// The review screen, hub of a scan: the pages of the scan document in a
// carousel where the current page fills the middle and its neighbours peek
// in at the sides, a capsule label of the page position that fades in and
// out above it, a tool bar (add, reorder, crop, rotate, clean, delete) and
// cancel and save in the navigation bar. Decisions that leave the screen go
// to the scan workflow through its delegate; the carousel follows the
// document's notices (pages added, reordered, updated, the document
// deleted), taken only from this screen's own document.
//
// A page can be zoomed in an overlay that starts over its cell's image and
// shows the page at print resolution once the document has it; pages are
// turned by the button or with two fingers, each turn queued behind the
// ones before and animated in turn, and deleted after a confirmation.
//
// Everything runs on the main thread; image deliveries and notices hold the
// screen weakly, and a delivery for a cell since reused for another page is
// dropped.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"
#include "pods/scan/ui/scan_image_preview_collection_cell.h"
#include "pods/scan/ui/scan_preview_flow_layout.h"

namespace pods {

class ZFKSImagePreviewViewControllerImpl : public platform::ui::ViewController,
                                           public ZFKSImagePreviewViewController,
                                           public ZFKSPreviewFlowLayoutDelegate,
                                           public platform::ui::CellListView::DataSource,
                                           public platform::ui::CellListView::Delegate,
                                           public platform::ui::GestureRecognizer::Delegate {
 public:
  // ---- Constants
  static constexpr double PEEK_MARGIN_SIZE = 40;
  static constexpr double BAR_BUTTON_WIDTH = 22;
  static constexpr const char* STR_PREVIEW_CELL_IDENTIFIER = "Editing Cell";
  static constexpr double DOUBLE_TAP_ZOOM_SCALE = 2;
  static constexpr double DOUBLE_TAP_ZOOM_DURATION = 0.25;
  static constexpr double PAGE_INDEX_DURATION = 0.4;
  static constexpr double DELETE_DURATION = 0.3;
  static constexpr double PAGE_INDEX_ALPHA = 0.8;
  // Opacities this close count as equal.
  static constexpr double kOpacityEpsilon = 1.1920928955078125e-7;

  static std::shared_ptr<ZFKSImagePreviewViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate);

  // ---- ZFKSImagePreviewViewController
  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }
  void setDocument(std::shared_ptr<ZFKScanDocument> document) override;
  void showPageIndex(std::size_t index) override;
  void reloadPage(std::size_t index) override;
  void shutdown() override { shutting_down_ = true; }
  std::shared_ptr<platform::ui::View> cleanButton() override;

  const std::shared_ptr<ZFKScanDocument>& document() const { return document_; }
  const ZFKScanConfiguration& configuration() const { return configuration_; }
  std::size_t pageIndex() const { return page_index_; }
  bool pageLabelOn() const { return page_label_on_; }
  bool shuttingDown() const { return shutting_down_; }
  long rotationsInQueue() const { return rotations_in_queue_; }
  void setRotationsInQueue(long count);
  bool rotationQueueEnabled() const { return rotation_queue_enabled_; }
  bool isValidPageIndex(long index) const;
  bool isPhone() const;

  // ---- Outlets
  ZFKSPreviewFlowLayout* collectionView() { view(); return collection_view_.get(); }
  platform::ui::ToolBar* toolbar() { view(); return toolbar_.get(); }
  platform::ui::Label* noFileLabel() { view(); return no_file_label_.get(); }
  platform::ui::Label* addPhotoLabel() { view(); return add_photo_label_.get(); }
  platform::ui::Label* pageLabel() { view(); return page_label_.get(); }
  platform::ui::View* pageLabelContainer() { view(); return page_label_container_.get(); }
  platform::ui::ScrollView* imageOverlayScrollView() { view(); return image_overlay_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& addMoreButton() const { return add_more_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& reorderButton() const { return reorder_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cropButton() const { return crop_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& rotateButton() const { return rotate_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cleanBarButton() const { return clean_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& trashButton() const { return trash_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& saveButton() const { return save_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancel_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& leftSpace() const { return left_space_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& rightSpace() const { return right_space_; }
  // The carousel's cell of the page, if it shows one.
  ZFKSImagePreviewCollectionCell* cellForPage(std::size_t index) const;

  // ---- View controller
  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews();
  void viewDidLayoutSubviews();

  // ---- Carousel
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&,
                                                      const platform::ui::IndexPath& path) override;
  platform::ui::EdgeInsets insetForSection() const { return {0, PEEK_MARGIN_SIZE, 0, PEEK_MARGIN_SIZE}; }
  void previewFlowLayoutWillScrollToPage(std::size_t page) override;
  void DidScroll(platform::ui::ScrollView&) override;
  void WillEndDragging(platform::ui::ScrollView&, platform::ui::Point velocity, platform::ui::Point* target) override;
  double cellPageWidth() const;
  void precacheCellIndex(long index);
  void syncPageIndex();
  void updateScrollPosition();
  void syncPeekPositions();

  // ---- Page label and bar states
  static std::string positionText(long index, long total);
  std::string positionText() const;
  void updatePositionText(long index, long total);
  void updatePositionText();
  void resetPositionText();
  void hidePositionText();
  void restorePositionText();
  void handleCollectionViewTap();
  void setUpPageLabelContainer();
  void setButtonStatus();
  void setUpToolBarSpaces();
  void setBarButtonAccessibilityLabel();

  // ---- Zoom overlay
  ZFKSImagePreviewCollectionCell* zoomingCell() const { return zooming_cell_.lock().get(); }
  platform::ui::ImageView* scrollImageView() const { return scroll_image_view_.get(); }
  platform::ui::Size startingZoomingCellSize() const { return starting_zooming_cell_size_; }
  void startZoomWithIndexPath(const platform::ui::IndexPath& path);
  // The image turned clockwise by quarter turns.
  static platform::ui::Image rotateImage(const platform::ui::Image& image, unsigned quarter_turns);
  void adjustImageOverlayScrollViewContentSizeAndInsets();
  void setEdgeInset();
  void adjustImageOverlayScrollViewFadeForZoomScale();
  double calculateSizeChange();
  void handleDoubleTapToZoom();
  void handleDoubleTapToEndZoom();
  void handlePinch(platform::ui::PinchGestureRecognizer& pinch);
  void endZoomWithAnimation();
  void removeZoomView();
  platform::ui::View* ViewForZooming(platform::ui::ScrollView& scroll) override;
  void WillBeginZooming(platform::ui::ScrollView& scroll, platform::ui::View* view) override;
  void DidZoom(platform::ui::ScrollView& scroll) override;
  void DidEndZooming(platform::ui::ScrollView& scroll, platform::ui::View* view, double scale) override;

  // ---- Page operations
  // One quarter turn of the current page.
  void doRotate();
  // A turn of the page (the current one unless given), queued behind the
  // turns before it; angle: added to the cell's turn by the button, the
  // cell's new turn by the gesture.
  void rotateQuarterTurns(int quarter_turns, double angle, bool by_gesture,
                          std::optional<std::size_t> page = std::nullopt);
  void handlePinchRotate(platform::ui::RotationGestureRecognizer& rotation);
  // The quarter turns and snap angle a two-finger turn of `rotation`
  // radians ends on.
  static std::pair<int, double> SnapRotation(double rotation);
  double originalRotatedAngle() const { return original_rotated_angle_; }
  bool ShouldRecognizeSimultaneously(platform::ui::GestureRecognizer& recognizer,
                                     platform::ui::GestureRecognizer& other) override;
  // Asks first; refused while turns are pending.
  void doDeleteCurrentPhoto();
  void performDeletion();

  // ---- Actions handed to the workflow
  void doSave();
  void doCancel();
  void doCrop();
  void doClean();
  void doReorder();
  // The add sheet: the camera or the photo library.
  void doAdd();
  void handleAddPhotoTap() { doAdd(); }

 private:
  class RootView;
  struct RotationRequest {
    std::size_t page = 0;
    int quarter_turns = 0;
    double angle = 0;
    bool by_gesture = false;
  };
  ZFKSImagePreviewViewControllerImpl() = default;
  void RunNextRotation();
  void PerformRotation(const RotationRequest& request);
  void RotationDone();
  std::shared_ptr<ZFKSImagePreviewViewControllerImpl> Self();
  void ObserveDocument();
  std::shared_ptr<ZFKSImagePreviewViewControllerDelegate> Delegate() const { return delegate_.lock(); }

  std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  ZFKScanConfiguration configuration_;
  std::size_t page_index_ = 0;
  bool page_label_on_ = false;
  bool shutting_down_ = false;
  long rotations_in_queue_ = 0;
  bool rotation_queue_enabled_ = false;
  platform::ui::Size previous_collection_view_size_;

  std::shared_ptr<ZFKSPreviewFlowLayout> collection_view_;
  std::shared_ptr<platform::ui::ToolBar> toolbar_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolbar_bar_items_;
  std::shared_ptr<platform::ui::Label> no_file_label_, add_photo_label_, page_label_;
  std::shared_ptr<platform::ui::View> page_label_container_;
  std::shared_ptr<platform::ui::ScrollView> image_overlay_;
  std::shared_ptr<platform::ui::ImageView> scroll_image_view_;
  std::shared_ptr<platform::ui::BarButtonItem> add_more_button_, reorder_button_, crop_button_, rotate_button_,
      clean_button_, trash_button_, save_button_, cancel_button_, left_space_, right_space_;
  std::vector<std::shared_ptr<platform::ui::GestureRecognizer>> recognizers_;
  std::vector<platform::dispatch::Observation> observations_;
  // Zoom.
  std::weak_ptr<ZFKSImagePreviewCollectionCell> zooming_cell_;
  platform::ui::Size starting_zooming_cell_size_;
  // Turns: waiting, and whether one is being carried out (each runs once
  // the one before has finished its animation).
  std::deque<RotationRequest> rotation_queue_;
  bool rotation_running_ = false;
  // The cell under a two-finger turn, from its first event to its end.
  std::optional<std::weak_ptr<ZFKSImagePreviewCollectionCell>> rotating_cell_;
  double original_rotated_angle_ = 0;
  bool disable_finger_rotation_ = false;
};

}  // namespace pods
