// One cell of the page grid: a page's thumbnail with a thin border, its
// page number under it, and a blue frame while the cell is selected. The
// cell also shows a turn before the document has made it: its rotation
// turns the thumbnail by a transform until a redraw finds the page's
// thumbnail of the new shape, which it then takes.
#pragma once

#include <memory>
#include <string>

#include "app/docscreen/kn_organize_page_thumbnail_view.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"

namespace app {

class KNPageThumbnailsViewCell final : public platform::ui::ListCell, public KNOrganizePageThumbnailViewDelegate {
 public:
  explicit KNPageThumbnailsViewCell(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "KNPageThumbnailsViewCell"; }

  // Builds the cell's views for the key's page (docController first).
  void setTileKey(const folivo::KNTileKey& key);
  // The page's number in the document now, and a new layout.
  void updatePageNumber();
  void LayoutSubviews() override;
  void PrepareForReuse() override;
  void set_selected(bool selected) override;
  bool CanBecomeFirstResponder() const override { return true; }

  // ---- The thumbnail view's questions
  bool thumbnailReadyToDraw() override;
  void thumbnailKeyMayHaveChanged() override;

  // In a view, with a label, showing a page the document still has.
  bool cellInUse() const;

  // While set the selection frame is hidden.
  bool hiddenOrnaments() const { return hiddenOrnaments_; }
  void setHiddenOrnaments(bool hidden);
  // While set the thumbnail is not redrawn.
  bool rotationInProgress() const { return rotationInProgress_; }
  void setRotationInProgress(bool on) { rotationInProgress_ = on; }
  // A turn's animation is over: the thumbnail of the page as the document
  // has it now is taken when its shape matches what the cell shows (an
  // undone turn's comes at once, while the animation still runs, when it is
  // not taken), so the cell draws the page as the file has it.
  void rotationAnimationEnded();
  std::shared_ptr<folivo::PKNDocControllerProtocol> docController() const { return docController_.lock(); }
  void setDocController(std::weak_ptr<folivo::PKNDocControllerProtocol> controller) {
    docController_ = std::move(controller);
  }
  // Radians, clockwise: the turn not yet in the thumbnail, and the live
  // twist of a gesture on top of it.
  double rotation() const { return rotation_; }
  void setRotation(double radians) { rotation_ = radians; }
  double transientAdditionalRotation() const { return transientAdditionalRotation_; }
  void setTransientAdditionalRotation(double radians) { transientAdditionalRotation_ = radians; }
  const std::shared_ptr<platform::ui::GestureRecognizer>& rotationRecognizer() const { return rotationRecognizer_; }
  void setRotationRecognizer(std::shared_ptr<platform::ui::GestureRecognizer> recognizer);
  const nqdoc::PageID& pageID() const { return pageID_; }
  KNOrganizePageThumbnailView* thumbnailView() const { return thumbnailView_.get(); }
  platform::ui::View* selectionFrameView() const { return selectionFrameView_.get(); }
  platform::ui::Label* pageNumberView() const { return pageNumberView_.get(); }

 private:
  folivo::KNDocViewManager* docViewManager() const;
  // The thumbnail's new key taken when its shape now matches what the
  // cell shows turned: the document rotation has landed.
  void takeLandedRotation();

  bool hiddenOrnaments_ = false;
  bool rotationInProgress_ = false;
  std::weak_ptr<folivo::PKNDocControllerProtocol> docController_;
  std::shared_ptr<KNOrganizePageThumbnailView> thumbnailView_;
  std::shared_ptr<platform::ui::View> selectionFrameView_;
  double rotation_ = 0;
  double transientAdditionalRotation_ = 0;
  std::shared_ptr<platform::ui::GestureRecognizer> rotationRecognizer_;
  std::shared_ptr<platform::ui::Label> pageNumberView_;
  nqdoc::PageID pageID_;  // empty until a key comes
  // Hold the thumbnail and label, and the selection frame (shown only
  // while selected).
  std::shared_ptr<platform::ui::View> backgroundView_;
  std::shared_ptr<platform::ui::View> selectedBackgroundView_;
  platform::dispatch::Observation pageNumbersObservation_;
};

}  // namespace app
