// The one placed comment selected on the pages of a document's view (a
// signature, a drawing): framed on screen by the movable frame the
// paragraph editor uses, named for a screen reader, moved by a drag of the
// frame or the arrow keys and taken away by Delete, each a step the undo
// takes back, deselected by Escape. The selection follows the comment
// through the undo and a redo, and ends when the comment is gone. Main
// loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docapi/nq/comment.h"
#include "docapi/nq/geometry.h"
#include "engine/document/page_id.h"
#include "platform/ui/view.h"
#include "viewer/comments/pv_generic_selection_view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class KNDocViewManager;
class PVCommentManager;
class PVCommentSelection;

// The frame's holder over the comment's page (as the page shows, whatever
// the zoom and scroll): it takes no touches, so that the page's gestures
// under it reach the comment handlers (a click or a drag on the frame is
// one on the comment), and the keys while it has the typing.
class PVCommentSelectionView final : public platform::ui::View, public PKNPlatformView {
 public:
  PVCommentSelectionView(PVCommentSelection& selection, const std::string& name);
  std::string DebugName() const override { return "PVCommentSelectionView"; }
  PVGenericSelectionView& frameView() { return *frame_; }

  nq::IntegralRect getKNRect(KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return false; }
  void LayoutSubviews() override;
  bool PointInside(platform::ui::Point point) const override;
  void DidMoveToWindow() override;
  bool CanBecomeFirstResponder() const override { return true; }
  // Escape deselects, Delete (or BackSpace) takes the comment away, the
  // arrows nudge it.
  bool KeyPressed(const std::string& key) override;
  // The selection is going: nothing more reaches it.
  void forgetSelection() { selection_ = nullptr; }

 private:
  PVCommentSelection* selection_;
  std::shared_ptr<PVGenericSelectionView> frame_;
};

class PVCommentSelection {
 public:
  // What a screen reader says of a selected signature, and of a drawing.
  static constexpr const char* kSignatureName = "Signature";
  static constexpr const char* kDrawingName = "Drawing";

  explicit PVCommentSelection(PVCommentManager& manager) : manager_(manager) {}
  ~PVCommentSelection();
  PVCommentSelection(const PVCommentSelection&) = delete;
  PVCommentSelection& operator=(const PVCommentSelection&) = delete;

  // Selects the comment of the page (in place of any other), its frame
  // shown and given the typing; name is what a screen reader says of it.
  // False when the comment is not on the page.
  bool select(const nqdoc::CommentID& id, const nqdoc::PageID& page, const std::string& name);
  // The placed comment the point (page space) lies on, selected with its
  // name ("Signature" for a picture signature, "Drawing" for ink); false
  // when none is there.
  bool selectAt(const nqdoc::PageID& page, const nq::RealPoint& at);
  // Whether a placed comment that can be selected is under the point.
  bool selectableAt(const nqdoc::PageID& page, const nq::RealPoint& at) const;
  void clear();
  bool hasSelection() const { return view_ != nullptr; }
  // The comment's identity now.
  nqdoc::CommentID id() const;
  const nqdoc::PageID& page() const { return page_; }
  const std::string& name() const { return name_; }
  // The comment's rectangle (page space) as the frame shows it: moved by
  // a drag under way.
  nq::DocRect shownRect() const;
  // Whether the point (page space) is on the selected comment.
  bool holds(const nqdoc::PageID& page, const nq::RealPoint& at) const;
  PVCommentSelectionView* view() const { return view_.get(); }
  KNDocViewManager* viewManager() const;

  // A drag from the point (page space of the selection's page): the frame
  // follows it, kept inside the page, and its end moves the comment as one
  // step of the undo. False when the point is not on the selection.
  bool beginDrag(const nq::RealPoint& at);
  void dragTo(const nq::RealPoint& at);
  // False when nothing moved.
  bool endDrag(const nq::RealPoint& at);
  void cancelDrag();
  // A move by across, down points of the page across and down the screen,
  // whatever the page's turn, kept inside the page: one step of the undo.
  bool nudge(double across, double down);
  // Takes the comment away, one step of the undo; the selection ends.
  bool remove();
  // The comment read again after the undo, a redo or anything that may
  // have moved it: the frame goes where it now is, or the selection ends
  // when it is gone.
  void refresh();

 private:
  // The move by dx, dy (page space) that keeps the rectangle on the page.
  std::pair<double, double> keptOnPage(double dx, double dy) const;
  bool moveBy(double dx, double dy);
  void redraw(const nq::DocRect& was, const nq::DocRect& is);
  void layout();

  PVCommentManager& manager_;
  std::vector<nqdoc::CommentID> ids_;
  nqdoc::PageID page_;
  std::string name_;
  nq::DocRect rect_;
  std::optional<nq::RealPoint> drag_from_;
  double drag_dx_ = 0, drag_dy_ = 0;
  std::shared_ptr<PVCommentSelectionView> view_;
};

}  // namespace folivo
