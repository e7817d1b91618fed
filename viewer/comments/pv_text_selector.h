// Text selection of one document's view: a touch selects the word under it
// (or nearest), a drag moves the selection's far end by word; a desktop
// press and drag selects from the character under it to the pointer, a
// double click the word, a triple click the line; the selected
// text can be copied to the general pasteboard when both the managed
// settings and the document's rights allow copying, and a markup tool
// turns the selection into a comment. The selection lives in the
// renderer's selection highlight. Once it is given the document's screen,
// a selection shows on the canvas: tinted and, when a touch made it, with
// two grabber handles at the edges of its first and last characters;
// dragging one moves that end alone. Main loop; engine work is done there while the main loop waits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/string.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"
#include "viewer/ui/pv_grabber_text_selector.h"

namespace folivo {

class KNDocViewManager;
class PKNDocControllerProtocol;
class KNTextHighlightView;
class PVCommentManager;
class PVUITextGrabberHandle;

// Told of the selection's changes (the text selection handler).
class PVTextSelectionConsumer {
 public:
  virtual ~PVTextSelectionConsumer() = default;
  // A drag of the selection ended on the page.
  virtual void selectionEndedOnPage(const nqdoc::PageID& page) = 0;
};

class PVTextSelector : public PVGrabberTextSelector {
 public:
  // The edge of a selected character: its page and, in page space, its
  // two ends (the top end first for upright text).
  struct Edge {
    nqdoc::PageID page;
    std::array<nq::RealPoint, 2> ends;
  };

  // 1 while a text-markup tool is on, 2 otherwise.
  enum SelectionMode : std::int32_t { kMarkupMode = 1, kTextMode = 2 };

  explicit PVTextSelector(KNDocViewManager* view_manager) : view_manager_(view_manager) {}
  ~PVTextSelector() override;
  PVTextSelector(const PVTextSelector&) = delete;
  PVTextSelector& operator=(const PVTextSelector&) = delete;

  void setSelectionMode(std::int32_t mode) { mode_ = mode; }
  std::int32_t getSelectionMode() const { return mode_; }
  void setConsumer(PVTextSelectionConsumer* consumer) { consumer_ = consumer; }
  PVTextSelectionConsumer* getConsumer() const { return consumer_; }

  // A new selection of the word at (or nearest to) the point; false, with
  // no selection, when no text is near.
  bool selectWordAt(const KNDocPoint& at);
  // Moves the selection's far end to the word at the point (its start
  // when the point lies before where the selection began); false without
  // a selection or text near the point.
  bool extendSelectionTo(const KNDocPoint& at);
  // What a desktop click selects: the character, word or line under the
  // point (text must lie under it, none is looked for nearby); false, with
  // no selection, when none does.
  enum class Unit { kCharacter, kWord, kLine };
  bool selectUnderPoint(const KNDocPoint& at, Unit unit);
  // Whether text lies under the point.
  bool textUnderPoint(const KNDocPoint& at);
  // A drag from where the selection began (or a Shift+click): the
  // selection runs from what was selected first to the character at (or
  // nearest to) the point, before or after it; false without a selection
  // or text near the point.
  bool dragSelectionTo(const KNDocPoint& at);
  // Moves only the selection's start (or end) to the character at the
  // point; nothing when that would put the start after the end.
  void moveSelectionEdgeTo(bool start, const nq::DocPoint& at) override;
  // The drag that moved the selection is over: the consumer is told.
  void selectionDragEnded(const nqdoc::PageID& page) override;
  bool hasSelection() const { return index_ >= 0; }
  // Drops the selection (its highlight and handles); nothing without one.
  void clearSelection() override;
  // The leading edge of the first selected character and the trailing
  // edge of the last; none without a selection.
  std::optional<std::array<Edge, 2>> selectionEdges();

  // The screen whose canvas shows the handles (none: no handles).
  void setDocController(std::weak_ptr<PKNDocControllerProtocol> controller);
  const std::shared_ptr<PVUITextGrabberHandle>& startHandle() const { return handles_[0]; }
  const std::shared_ptr<PVUITextGrabberHandle>& endHandle() const { return handles_[1]; }
  // The tint over the selected text, one view a page of the selection's
  // first and last.
  const std::vector<std::shared_ptr<KNTextHighlightView>>& selectionViews() const { return tints_; }

  // The selected text, empty without a selection.
  std::string getSelectedText();
  // Whether copying is allowed: the managed copy-and-paste switch (on by
  // default) and the document's right to extract its text.
  bool canCopy();
  // Copies the selected text; false (the pasteboard untouched) when there
  // is none or copying is not allowed.
  bool copySelection();
  // The selection menu's copy: the text is read, then the selection
  // dropped and the text copied (when allowed) on the main loop.
  bool copySelectionAndDismiss();
  // The platform's half: a non-empty text onto the general pasteboard,
  // when the managed settings allow copy and paste.
  bool copyToClipboard(const nq::String& text) override;

  // Makes a markup comment (highlight 2, strike-out 3, underline 4) of the
  // selection through the comment manager, then drops the selection.
  nqdoc::SharedComment createMarkupFromSelection(PVCommentManager& manager, std::int32_t type);

 private:
  KNDocument* document() const;
  void dropOnEngineThread();
  // The selection on the screen's canvas: its tint, and the handles
  // placed at its edges (made or remade for the edges' pages); dropped
  // without a selection or a screen.
  void showOnCanvas();
  void removeFromCanvas();
  void removeTints();
  // Engine thread: the selection's edges and its boxes on the pages of
  // its first and last characters; false without a selection.
  bool readSelection(std::array<Edge, 2>& edges, std::vector<KNSelectionRangeBounds>& pages);

  KNDocViewManager* view_manager_;
  std::int32_t mode_ = kTextMode;
  PVTextSelectionConsumer* consumer_ = nullptr;
  // Engine-thread state: the selection highlight's index and where the
  // selection began (released there).
  std::int64_t index_ = -1;
  nqdoc::Location* anchor_start_ = nullptr;
  nqdoc::Location* anchor_end_ = nullptr;
  std::weak_ptr<PKNDocControllerProtocol> controller_;
  // A touch's selection has handles to drag its ends; the pointer's none.
  bool with_handles_ = true;
  std::array<std::shared_ptr<PVUITextGrabberHandle>, 2> handles_;
  std::vector<std::shared_ptr<KNTextHighlightView>> tints_;
};

}  // namespace folivo
