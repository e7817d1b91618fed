// The comment tools' gestures on the pages, first of all handlers while a
// comment tool is on: a tap puts a sticky note there and opens its text,
// or opens a text box there to type in; a tap on a note or a text box
// already there opens its text again; a drag draws an ink stroke in the
// ink view, or selects words and, when it ends, marks them up with the
// tool's highlight, strike-out or underline. With no tool on, a tap on a
// placed signature or drawing selects it (the comment manager's
// selection), a drag of it moves it, and a tap elsewhere deselects it and
// goes on to do what it did. While a text is open the
// handler is the view's active one: whatever deactivates it (a mode left,
// the undo button) commits the text, as Done does. Main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/comment.h"
#include "docapi/nq/geometry.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"

namespace folivo {

class PVCommentManager;
class PVCommentTextEditor;
class PVTextSelector;

class PVCommentGestureHandler : public KNDocViewHandler {
 public:
  static constexpr std::int32_t kPriority = -500;

  PVCommentGestureHandler(PVCommentManager* manager, PVTextSelector* selector)
      : manager_(manager), selector_(selector) {}
  ~PVCommentGestureHandler() override;

  std::int32_t GesturePriority() override { return kPriority; }
  // A tool's touch is the user's work, not a view change: it is not lost
  // while tiles are still being drawn.
  bool ignoreGesturesDuringOnScreenRendering() override { return false; }
  bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                       KNPoint point) override;
  GestureResponse HandleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;
  bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDragGesture(bool handled_previously, GestureID id, GesturePhase phase,
                                    const nqdoc::PageID& page, KNPoint point) override;

  // Opens an empty text box whose top-left corner is at the point; Done
  // makes it a free text comment with the comment manager.
  virtual void editFreeTextAt(const KNDocPoint& at);

  // The text open for typing (a text box's or a note's), if any.
  PVCommentTextEditor* editor() const { return editor_.get(); }
  // Closes the open text: committed (as Done), or dropped.
  void closeEditor(bool commit);
  void deactivate() override { closeEditor(true); }
  // The undo or a redo may have moved the selected comment, or taken it.
  void UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo_titles,
                           const std::vector<std::string>& redo_titles) override;

 private:
  // A note or a text box of the page under the point.
  struct CommentHit {
    nqdoc::CommentID id;
    std::int32_t subtype = 0;
    std::string contents;
    nq::RealRect bounds;
  };
  std::optional<CommentHit> noteOrTextBoxAt(const KNDocPoint& at) const;
  // The editor over box; done: what its text becomes.
  void openEditor(const nqdoc::PageID& page, const nq::RealRect& box, bool note, const std::string& text,
                  std::function<void(const std::string&)> commit);
  // A text box's text edited: the same comment takes it (an empty text
  // takes the comment away), one step the undo takes back.
  void editFreeText(const CommentHit& old, const nqdoc::PageID& page, const std::string& text);
  // A note's text set: as a step of its own, whose undo redraws step
  // (the note's box), or, without one, under the step now current (a new
  // note's first text, which its making takes back).
  void setNoteText(const nqdoc::CommentID& id, const nqdoc::PageID& page, const std::string& text,
                   const nq::RealRect* step);
  KNDocPoint pagePoint(const nqdoc::PageID& page, KNPoint point) const;
  // A drag with no tool on: the selected comment (or the one under the
  // drag, selected first) follows it.
  GestureResponse dragSelection(GesturePhase phase, const nqdoc::PageID& page, KNPoint point);

  PVCommentManager* manager_;
  PVTextSelector* selector_;
  bool markup_drag_ = false;
  // A drag of the selected comment under way.
  bool selection_drag_ = false;
  std::shared_ptr<PVCommentTextEditor> editor_;
  std::function<void(const std::string&)> commit_;
};

}  // namespace folivo
