/*
 * Turns taps and drags on a page into work on comments, according to the tool the comment manager
 * has active. The Wants methods say whether a gesture is taken, and the Handle methods carry it
 * out: a tap opens a text editor or selects a comment, a drag draws ink, marks up text or moves
 * the selection. One open editor is held together with the function that stores its text, and
 * closeEditor is where the two are parted. Comments are looked up and note texts written on the
 * engine thread, while the caller waits.
 */
#include "viewer/comments/pv_comment_gesture_handler.h"

#include <utility>

#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_comment_text_editor.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo {

PVCommentGestureHandler::~PVCommentGestureHandler() {
  // The view manager may be on its way out: the editor leaves the page
  // without a word to its handlers, and its text with it.
  if (!editor_) return;
  // The callback given to the editor captures this handler, so it is cut off before the editor is
  // removed. commit_ is not run.
  editor_->forgetOpener();
  editor_->RemoveFromSuperview();
}

// Without an owner there is nothing to convert with, and the point stays at 0, 0 on the given
// page.
KNDocPoint PVCommentGestureHandler::pagePoint(const nqdoc::PageID& page, KNPoint point) const {
  KNDocPoint at{{0, 0}, page};
  if (KNDocViewManager* owner = getOwner())
    owner->convertCanvasToPage(at.point.x, at.point.y, page, point.x, point.y);
  return at;
}

// With no tool active this may wait for the engine thread, through noteOrTextBoxAt. A tool other
// than none, note or text box takes a tap only while an editor is open.
bool PVCommentGestureHandler::WantsTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint point) {
  if (!manager_ || page.empty()) return false;
  // A tap beside the open text commits it.
  if (editor_) return true;
  const std::int32_t type = manager_->getAuthoringType();
  if (type == kPVToolStickyNote || type == kPVToolFreeText) return true;
  if (type != kPVToolNone) return false;
  // With no tool, a note or a text box opens its text, a placed signature
  // or drawing is selected.
  const KNDocPoint at = pagePoint(page, point);
  return noteOrTextBoxAt(at) || manager_->getSelection().holds(page, at.point) ||
         manager_->getSelection().selectableAt(page, at.point);
}

GestureResponse PVCommentGestureHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID& page,
                                                          KNPoint point) {
  if (!manager_) return GestureResponse::NotHandled;
  PVCommentSelection& selection = manager_->getSelection();
  // Asked again here, because a tap can arrive that this handler does not want; NotHandled passes
  // it on.
  if (!WantsTapGesture(false, 0, page, point)) {
    // A tap beside the selected comment deselects it and does what it did.
    selection.clear();
    return GestureResponse::NotHandled;
  }
  // Commits the open text before anything is looked up, so the search below sees the document with
  // that text in it. The tap then still does its own work: with the note tool, a tap beside an
  // open text stores it and also makes a new note.
  closeEditor(true);
  const std::int32_t type = manager_->getAuthoringType();
  const KNDocPoint at = pagePoint(page, point);
  if (type == kPVToolNone && !noteOrTextBoxAt(at)) {
    // A comment already selected under the tap is left as it is.
    if (!selection.holds(page, at.point)) selection.selectAt(page, at.point);
    return GestureResponse::HandledAndStop;
  }
  selection.clear();
  // Other tools get this far only because an editor was open. For them nothing is looked up, and
  // the tap does no more than close the text.
  if (const std::optional<CommentHit> hit =
          type == kPVToolStickyNote || type == kPVToolFreeText || type == kPVToolNone ? noteOrTextBoxAt(at)
                                                                                        : std::nullopt) {
    if (hit->subtype == nqdoc::kCommentFreeText) {
      // Copied, since the commit function runs long after hit has gone.
      const CommentHit old = *hit;
      openEditor(page, hit->bounds, false, hit->contents,
                 [this, old, page](const std::string& text) { editFreeText(old, page, text); });
    } else {
      const CommentHit old = *hit;
      openEditor(page, hit->bounds, true, hit->contents, [this, old, page](const std::string& text) {
        // Unchanged, the note stays as it is; changed, its text is a step
        // of its own.
        if (text != old.contents) setNoteText(old.id, page, text, &old.bounds);
      });
    }
    return GestureResponse::HandledAndStop;
  }
  if (type == kPVToolStickyNote) {
    // A new note opens its text at once.
    if (const nqdoc::SharedComment note = manager_->createStickyNote(at)) {
      // The commit function keeps the id and not the comment itself; setNoteText looks the comment
      // up again when the text is stored.
      const nqdoc::CommentID id = note->getCommentID();
      const nq::DocRect icon = manager_->stickyNoteRect(at);
      openEditor(page, {icon.xMin, icon.yMin, icon.xMax, icon.yMax}, true, {},
                 [this, id, page](const std::string& text) { setNoteText(id, page, text, nullptr); });
    }
  } else if (type == kPVToolFreeText) {
    editFreeTextAt(at);
  }
  return GestureResponse::HandledAndStop;
}

// Nothing is created yet: the comment is made when the editor commits, and only if the text is not
// empty. An abandoned box therefore leaves no comment behind.
void PVCommentGestureHandler::editFreeTextAt(const KNDocPoint& at) {
  if (!manager_) return;
  // The editor opens upright on screen, however the page is turned.
  const nq::DocRect r = PVCommentManager::pageRectOfUprightBox({at.point, PVCommentManager::kFreeTextWidth, 1},
                                                                manager_->pageTurn(at.page));
  openEditor(at.page, {r.xMin, r.yMin, r.xMax, r.yMax}, false, {},
             [this, at](const std::string& text) {
               if (!text.empty()) manager_->createFreeText(at, text);
             });
}

// Without an owner or its navigation state nothing opens, and commit is dropped unused.
// HandleTapGesture has closed any earlier editor before it gets here.
void PVCommentGestureHandler::openEditor(const nqdoc::PageID& page, const nq::RealRect& box, bool note,
                                         const std::string& text, std::function<void(const std::string&)> commit) {
  KNDocViewManager* owner = getOwner();
  if (!owner || !owner->getNavigationState()) return;
  // A note's text opens beside its icon, under its top edge.
  nq::RealRect where = box;
  // An icon from x = 100 to 120 gives a strip from 124 to 125: a gap of 4, then a width of 1.
  if (note) where = {box.xMax + 4, box.yMin, box.xMax + 5, box.yMax};
  // The text passed to the callback is ignored, because closeEditor reads it from the editor
  // itself.
  editor_ = PVCommentTextEditor::Make(*owner, page, where,
                                      note ? PVCommentTextEditor::Kind::kNote : PVCommentTextEditor::Kind::kFreeText,
                                      text, [this](const std::string&) { closeEditor(true); });
  commit_ = std::move(commit);
  // closeEditor gives this place up again, but only if this handler still holds it.
  owner->setActiveHandler(this);
  owner->attachPlatformView(editor_, page);
}

// With commit false the text is dropped. The call does nothing when no editor is open, so it can
// be made at any time.
void PVCommentGestureHandler::closeEditor(bool commit) {
  if (!editor_) return;
  // Both members are emptied before any outside call, so a nested closeEditor returns at once and
  // the text is not stored twice. The local pointer keeps the editor alive, as this may be running
  // inside the editor's own callback.
  const std::shared_ptr<PVCommentTextEditor> editor = std::move(editor_);
  std::function<void(const std::string&)> done = std::move(commit_);
  editor_.reset();
  commit_ = nullptr;
  const std::string text = editor->text();
  editor->forgetOpener();
  if (KNDocViewManager* owner = getOwner()) {
    owner->detachPlatformView(editor);
    if (owner->getActiveHandler() == this) owner->setActiveHandler(nullptr);
  }
  editor->RemoveFromSuperview();
  // Comes last, when the editor is detached and the members are free, so that the commit function
  // finds no editor open.
  if (commit && done) done(text);
}

// The search runs on the document's engine thread and the caller waits, which is why the task may
// write to hit by reference. The contents are copied into a string of their own, so the result
// does not depend on the engine's summary.
std::optional<PVCommentGestureHandler::CommentHit> PVCommentGestureHandler::noteOrTextBoxAt(
    const KNDocPoint& at) const {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  if (!document || at.page.empty()) return std::nullopt;
  std::optional<CommentHit> hit;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    try {
      // The first of the page's notes and text boxes whose box holds the
      // point, found through the page's index of comment rectangles.
      static constexpr std::int32_t kNotesAndTextBoxes[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText};
      if (const std::shared_ptr<nqdoc::CommentSummary> s =
              engine->getCommentSummaryAt(at.page, at.point.x, at.point.y, kNotesAndTextBoxes))
        hit = CommentHit{s->id, s->subtype, std::string(s->contents.view()),
                         {s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3]}};
    } catch (const std::exception&) {
      // An engine error counts as no comment at this point and does not leave the task.
      hit.reset();
    }
  });
  return hit;
}

// Unlike the path for a new text box, empty or unchanged text is not held back here; it goes to
// the manager as it is.
void PVCommentGestureHandler::editFreeText(const CommentHit& old, const nqdoc::PageID& page, const std::string& text) {
  if (!manager_) return;
  // The same comment takes the new text, one step of the undo.
  manager_->editFreeText(old.id, page, {old.bounds.xMin, old.bounds.yMin, old.bounds.xMax, old.bounds.yMax}, text);
}

// step is the note's rectangle when the text is to be an undo step of its own, and null for the
// first text of a new note.
void PVCommentGestureHandler::setNoteText(const nqdoc::CommentID& id, const nqdoc::PageID& page, const std::string& text,
                                          const nq::RealRect* step) {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  if (!document) return;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    uft::Dict properties = uft::Dict::create(8);
    // The note may have gone while its editor was open; then there is nothing to write.
    nqdoc::Comment* comment = engine ? engine->getCommentForID(id, page, properties, 1) : nullptr;
    if (!comment) return;
    uft::Dict params = uft::Dict::create(2);
    params.set(uft::Value::fromInt(nqdoc::prop::kContents), uft::String(text.data(), text.size()));
    // Answers whether the write succeeded, with an engine exception turned into false, so that
    // recordCommentEdit gets a result and not an exception.
    const auto write = [&] {
      try {
        comment->setProperty(params, nqdoc::prop::kContents, true);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
    // A new note's first text belongs to the step that made it.
    if (!step) {
      write();
      return;
    }
    // The rectangle recorded with the step is wider on each side: an icon from 100 to 120 is
    // recorded as 76 to 144.
    constexpr double kMargin = 24;
    document->recordCommentEdit("IDS_UNDO_STICKY_EDIT", "IDS_REDO_STICKY_EDIT", page,
                                {step->xMin - kMargin, step->yMin - kMargin, step->xMax + kMargin, step->yMax + kMargin},
                                write);
  });
}

bool PVCommentGestureHandler::WantsDragGesture(GestureID, const nqdoc::PageID& page, KNPoint point) {
  if (!manager_ || page.empty()) return false;
  const std::int32_t type = manager_->getAuthoringType();
  if (type == kPVToolInk) return manager_->getInkHandler().getAuthoringState() != 0;
  if (type == kPVToolNone) {
    // The selected comment, or one not yet selected, moves with the drag.
    const KNDocPoint at = pagePoint(page, point);
    return manager_->getSelection().holds(page, at.point) || manager_->getSelection().selectableAt(page, at.point);
  }
  // Text markup works through the text selector, so without one the drag is left to others.
  return isTextMarkupTool(type) && selector_;
}

GestureResponse PVCommentGestureHandler::HandleDragGesture(bool, GestureID, GesturePhase phase,
                                                           const nqdoc::PageID& page, KNPoint point) {
  if (!manager_) return GestureResponse::NotHandled;
  const std::int32_t type = manager_->getAuthoringType();
  if (type == kPVToolNone) return dragSelection(phase, page, point);
  if (type == kPVToolInk) {
    PVInkCommentHandler& ink = manager_->getInkHandler();
    // Only the start of a drag may begin drawing; if that is refused, the gesture is declined.
    if (phase == GesturePhase::Began && !ink.beginDrawing(page)) return GestureResponse::NotHandled;
    PVInkCommentView* view = ink.getInkView();
    if (!view) return GestureResponse::NotHandled;
    // A stroke stays on the page it began on, whatever page it crosses.
    const KNDocPoint at = pagePoint(view->page(), point);
    switch (phase) {
      case GesturePhase::Began:
        view->beginStroke(at.point);
        break;
      case GesturePhase::Changed:
        view->addPoint(at.point);
        break;
      case GesturePhase::Ended:
        view->addPoint(at.point);
        view->endStroke();
        break;
      // Unlike Ended, a cancelled drag adds no last point; the stroke is closed with the points it
      // has.
      case GesturePhase::Cancelled:
        view->endStroke();
        break;
    }
    return GestureResponse::HandledAndStop;
  }
  if (!isTextMarkupTool(type) || !selector_ || page.empty()) return GestureResponse::NotHandled;
  const KNDocPoint at = pagePoint(page, point);
  switch (phase) {
    case GesturePhase::Began:
      // True only when the drag began on a word. Otherwise the later phases change nothing, though
      // the gesture still counts as handled.
      markup_drag_ = selector_->selectWordAt(at);
      break;
    case GesturePhase::Changed:
      if (markup_drag_) selector_->extendSelectionTo(at);
      break;
    case GesturePhase::Ended:
      if (markup_drag_) {
        selector_->extendSelectionTo(at);
        selector_->createMarkupFromSelection(*manager_, type);
      }
      markup_drag_ = false;
      break;
    case GesturePhase::Cancelled:
      // The selection made by this drag is taken back and no markup is created.
      if (markup_drag_) selector_->clearSelection();
      markup_drag_ = false;
      break;
  }
  return GestureResponse::HandledAndStop;
}

// Relies on the caller having checked manager_. selection_drag_ is set at Began and carries the
// drag through the later phases; without it they are declined.
GestureResponse PVCommentGestureHandler::dragSelection(GesturePhase phase, const nqdoc::PageID& page, KNPoint point) {
  PVCommentSelection& selection = manager_->getSelection();
  if (phase == GesturePhase::Began) {
    const KNDocPoint at = pagePoint(page, point);
    // A comment already selected under the point stays selected; otherwise the one found there is
    // selected first, so a single drag can select and move.
    if (!selection.holds(page, at.point) && !selection.selectAt(page, at.point)) return GestureResponse::NotHandled;
    selection_drag_ = selection.beginDrag(at.point);
    return selection_drag_ ? GestureResponse::HandledAndStop : GestureResponse::NotHandled;
  }
  if (!selection_drag_) return GestureResponse::NotHandled;
  // The drag stays on the selection's page, whatever page it crosses.
  const KNDocPoint at = pagePoint(selection.page(), point);
  switch (phase) {
    case GesturePhase::Changed: selection.dragTo(at.point); break;
    case GesturePhase::Ended: selection.endDrag(at.point); break;
    // Began has returned above, so what is left here is Cancelled.
    default: selection.cancelDrag(); break;
  }
  if (phase != GesturePhase::Changed) selection_drag_ = false;
  return GestureResponse::HandledAndStop;
}

void PVCommentGestureHandler::UpdateUndoRedoState(bool, bool, const std::vector<std::string>&,
                                                  const std::vector<std::string>&) {
  // An undo or redo can change the selected comment or take it away, so the selection is brought
  // up to date.
  if (manager_) manager_->getSelection().refresh();
}

}  // namespace folivo
