// The comment manager's ink handler: whether ink is being authored, and as
// what (0 idle, 1 freehand ink, 2 a signature), and the ink view of the
// drawing in progress. Committing a freehand drawing makes one ink comment
// of all its strokes; cancelling drops them. In the signature state the
// stored signature is placed: its strokes, or the picture of a signature
// kept as one, become one ink comment in the middle of the part of the
// page most in view (beside one placed there before), which the view then
// shows whole. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "docapi/nq/document.h"
#include "viewer/comments/pv_ink_comment_view.h"

namespace folivo {

class PVCommentManager;
class PVInkStrokesView;
class PVSignatureSync;

class PVInkCommentHandler {
 public:
  enum AuthoringState : std::int32_t { kIdle = 0, kFreehand = 1, kSignature = 2 };

  explicit PVInkCommentHandler(PVCommentManager* manager) : manager_(manager) {}
  virtual ~PVInkCommentHandler();

  // A nonzero state is taken only from idle (false otherwise); idle is
  // always taken.
  bool setAuthoringActive(std::int32_t state);
  std::int32_t getAuthoringState() const { return state_; }

  // Lays an ink view over the page (replacing an empty one of another
  // page), its lines shown over the page as they are drawn when the
  // comment manager has a view; false while idle, or while another page's
  // drawing has strokes.
  bool beginDrawing(const nqdoc::PageID& page);
  PVInkCommentView* getInkView() const { return view_.get(); }
  bool isDrawing() const { return view_ != nullptr; }
  bool hasPendingInk() const { return view_ && view_->hasContent(); }

  // Drops the drawing and ends authoring.
  void cancel();
  // Freehand: the comment manager makes the ink comment of the strokes (on
  // the engine thread, while the main loop waits); the drawing is dropped
  // either way and authoring ends; false when nothing was made. In the
  // signature state: placeSignature (true when the keeper was asked).
  virtual bool commit();

  // Where the stored signature comes from (held weakly).
  void setSignatureSync(std::weak_ptr<PVSignatureSync> sync) { signature_sync_ = std::move(sync); }
  // Unless drawing: asks the keeper whether a signature is stored, and puts
  // it (drawn or pictured) on the page most in view; authoring then ends
  // (the comment manager resets its tool), the placed signature is selected
  // and the view scrolls to show it where it is not in view whole. done
  // hears whether a comment was made.
  // False when nothing was asked.
  bool placeSignature(std::function<void(bool)> done = {});

 private:
  // Drops the drawing and the lines shown of it.
  void dropDrawing();

  PVCommentManager* manager_;
  std::int32_t state_ = kIdle;
  std::unique_ptr<PVInkCommentView> view_;
  std::shared_ptr<PVInkStrokesView> shown_;
  std::weak_ptr<PVSignatureSync> signature_sync_;
  // Ends with the handler: a late answer of the keeper finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace folivo
