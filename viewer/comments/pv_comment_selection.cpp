/*
 * Keeps one placed comment selected and turns clicks, drags and keys on it into moves or a removal
 * made through the comment manager. The selection owns a page-sized view holding the frame, and
 * the view points back at it with a raw pointer that is cut before the view is let go. Drags
 * change only an offset added to the stored rectangle; the comment itself moves once, at the end.
 * After a move the rectangle is read back from the manager by identity, as the same lookup follows
 * an undo or redo.
 */
#include "viewer/comments/pv_comment_selection.h"

#include <algorithm>
#include <cmath>

#include "viewer/comments/pv_comment_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

namespace ui = platform::ui;

namespace {

constexpr double kFrameGap = PVGenericSelectionViewConstants::selectionFrameOffset;
// The identities a selected comment had, newest last: the undo may bring
// back one of an earlier version.
constexpr std::size_t kIdentitiesKept = 64;

}  // namespace

PVCommentSelectionView::PVCommentSelectionView(PVCommentSelection& selection,
                                               const std::string& name)
    : selection_(&selection) {
  set_background_color(ui::Color::Clear());
  // The one-point rectangle is a placeholder: the real one is set by LayoutSubviews, once the
  // selection has a page and a rectangle to convert.
  frame_ = std::make_shared<PVGenericSelectionView>(
      ui::Rect{0, 0, 1, 1}, nullptr, ui::Point{kFrameGap, kFrameGap}, std::nullopt, true);
  // A move only: the comment keeps its size.
  frame_->setResizeGrabbersVisibility(false);
  frame_->set_accessibility_label(name);
  AddSubview(frame_);
}

// The view covers the whole page, not just the comment, so the frame inside it can be placed in
// page view coordinates. Asking for the bounds also marks the layout stale, since the frame must
// follow a changed zoom.
nq::IntegralRect PVCommentSelectionView::getKNRect(KNDocViewManager& manager) {
  SetNeedsLayout();
  const KNDocViewNavigationState* navigation = manager.getNavigationState();
  return navigation && selection_ ? navigation->getPageBounds(selection_->page())
                                  : nq::IntegralRect{};
}

void PVCommentSelectionView::LayoutSubviews() {
  if (!selection_) return;
  KNDocViewManager* views = selection_->viewManager();
  const KNDocViewNavigationState* navigation = views ? views->getNavigationState() : nullptr;
  if (!navigation) return;
  const nq::DocRect r = selection_->shownRect();
  const double scale = nq::getScreenScale();
  const nq::RealRect v = navigation->convertPageRectToPageView(
      {r.xMin, r.yMin, r.xMax, r.yMax}, selection_->page(), navigation->getZoom());
  // The conversion may swap which edge is the smaller, so each pair is sorted before a width or
  // height is taken. The division turns pixels into points: at a screen scale of 2, edges at 300
  // and 500 become 150 and 250, a width of 100.
  const double x0 = std::min(v.xMin, v.xMax) / scale, y0 = std::min(v.yMin, v.yMax) / scale;
  const double x1 = std::max(v.xMin, v.xMax) / scale, y1 = std::max(v.yMin, v.yMax) / scale;
  frame_->updateContentViewFrame({x0, y0, x1 - x0, y1 - y0}, {kFrameGap, kFrameGap}, false);
  SetNeedsDisplay();
}

bool PVCommentSelectionView::PointInside(ui::Point) const {
  // The page's own gestures under it take the clicks and drags on the
  // frame as on the comment, and those beside it as before.
  return false;
}

void PVCommentSelectionView::DidMoveToWindow() {
  // The keys come here from the moment the frame shows.
  if (window()) BecomeFirstResponder();
}

bool PVCommentSelectionView::KeyPressed(const std::string& key) {
  if (!selection_) return false;
  // Held as a reference because clearing or removing nulls selection_ and may drop the last owner
  // of this view; no member is touched after such a call. A recognised key counts as handled even
  // when the move or removal is refused.
  PVCommentSelection& selection = *selection_;
  if (key == "Escape") return selection.clear(), true;
  if (key == "Delete" || key == "KP_Delete" || key == "BackSpace") return selection.remove(), true;
  static constexpr struct {
    const char* key;
    double across, down;
  } kArrows[] = {{"Left", -1, 0}, {"Right", 1, 0}, {"Up", 0, -1}, {"Down", 0, 1}};
  for (const auto& arrow : kArrows)
    if (key == arrow.key) return selection.nudge(arrow.across, arrow.down), true;
  return false;
}

PVCommentSelection::~PVCommentSelection() {
  // The view manager may be on its way out: the frame leaves the page
  // without a word to its handlers.
  if (!view_) return;
  view_->forgetSelection();
  view_->RemoveFromSuperview();
}

KNDocViewManager* PVCommentSelection::viewManager() const { return manager_.getViewManager(); }

// The lookup comes before clear(), so a comment that is not there leaves the present selection as
// it was. The name is more than a label: remove() and moveBy() compare it with kSignatureName to
// tell the manager whether this is a signature.
bool PVCommentSelection::select(const nqdoc::CommentID& id, const nqdoc::PageID& page,
                                const std::string& name) {
  const std::optional<PVCommentManager::PlacedComment> placed = manager_.placedComment(id, page);
  if (!placed) return false;
  clear();
  ids_ = {placed->id};
  page_ = page;
  name_ = name;
  rect_ = placed->rect;
  KNDocViewManager* views = viewManager();
  view_ = std::make_shared<PVCommentSelectionView>(*this, name);
  if (views && views->getNavigationState()) {
    view_->set_frame(utils::pixelRectToPointRect(view_->getKNRect(*views)));
    views->attachPlatformView(view_, page);
  }
  layout();
  if (view_->window()) view_->BecomeFirstResponder();
  return true;
}

bool PVCommentSelection::selectAt(const nqdoc::PageID& page, const nq::RealPoint& at) {
  const std::optional<PVCommentManager::PlacedComment> placed = manager_.placedCommentAt(page, at);
  return placed && select(placed->id, page, placed->picture ? kSignatureName : kDrawingName);
}

bool PVCommentSelection::selectableAt(const nqdoc::PageID& page, const nq::RealPoint& at) const {
  return manager_.placedCommentAt(page, at).has_value();
}

void PVCommentSelection::clear() {
  drag_from_.reset();
  drag_dx_ = drag_dy_ = 0;
  ids_.clear();
  if (!view_) return;
  // The view moves to a local first, so hasSelection() is already false while it is detached, and
  // it stays alive until it has left its superview.
  const std::shared_ptr<PVCommentSelectionView> view = std::move(view_);
  view_.reset();
  view->forgetSelection();
  if (KNDocViewManager* views = viewManager()) views->detachPlatformView(view);
  view->RemoveFromSuperview();
}

nqdoc::CommentID PVCommentSelection::id() const {
  return ids_.empty() ? nqdoc::CommentID{} : ids_.back();
}

nq::DocRect PVCommentSelection::shownRect() const {
  return {rect_.xMin + drag_dx_, rect_.yMin + drag_dy_, rect_.xMax + drag_dx_,
          rect_.yMax + drag_dy_};
}

bool PVCommentSelection::holds(const nqdoc::PageID& page, const nq::RealPoint& at) const {
  if (!view_ || page.m_id != page_.m_id || page.m_map != page_.m_map) return false;
  // A few points around it count as on it: its frame is drawn there.
  const double gap = kFrameGap;
  const nq::DocRect r = shownRect();
  return at.x >= r.xMin - gap && at.x <= r.xMax + gap && at.y >= r.yMin - gap &&
         at.y <= r.yMax + gap;
}

bool PVCommentSelection::beginDrag(const nq::RealPoint& at) {
  if (!holds(page_, at)) return false;
  drag_from_ = at;
  drag_dx_ = drag_dy_ = 0;
  return true;
}

void PVCommentSelection::dragTo(const nq::RealPoint& at) {
  if (!drag_from_ || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
  // The offset is measured from where the drag began, not from the last event, so a pointer that
  // overshoots the page edge and comes back finds the frame under it again.
  std::tie(drag_dx_, drag_dy_) = keptOnPage(at.x - drag_from_->x, at.y - drag_from_->y);
  layout();
}

bool PVCommentSelection::endDrag(const nq::RealPoint& at) {
  if (!drag_from_) return false;
  dragTo(at);
  const double dx = drag_dx_, dy = drag_dy_;
  // The drag must be over before moveBy(): refresh() returns at once while drag_from_ is set, and
  // a leftover offset would be added to the new rectangle a second time. When nothing moved, the
  // layout below puts the frame back at rect_.
  drag_from_.reset();
  drag_dx_ = drag_dy_ = 0;
  const bool moved = moveBy(dx, dy);
  layout();
  return moved;
}

void PVCommentSelection::cancelDrag() {
  drag_from_.reset();
  drag_dx_ = drag_dy_ = 0;
  layout();
}

bool PVCommentSelection::nudge(double across, double down) {
  if (!view_) return false;
  // Across the screen and down it run, in page space: +x and -y upright;
  // +y and +x at 90; -x and +y at 180; -y and -x at 270.
  double dx = 0, dy = 0;
  // On a page turned by 90, the Right key (across 1, down 0) gives dx 0, dy 1, and the Down key
  // gives dx 1, dy 0.
  switch (manager_.pageTurn(page_)) {
    case 90:
      dx = down, dy = across;
      break;
    case 180:
      dx = -across, dy = down;
      break;
    case 270:
      dx = -down, dy = -across;
      break;
    default:
      dx = across, dy = -down;
      break;
  }
  const auto [kept_dx, kept_dy] = keptOnPage(dx, dy);
  return moveBy(kept_dx, kept_dy);
}

bool PVCommentSelection::remove() {
  if (!view_) return false;
  const bool removed = manager_.deletePlacedComment(id(), page_, name_ == kSignatureName);
  if (removed) clear();
  return removed;
}

// Identities are tried newest first, and the one found goes to the back so that id() names the
// live comment. With A then B kept, an undo that restores A finds no B, matches A and leaves A, B,
// A. Nothing is read during a drag, whose offset is relative to the present rect_.
void PVCommentSelection::refresh() {
  if (!view_ || drag_from_) return;
  for (auto it = ids_.rbegin(); it != ids_.rend(); ++it) {
    if (const std::optional<PVCommentManager::PlacedComment> placed =
            manager_.placedComment(*it, page_)) {
      if (placed->rect.xMin != rect_.xMin || placed->rect.yMin != rect_.yMin)
        redraw(rect_, placed->rect);
      rect_ = placed->rect;
      if (!(placed->id == ids_.back())) ids_.push_back(placed->id);
      layout();
      return;
    }
  }
  clear();
}

// Each axis is limited on its own. On a page from 0 to 600, a comment from 500 to 580 may move
// between -500 and 20, so a dx of 50 becomes 20. The low <= high test also guards std::clamp,
// which is undefined for reversed bounds.
std::pair<double, double> PVCommentSelection::keptOnPage(double dx, double dy) const {
  KNDocViewManager* views = viewManager();
  if (!views) return {0, 0};
  const nq::PageGeometry box = views->getPageGeometry(page_);
  const auto kept = [](double d, double low, double high) {
    // A comment larger than the page along the axis stays where it is.
    return low <= high ? std::clamp(d, low, high) : 0.0;
  };
  return {kept(dx, box.xMin - rect_.xMin, box.xMax - rect_.xMax),
          kept(dy, box.yMin - rect_.yMin, box.yMax - rect_.yMax)};
}

// rect_ is left alone here: refresh() reads the new rectangle through the identity just added,
// which is why that is stored first.
bool PVCommentSelection::moveBy(double dx, double dy) {
  if (!view_ || (dx == 0 && dy == 0)) return false;
  const std::optional<nqdoc::CommentID> moved =
      manager_.movePlacedComment(id(), page_, dx, dy, name_ == kSignatureName);
  if (!moved) return false;
  if (!(*moved == ids_.back())) ids_.push_back(*moved);
  if (ids_.size() > kIdentitiesKept) ids_.erase(ids_.begin());
  refresh();
  return true;
}

// One rectangle spans both places: a move from x 100–150 to 130–180 redraws 76 to 204.
void PVCommentSelection::redraw(const nq::DocRect& was, const nq::DocRect& is) {
  KNDocViewManager* views = viewManager();
  KNDocument* document = views ? views->getDocument() : nullptr;
  if (!document) return;
  // The comment moved under the selection (the undo, a redo): the page is
  // drawn again where it stood and where it stands, with the pen's width
  // around it.
  constexpr double kMargin = 24;
  document->requestReRender(
      {std::min(was.xMin, is.xMin) - kMargin, std::min(was.yMin, is.yMin) - kMargin,
       std::max(was.xMax, is.xMax) + kMargin, std::max(was.yMax, is.yMax) + kMargin},
      page_);
}

void PVCommentSelection::layout() {
  if (!view_) return;
  view_->LayoutSubviews();
}

}  // namespace folivo
