/*
 * Runs the authoring state and the life of one drawing, from the page it is begun on to the
 * comment made of it. A nonzero state has to be set before beginDrawing, which pairs an ink view
 * with the strokes view that shows it; commit and cancel both tear the pair down through
 * dropDrawing and go back to idle. Signatures take another path: two asynchronous questions to the
 * signature keeper, whose answers may come after this handler is gone and are checked for that
 * before they touch it.
 */
#include "viewer/comments/pv_ink_comment_handler.h"

#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_ink_strokes_view.h"
#include "viewer/comments/pv_signature_sync.h"
#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

PVInkCommentHandler::~PVInkCommentHandler() {
  *alive_ = false;
  // The view manager may be on its way out: the lines leave the page
  // without a word to its handlers.
  if (shown_) shown_->RemoveFromSuperview();
}

bool PVInkCommentHandler::setAuthoringActive(std::int32_t state) {
  if (state == kIdle) {
    state_ = kIdle;
    return true;
  }
  // Changing from freehand to signature takes a step through idle: asking for 2 while in 1 answers
  // false and leaves 1.
  if (state_ != kIdle || (state != kFreehand && state != kSignature)) return false;
  state_ = state;
  return true;
}

bool PVInkCommentHandler::beginDrawing(const nqdoc::PageID& page) {
  if (state_ == kIdle) return false;
  // Beginning again on the same page keeps the strokes drawn so far. Both the id and the map must
  // match for the page to count as the same.
  if (view_ && view_->page().m_id == page.m_id && view_->page().m_map == page.m_map) return true;
  if (hasPendingInk()) return false;
  dropDrawing();
  view_ = std::make_unique<PVInkCommentView>(page);
  if (KNDocViewManager* views = manager_ ? manager_->getViewManager() : nullptr) {
    shown_ = std::make_shared<PVInkStrokesView>(*view_, *views);
    views->attachPlatformView(shown_, page);
    // The handler captures a plain pointer, so the ink view does not keep the strokes view alive.
    // dropDrawing releases the two together, which keeps the pointer valid for as long as strokes
    // can change.
    PVInkStrokesView* shown = shown_.get();
    view_->setChangeHandler([shown] { shown->SetNeedsDisplay(); });
  }
  return true;
}

// The strokes view reads the ink view by reference, so it has to leave the page before view_ is
// reset.
void PVInkCommentHandler::dropDrawing() {
  if (shown_) {
    if (KNDocViewManager* views = manager_ ? manager_->getViewManager() : nullptr) views->detachPlatformView(shown_);
    shown_->RemoveFromSuperview();
    shown_.reset();
  }
  view_.reset();
}

void PVInkCommentHandler::cancel() {
  dropDrawing();
  setAuthoringActive(kIdle);
}

bool PVInkCommentHandler::commit() {
  if (state_ == kSignature) return placeSignature();
  if (state_ != kFreehand) return false;
  bool made = false;
  if (view_ && view_->hasContent() && manager_)
    made = manager_->createInk(view_->page(), view_->strokes()) != nullptr;
  // The strokes were passed straight from view_, so the drawing can be dropped only after
  // createInk has returned.
  dropDrawing();
  setAuthoringActive(kIdle);
  return made;
}

bool PVInkCommentHandler::placeSignature(std::function<void(bool)> done) {
  const std::shared_ptr<PVSignatureSync> sync = signature_sync_.lock();
  if (isDrawing() || !sync || !manager_) return false;
  // Callbacks hold weak pointers: alive expires with the handler, and the keeper is not kept alive
  // by a callback it may be storing.
  const std::weak_ptr<bool> alive = alive_;
  const std::weak_ptr<PVSignatureSync> weak_sync = sync;
  PVInkCommentHandler* self = this;
  // Copied by value into the callbacks, because they can run after placeSignature has returned.
  // Authoring is idle and the tool reset before done runs, so done may start authoring again.
  const auto finish = [alive, self, done](bool made) {
    if (!alive.lock()) return;
    self->setAuthoringActive(kIdle);
    if (self->manager_) self->manager_->resetActiveTool();
    if (done) done(made);
  };
  sync->hasSignature([alive, self, weak_sync, finish](bool has, std::optional<platform::Error>) {
    const std::shared_ptr<PVSignatureSync> keeper = weak_sync.lock();
    if (!alive.lock() || !keeper) return;
    if (!has) return finish(false);
    keeper->fetchSignatureWithCompletion(
        [alive, self, finish](std::shared_ptr<pods::ZFSignatureVectorRenderData> vector,
                              std::shared_ptr<pods::ZFSignaturePDFStreamData>,
                              std::optional<platform::Image> image, std::optional<platform::Error>) {
          if (!alive.lock()) return;
          std::optional<pods::SignatureDrawing> drawing;
          if (vector) drawing = pods::ReadSignatureDrawing(*vector);
          KNDocViewManager* views = self->manager_ ? self->manager_->getViewManager() : nullptr;
          if (!views) return finish(false);
          // The page most in view, where the user looks.
          nqdoc::PageID page = views->getMostVisiblePageID();
          if (page.empty()) page = views->getCurrentPageID();
          // A drawing becomes ink of its strokes; a picture signature (a
          // photo of one) has no strokes and is placed as its picture.
          nqdoc::SharedComment made;
          if (drawing && !drawing->strokes.empty())
            made = self->manager_->createSignature(page, *drawing);
          else if (image && !image->empty())
            made = self->manager_->createSignatureImage(page, *image);
          // Placed, it shows selected: the next drag moves it; the view
          // brings it in where it does not show whole.
          PVCommentManager* manager = self->manager_;
          finish(made != nullptr);
          if (!made || !alive.lock()) return;
          manager->getSelection().select(made->getCommentID(), page, PVCommentSelection::kSignatureName);
          if (const std::optional<PVCommentManager::PlacedComment> placed =
                  manager->placedComment(made->getCommentID(), page))
            views->navigateToRect(placed->rect, page);
        });
  });
  return true;
}

}  // namespace folivo
