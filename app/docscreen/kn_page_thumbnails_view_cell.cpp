/*
 * Shows one page in the grid: its thumbnail, the page number below it and a selection frame over
 * it. setTileKey builds the views for a page, LayoutSubviews fits them into the cell, and
 * PrepareForReuse takes them down. A turn is first shown by the view's transform, with its angle
 * in rotation_. Once the document has a thumbnail of the turned shape, takeLandedRotation changes
 * to its key and sets the angle back to 0. That is tried when the animation ends and whenever the
 * thumbnail view asks about a redraw.
 */
#include "app/docscreen/kn_page_thumbnails_view_cell.h"

#include <cmath>
#include <numbers>

#include "app/docscreen/kn_page_thumbnails_constants.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_utils.h"

namespace app {

using platform::ui::AffineTransform;
using platform::ui::Rect;
using Constants = KNPageThumbnailsConstants;

namespace {

// A square counts as not landscape.
bool isLandscape(double width, double height) { return width > height; }

}  // namespace

KNPageThumbnailsViewCell::KNPageThumbnailsViewCell(const Rect& frame) : ListCell(frame) {
  set_is_accessibility_element(true);
}

folivo::KNDocViewManager* KNPageThumbnailsViewCell::docViewManager() const {
  const auto controller = docController();
  return controller ? controller->docViewManager() : nullptr;
}

void KNPageThumbnailsViewCell::setTileKey(const folivo::KNTileKey& key) {
  // shared_from_this needs an owner, which a cell under construction lacks, so observing starts
  // with the first key. Later keys keep the same observation.
  if (!pageNumbersObservation_.active()) {
    pageNumbersObservation_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNPageThumbnailsViewCell>(
        std::static_pointer_cast<KNPageThumbnailsViewCell>(shared_from_this()),
        Constants::notificationInvalidateThumbnailPageNumbers(), nullptr, nullptr,
        [](KNPageThumbnailsViewCell& cell, const platform::dispatch::Notification&) {
          // A cell put aside for reuse goes on observing, and this leaves it out.
          if (cell.cellInUse()) cell.updatePageNumber();
        });
  }
  pageID_ = key.mPageID;
  // PrepareForReuse leaves these two in place, so they are replaced here; otherwise each reuse
  // would stack another pair.
  for (platform::ui::View* old : {backgroundView_.get(), selectedBackgroundView_.get()})
    if (old) old->RemoveFromSuperview();
  backgroundView_ = std::make_shared<platform::ui::View>(bounds());
  selectedBackgroundView_ = std::make_shared<platform::ui::View>(bounds());
  selectedBackgroundView_->set_hidden(!selected());
  backgroundView_->set_user_interaction_enabled(false);
  selectedBackgroundView_->set_user_interaction_enabled(false);
  AddSubview(backgroundView_);
  // Added second, so the translucent selection fill lies over the thumbnail.
  AddSubview(selectedBackgroundView_);

  const double scale = nq::getScreenScale();
  // Key sizes are in pixels and frames in points: 310 x 470 at a screen scale of 2 gives 155 x
  // 235.
  const Rect frame{0, 0, key.mTileSize.width / scale, key.mTileSize.height / scale};
  thumbnailView_ = folivo::PKNBaseRenderView::Make<KNOrganizePageThumbnailView>(frame, docController_, key);
  thumbnailView_->setThumbnailDelegate(
      std::static_pointer_cast<KNPageThumbnailsViewCell>(shared_from_this()));
  thumbnailView_->set_border_width(Constants::borderWidth());
  thumbnailView_->set_border_color(Constants::borderColor());
  backgroundView_->AddSubview(thumbnailView_);

  selectionFrameView_ = std::make_shared<platform::ui::View>(thumbnailView_->bounds());
  selectionFrameView_->set_border_color(Constants::selectionColor());
  selectionFrameView_->set_border_width(Constants::selectionBorderWidth());
  selectionFrameView_->set_background_color(Constants::selectionFillColor());
  selectionFrameView_->set_hidden(hiddenOrnaments_);
  selectedBackgroundView_->AddSubview(selectionFrameView_);

  pageNumberView_ = std::make_shared<platform::ui::Label>();
  pageNumberView_->set_text_color(Constants::pageNumberColor());
  pageNumberView_->set_font(platform::ui::Font::System(Constants::pageNumberFontSize()));
  pageNumberView_->set_alignment(platform::ui::TextAlignment::kCenter);
  backgroundView_->AddSubview(pageNumberView_);
  updatePageNumber();
}

void KNPageThumbnailsViewCell::updatePageNumber() {
  folivo::KNDocViewManager* manager = docViewManager();
  if (!pageNumberView_ || !manager) return;
  const std::int32_t index = manager->getPageIndex(pageID_);
  const std::string number = std::to_string(index + 1);
  pageNumberView_->set_text(number);
  set_accessibility_label(replacingTokens(KNString::IDS_PAGE_ACCESSIBILITY_TEMPLATE(),
                                          {{"$PAGENUM$", number}, {"$PAGECOUNT$", std::to_string(manager->getPageCount())}}));
  // The label's width changes with the number, from 9 to 10 for instance, so it has to be centred
  // again.
  SetNeedsLayout();
}

bool KNPageThumbnailsViewCell::cellInUse() const {
  // pageID_ outlives PrepareForReuse, so the missing number label is what marks a cell as put
  // aside.
  if (!superview() || !pageNumberView_ || pageID_.empty()) return false;
  folivo::KNDocViewManager* manager = docViewManager();
  return manager && manager->getPageIndex(pageID_) != -2;
}

void KNPageThumbnailsViewCell::LayoutSubviews() {
  const Rect cell = bounds();
  if (backgroundView_) backgroundView_->set_frame(cell);
  if (selectedBackgroundView_) selectedBackgroundView_->set_frame(cell);
  if (!pageNumberView_ || !thumbnailView_) return;
  const platform::ui::Size label = pageNumberView_->SizeThatFits({cell.width(), cell.height()});
  pageNumberView_->set_frame({(cell.width() - label.width) / 2, cell.height() - label.height, label.width, label.height});

  // An odd number of quarter turns swaps the thumbnail's sides.
  const long quarters = std::lround(rotation_ / (std::numbers::pi / 2));
  // The bounds are free of the transform, unlike the frame, so repeated layouts start from the
  // same size.
  const Rect own = thumbnailView_->bounds();
  // At a quarter turn 100 x 140 counts as 140 x 100. Turning the other way gives -1, whose
  // remainder is -1 and not 0, so it swaps too.
  const double width = quarters % 2 != 0 ? own.height() : own.width();
  const double height = quarters % 2 != 0 ? own.width() : own.height();
  const double available = cell.height() - label.height - Constants::pageNumberTopMargin();
  double scale = 1;
  // With a 155 x 235 cell, a label 15 high and a margin of 7, 213 is left: a 100 x 142 thumbnail
  // gets min(1.5, 1.55) = 1.5.
  if (width > 0 && height > 0) scale = std::min(available / height, cell.width() / width);
  // The transient angle turns the view but has no part in the scale.
  thumbnailView_->set_transform(
      AffineTransform::Rotation(rotation_ + transientAdditionalRotation_).Then(AffineTransform::Scale(scale, scale)));
  // Read after the transform is set, as the frame is then the turned box; its bottom edge is
  // placed at available.
  const double transformed_height = thumbnailView_->frame().height();
  thumbnailView_->set_center({cell.width() / 2, available - transformed_height / 2});
  if (selectionFrameView_) selectionFrameView_->set_frame(thumbnailView_->frame());
}

void KNPageThumbnailsViewCell::PrepareForReuse() {
  for (platform::ui::View* view : std::initializer_list<platform::ui::View*>{thumbnailView_.get(), selectionFrameView_.get(), pageNumberView_.get()})
    if (view) view->RemoveFromSuperview();
  if (rotationRecognizer_) {
    rotationRecognizer_->set_delegate(nullptr);
    RemoveGestureRecognizer(rotationRecognizer_.get());
  }
  thumbnailView_.reset();
  selectionFrameView_.reset();
  pageNumberView_.reset();
  rotationRecognizer_.reset();
  rotation_ = 0;
  transientAdditionalRotation_ = 0;
  // The frame view is already gone, so this just resets the flag that the next setTileKey reads.
  setHiddenOrnaments(false);
}

void KNPageThumbnailsViewCell::set_selected(bool selected) {
  ListCell::set_selected(selected);
  if (selectedBackgroundView_) selectedBackgroundView_->set_hidden(!selected);
}

void KNPageThumbnailsViewCell::setHiddenOrnaments(bool hidden) {
  hiddenOrnaments_ = hidden;
  if (selectionFrameView_) selectionFrameView_->set_hidden(hidden);
}

void KNPageThumbnailsViewCell::setRotationRecognizer(std::shared_ptr<platform::ui::GestureRecognizer> recognizer) {
  if (rotationRecognizer_) RemoveGestureRecognizer(rotationRecognizer_.get());
  rotationRecognizer_ = std::move(recognizer);
  if (rotationRecognizer_) AddGestureRecognizer(rotationRecognizer_);
}

void KNPageThumbnailsViewCell::takeLandedRotation() {
  if (rotation_ == 0 || rotationInProgress_ || !thumbnailView_) return;
  const auto controller = docController();
  folivo::KNThumbnailManager* thumbnails = controller ? controller->thumbnailManager() : nullptr;
  if (!thumbnails) return;
  const folivo::KNTileKey key = thumbnails->getThumbnailTileKey(pageID_);
  const Rect shown = thumbnailView_->frame();
  // A differing orientation means the document has not turned yet. With 100 x 140 shown turned, a
  // 100 x 140 key waits and a 140 x 100 key is taken.
  if (isLandscape(key.mTileSize.width, key.mTileSize.height) != isLandscape(shown.width(), shown.height())) return;
  const double scale = nq::getScreenScale();
  thumbnailView_->setTileKey(key);
  thumbnailView_->set_bounds({0, 0, key.mTileSize.width / scale, key.mTileSize.height / scale});
  // Key, bounds and angle change together and are laid out at once, so the new thumbnail is not
  // shown turned a second time.
  rotation_ = 0;
  SetNeedsLayout();
  LayoutIfNeeded();
}

void KNPageThumbnailsViewCell::rotationAnimationEnded() {
  // Cleared first, since takeLandedRotation does nothing while a turn is in progress.
  rotationInProgress_ = false;
  takeLandedRotation();
}

bool KNPageThumbnailsViewCell::thumbnailReadyToDraw() {
  const bool was_in_progress = rotationInProgress_;
  takeLandedRotation();
  return !was_in_progress;
}

void KNPageThumbnailsViewCell::thumbnailKeyMayHaveChanged() {
  // If the key is taken here, the view's own overlap check that follows lets the same redraw
  // through.
  takeLandedRotation();
}

}  // namespace app
