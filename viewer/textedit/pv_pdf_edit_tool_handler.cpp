/*
 * Runs the life of a paragraph edit: a tap finds the paragraph and fetches its HTML, the platform
 * layer shows an editor over it, and the end either cancels or prints the editor and commits that
 * print as one undoable step. State lives on the UI side; work on the document is posted to the
 * engine thread with copies of what it needs, and its result is posted back. endInProgress_ spans
 * that round trip and keeps a second end from starting. After it, the editing views may stay up
 * until the new tiles are drawn.
 */
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

#include <algorithm>
#include <cmath>

#include "docapi/empdf/pdf_renderer.h"
#include "engine/content/page_display_list.h"
#include "engine/foundation/base/transaction_manager.h"

namespace folivo {

namespace {

// Puts the edges in order. Converting between page and screen can flip an axis, and Union and the
// size test need each minimum to be the smaller.
nq::RealRect Normalised(nq::RealRect r) {
  if (r.xMin > r.xMax) std::swap(r.xMin, r.xMax);
  if (r.yMin > r.yMax) std::swap(r.yMin, r.yMax);
  return r;
}

nq::DocRect ToDoc(const nq::RealRect& r) { return {r.xMin, r.yMin, r.xMax, r.yMax}; }

nq::RealRect Union(const nq::RealRect& a, const nq::RealRect& b) {
  return {std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax),
          std::max(a.yMax, b.yMax)};
}

}  // namespace

PVPDFEditToolHandler::PVPDFEditToolHandler(PDFEditViewServices services)
    : services_(std::move(services)) {
  boxesByPage_.max_load_factor(1.0);
  boxFetchPending_.max_load_factor(1.0);
  boxesFetched_.max_load_factor(1.0);
}

// Posted steps hold their own share of this flag, so it outlives the handler and tells late UI
// steps to return before they touch a member.
PVPDFEditToolHandler::~PVPDFEditToolHandler() { *alive_ = false; }

// Without the service the work is dropped, not run in place.
void PVPDFEditToolHandler::runOnEngine(std::function<void()> work) {
  if (services_.postToEngine) services_.postToEngine(std::move(work));
}

void PVPDFEditToolHandler::runOnUI(std::function<void()> work) {
  if (services_.postToUI) services_.postToUI(std::move(work));
}

// Leaving the page ends an edit as a commit, which turns into a cancel when nothing was changed.
// Otherwise only the box display is brought up to date.
void PVPDFEditToolHandler::DidGoToPage(const nqdoc::PageID&, bool) {
  if (isEditing()) {
    handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  } else {
    runOnUI([this, alive = alive_] {
      if (*alive) updateBBoxesDisplay();
    });
  }
}

void PVPDFEditToolHandler::UpdatePagesInfo() {
  runOnUI([this, alive = alive_] {
    if (!*alive) return;
    // Only the marks are cleared. The old boxes stay in boxesByPage_, but hasParagraphBBoxes
    // answers false until they are fetched again.
    boxesFetched_.clear();
    resetBBoxes();
  });
}

void PVPDFEditToolHandler::TilesUpdated(std::int64_t requestId) {
  // Only the request made by finishParagraphEdit counts; releasing the views on some earlier
  // update could uncover tiles that still show the old text.
  if (waitingForTiles_ && requestId == pendingTileRequest_) {
    releaseEditingViews();
    waitingForTiles_ = false;
  }
}

// Unlike a page change, a change of view mode gives the edit up without committing it.
void PVPDFEditToolHandler::ViewModeChanged(PDFViewMode mode) {
  if (isEditing()) {
    handleParagraphEditCancel();
  } else if (mode != PDFViewMode::SinglePage && isPDFEditToolActive()) {
    runOnUI([this, alive = alive_] {
      if (*alive) updateBBoxesDisplay();
    });
  }
}

// The tap is acted on already here, while the view is only asking who wants it. The response is
// kept in tapResponse_ for HandleTapGesture to return, so the two calls have to come in this
// order.
bool PVPDFEditToolHandler::WantsTapGesture(bool wantedPreviously, GestureID,
                                           const nqdoc::PageID& page, KNPoint point) {
  // Cleared first, so that a tap refused below does not leave the previous tap's answer for the
  // double-tap methods.
  tapWanted_ = false;
  tapResponse_ = GestureResponse::NotHandled;
  if (wantedPreviously) return false;
  const nq::RealPoint p = services_.canvasToPage
                              ? services_.canvasToPage(page, {double(point.x), double(point.y)})
                              : nq::RealPoint{double(point.x), double(point.y)};
  // Not forced, so a tap never switches the tool on; it must be active already.
  tapWanted_ = findParagraphAt(page, false, p.x, p.y);
  if (!tapWanted_) return false;
  const nqdoc::PageID at = services_.pageAtOffset ? services_.pageAtOffset(point.y) : page;
  tapResponse_ = static_cast<GestureResponse>(handleTapOnParagraph(at, 0, p.x, p.y));
  return true;
}

GestureResponse PVPDFEditToolHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID&,
                                                       KNPoint) {
  return tapResponse_;
}

bool PVPDFEditToolHandler::WantsDoubleTapGesture(GestureID, const nqdoc::PageID& page,
                                                 KNPoint point) {
  // The single tap has already found a paragraph or is ending an edit, so no second search is
  // made.
  if (tapWanted_) return true;
  const nq::RealPoint p = services_.canvasToPage
                              ? services_.canvasToPage(page, {double(point.x), double(point.y)})
                              : nq::RealPoint{double(point.x), double(point.y)};
  return findParagraphAt(page, false, p.x, p.y);
}

GestureResponse PVPDFEditToolHandler::HandleDoubleTapGesture(bool, GestureID,
                                                             const nqdoc::PageID& page,
                                                             KNPoint point) {
  // The single tap has done its work. Handling the paragraph again would end the editor that this
  // same gesture just opened.
  if (tapResponse_ == GestureResponse::HandledAndStop) return tapResponse_;
  const nq::RealPoint p = services_.canvasToPage
                              ? services_.canvasToPage(page, {double(point.x), double(point.y)})
                              : nq::RealPoint{double(point.x), double(point.y)};
  const nqdoc::PageID at = services_.pageAtOffset ? services_.pageAtOffset(point.y) : page;
  return static_cast<GestureResponse>(handleTapOnParagraph(at, 0, p.x, p.y));
}

// An edit that is still open is committed before the save. An end already under way is left alone,
// since a second one would be ignored anyway.
void PVPDFEditToolHandler::docWillSave() {
  if (isEditing() && !endInProgress_)
    handleParagraphEditEnd(false, PDFEditPageRefreshType::RecreateTiles);
  // The save goes on now; a print still to come would reach the document
  // after it, so the document is saved again then.
  if (printPending_) saveAfterCommit_ = true;
}

void PVPDFEditToolHandler::deactivate() {
  if (isEditing()) handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
}

// Decides whether a tap at this page point belongs to the editor. With no edit open it also
// fetches the paragraph into paragraphHTML_, paragraphBox_ and refreshArea_, which
// handleTapOnParagraph then uses. With force set, the tool is switched on if need be and the fetch
// goes by the selection.
bool PVPDFEditToolHandler::findParagraphAt(const nqdoc::PageID& page, bool force, double x,
                                           double y) {
  if (!isPDFEditToolActive()) {
    if (!force || !switchToEditPDFTool()) return false;
  }
  // The last edit's views still cover the page until its tiles arrive, so no new edit starts under
  // them.
  if (waitingForTiles_) return false;
  // A tap while editing commits or cancels.
  if (isEditing()) return !endInProgress_;
  // Asked before anything is taken away: when the active handler cannot leave, the tap is refused
  // and that handler stays as it was.
  if (services_.canDeactivateActiveHandler && !services_.canDeactivateActiveHandler()) return false;
  if (services_.deactivateActiveHandler) services_.deactivateActiveHandler();
  startedFromSelection_ = force;
  return fetchParagraphHTML(paragraphHTML_, paragraphBox_, refreshArea_, {x, y}, page, force);
}

// Blocks until the engine thread has answered, which is why the lambda may capture locals and the
// output references. An empty html means no paragraph was found or there is no renderer.
bool PVPDFEditToolHandler::fetchParagraphHTML(std::string& html, nq::RealRect& box,
                                              nq::RealRect& area, nq::RealPoint point,
                                              const nqdoc::PageID& page, bool useSelection) {
  html.clear();
  if (!services_.renderer) return false;
  // Fonts, scale and rotation are read here, on the calling side, so the engine's work does not
  // call into the platform layer or the view.
  const morvane::pdf::authoring::PlatformFontTable fonts = getPlatformFontTable();
  const double scale = getScreenScale();
  const double rotation = services_.pageRotation ? services_.pageRotation(page) : 0;
  empdf::PDFRenderer* renderer = services_.renderer;
  const auto work = [&] {
    // Filled locally first, so a failed search leaves the caller's box and area as they were.
    nq::RealRect b, a;
    if (renderer->getParagraphHtml(page, fonts, 0, b, a, html, useSelection, point.x, point.y,
                                   scale, rotation)) {
      box = Normalised(b);
      area = Normalised(a);
    }
  };
  if (services_.postToEngineAndWait)
    services_.postToEngineAndWait(work);
  else
    work();
  return !html.empty();
}

// The first tap opens the editor on the HTML findParagraphAt left behind; a tap while an edit is
// open ends it. Returns 0 when nothing was done and 2 when the tap was used, and the gesture
// methods cast that number to their response.
std::int32_t PVPDFEditToolHandler::handleTapOnParagraph(const nqdoc::PageID& page,
                                                        std::int32_t startMode, double x,
                                                        double y) {
  if (!isPDFEditToolActive()) return 0;
  if (state_ == PDFEditState::None) {
    if (paragraphHTML_.empty()) return 0;
    if (services_.setActiveHandler) services_.setActiveHandler(this);
    // Set before the editor opens, and pageID_ with it, because openParagraphEditor converts
    // coordinates through pageID_.
    state_ = PDFEditState::Resize;
    editorShown_ = false;
    endInProgress_ = false;
    pageID_ = page;
    tapPoint_ = {x, y};
    if (!openParagraphEditor(paragraphHTML_, startMode, paragraphBox_)) {
      // Goes through setEditState, which gives the active handler back and resets the boxes.
      setEditState(PDFEditState::None);
      return 0;
    }
    // Used up, so that a later tap cannot open this paragraph again without a new fetch.
    paragraphHTML_.clear();
    return 2;
  }
  // An editor that was never shown has nothing to commit, so the tap cancels it.
  if (editorShown_)
    handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  else
    handleParagraphEditCancel();
  return 2;
}

void PVPDFEditToolHandler::editParagraphAtPoint(const nqdoc::PageID& page, std::int32_t startMode,
                                                double x, double y) {
  // Only start mode 2 forces the search, which may switch the tool on and looks the paragraph up
  // by the selection.
  if (findParagraphAt(page, startMode == 2, x, y)) handleTapOnParagraph(page, startMode, x, y);
}

// Turns the paragraph's page box into the place of the editor: page to screen, a size check, then
// the scroll offset added. Returns false when the box is too large or the platform layer declines.
bool PVPDFEditToolHandler::openParagraphEditor(const std::string& html, std::int32_t startMode,
                                               const nq::RealRect& pageBox) {
  const nq::RealRect box = Normalised(pageBox);
  nq::RealPoint a{box.xMin, box.yMin}, b{box.xMax, box.yMax};
  if (services_.pageToScreen) {
    a = services_.pageToScreen(pageID_, a);
    b = services_.pageToScreen(pageID_, b);
  }
  nq::RealRect screen = Normalised({a.x, a.y, b.x, b.y});
  if (services_.displayedPageSize) {
    // A box more than twice the page's displayed size is not edited.
    const nq::RealPoint size = services_.displayedPageSize(pageID_);
    // The page size is cut to whole units first: a page shown 600.7 wide allows a box of up to
    // 1200, and exactly 1200 still passes.
    if (screen.xMax - screen.xMin > 2 * std::trunc(size.x) ||
        screen.yMax - screen.yMin > 2 * std::trunc(size.y))
      return false;
  }
  if (services_.scrollOffset) {
    const nq::RealPoint offset = services_.scrollOffset();
    screen = Normalised({screen.xMin + offset.x, screen.yMin + offset.y, screen.xMax + offset.x,
                         screen.yMax + offset.y});
  }
  return startParagraphEditing(html, startMode, screen.xMin, screen.yMin, screen.xMax, screen.yMax);
}

// The editor's present box in page coordinates of pageID_. The edges are ordered before and after
// the conversion, as a rotated page can swap them. Without the service the screen box is returned
// as it is.
nq::RealRect PVPDFEditToolHandler::getEditBoxPageRect() {
  const nq::IntegralRect r = getEditBoxRect();
  const nq::RealRect screen =
      Normalised({double(r.xMin), double(r.yMin), double(r.xMax), double(r.yMax)});
  return services_.screenRectToPage ? Normalised(services_.screenRectToPage(pageID_, screen))
                                    : screen;
}

void PVPDFEditToolHandler::handleParagraphEditBegin() {
  // Grown to cover the editor too, which may reach beyond the paragraph's own area; a later cancel
  // or commit refreshes this larger area.
  refreshArea_ = Union(refreshArea_, getEditBoxPageRect());
  empdf::PDFRenderer* renderer = services_.renderer;
  // Page and area are copied, since the members may belong to another edit by the time the posted
  // work runs.
  const nqdoc::PageID page = pageID_;
  const nq::RealRect area = refreshArea_;
  runOnEngine([this, alive = alive_, renderer, page, area] {
    // The engine is told first and the tiles are asked for afterwards, so the redraw sees the page
    // in its editing state.
    if (renderer) renderer->notifyParagraphEditBegin(page);
    runOnUI([this, alive, page, area] {
      if (!*alive) return;
      endInProgress_ = false;
      updateTilesForParagraph(area, page);
    });
  });
}

// Gives the edit up. If the editor was never shown, all is undone at once on the UI side;
// otherwise the engine is told and the state returns to None only when its answer comes back.
void PVPDFEditToolHandler::handleParagraphEditCancel() {
  if (endInProgress_) return;
  if (!editorShown_) {
    // The engine never heard of the edit.
    setEditState(PDFEditState::None);
    endInProgress_ = false;
    closeEditingUI();
    return;
  }
  // Taken now, because the tool may be switched off before the engine answers. It decides whether
  // the editing views may stay up until the tiles are drawn.
  const bool keep = isPDFEditToolActive();
  endInProgress_ = true;
  empdf::PDFRenderer* renderer = services_.renderer;
  const nqdoc::PageID page = pageID_;
  const nq::RealRect area = refreshArea_;
  runOnEngine([this, alive = alive_, renderer, page, area, keep] {
    if (renderer) renderer->notifyParagraphEditCancel(page);
    runOnUI([this, alive, page, area, keep] {
      if (*alive) finishParagraphEdit(PDFEditPageRefreshType::UpdateTiles, keep, page, area);
    });
  });
  if (keep)
    tearDownEditingUI();
  else
    closeEditingUI();
}

// Ends the edit by one of three ways: a cancel when nothing changed, a commit without a print for
// a deletion, or a print followed by a commit. Every end is reported to trackCommitEvent first,
// with flags of 0 if nothing changed.
void PVPDFEditToolHandler::handleParagraphEditEnd(bool deleteParagraph,
                                                  PDFEditPageRefreshType refresh) {
  // The mask drops whatever else the platform layer reports, so only these four kinds of change
  // can cause a commit.
  std::uint64_t flags =
      hasPendingChanges() & (kEditMoved | kEditResized | kEditTextChanged | kEditBoxChanged);
  if (deleteParagraph) flags |= kEditDelete;
  trackCommitEvent(flags);
  // Nothing changed: a cancel, and no undo record.
  if (!(flags & (kEditMoved | kEditResized | kEditTextChanged | kEditBoxChanged)) &&
      !deleteParagraph) {
    handleParagraphEditCancel();
    return;
  }
  if (endInProgress_) return;
  endInProgress_ = true;
  if (deleteParagraph) {
    // An empty print stands for deletion in the commit, which is why a failed print must not get
    // that far.
    commitRenderedParagraph({}, flags, refresh);
    return;
  }
  // Spans the time until the print is handed over, which may be at once or later. A save that
  // comes in between is noted by docWillSave and made up for after the commit.
  printPending_ = true;
  renderEditedParagraph([this, alive = alive_, flags, refresh](PDFEditRenderedParagraph printed) {
    if (!*alive) return;
    printPending_ = false;
    if (!printed.bytes || printed.length == 0) {
      // Nothing will be committed, so there is nothing to save again.
      saveAfterCommit_ = false;
      // No print is no delete: the paragraph stays as it was.
      showMessage(services_.localizedString ? services_.localizedString("IDS_PARAGRAPH_EDIT_FAILED")
                                            : std::string("The paragraph could not be changed."));
      // handleParagraphEditCancel returns at once while an end is in progress, so the mark has to
      // go first.
      endInProgress_ = false;
      handleParagraphEditCancel();
      return;
    }
    commitRenderedParagraph(printed, flags, refresh);
  });
}

// Prints in place and calls done before returning. The bytes stay with the platform layer until
// releaseRenderedParagraphPDF.
void PVPDFEditToolHandler::renderEditedParagraph(
    std::function<void(PDFEditRenderedParagraph)> done) {
  PDFEditRenderedParagraph printed;
  renderEditedParagraphToPDF(printed.bytes, printed.length);
  done(printed);
}

// Reads everything it needs from the UI side, commits on the engine thread, and finishes in a step
// posted back to the UI. The bytes are passed as a plain pointer, not copied, so they must stay
// valid until that last step releases them.
void PVPDFEditToolHandler::commitRenderedParagraph(const PDFEditRenderedParagraph& printed,
                                                   std::uint64_t flags,
                                                   PDFEditPageRefreshType refresh) {
  const std::uint8_t* const bytes = printed.bytes;
  const std::size_t length = printed.length;
  const std::optional<morvane::pdf::authoring::PrintedPagePlacement> placement = printed.placement;
  const nq::RealRect newRect = getEditBoxPageRect();
  const nq::RealRect oldRect = refreshArea_;
  const std::pair<std::string, std::string> labels = getUndoRedoLabels(flags);
  // The views are kept only for a tile update with the tool still on; a recreation of tiles or no
  // refresh closes them.
  const bool keep = refresh == PDFEditPageRefreshType::UpdateTiles && isPDFEditToolActive();
  empdf::PDFRenderer* renderer = services_.renderer;
  morvane::pdf::transactions::TransactionManager* transactions = services_.transactions;
  const nqdoc::PageID page = pageID_;
  runOnEngine([this, alive = alive_, renderer, transactions, bytes, length, placement, labels, page,
               newRect, oldRect, refresh, keep] {
    bool committed = false;
    if (renderer) {
      // The step is recorded before the commit writes anything, so that
      // the copied print (its content, fonts and the names the page's
      // resources gain) goes under the step's own version of the store:
      // undone, the page's resources are as they were and a save writes
      // none of it; a later edit discards it with the redo tail. A commit
      // that fails takes the step away with whatever it wrote.
      if (transactions) {
        // The step holds the page's edited list for its undo and redo.
        const std::shared_ptr<morvane::pdf::document::PageDisplayList> list =
            renderer->getTransactibleDisplayListPtr(page);
        // Held only while the step is recorded; it is released at the end of this block, before
        // notifyParagraphEditEnd runs.
        morvane::pdf::transactions::TransactionLock lock(
            *transactions, morvane::pdf::transactions::TransactionLock::kRecord);
        transactions->RecordPending(
            lock,
            {morvane::pdf::transactions::NullFunctor(),
             [this, alive, renderer, list, page, newRect,
              oldRect](const morvane::pdf::transactions::TransactionInfo& info) {
               // One function serves both directions: the flag is true after an undo and false for
               // any other phase, such as a redo.
               renderer->executeParagraphEditTransaction(
                   page, info.phase == morvane::pdf::transactions::TransactionInfo::kAfterUndo);
               renderer->setTransactibleDisplyListDirtyStatus(page, info.dirty);
               runOnUI([this, alive, page, newRect, oldRect] {
                 if (!*alive) return;
                 boxesFetched_[page] = false;
                 // Undo and redo move the paragraph between its old and new places, so both have
                 // to be redrawn.
                 updateTilesForDocRects(page, {ToDoc(oldRect), ToDoc(newRect)});
                 resetBBoxes();
               });
             }},
            labels);
      }
      committed = renderer->notifyParagraphEditEnd(bytes, length, page, placement);
      // Only a committed end is undoable; a failed one left the page as it
      // was.
      if (transactions) {
        // The pending step is always closed one way or the other, so none is left open for the
        // next edit.
        if (committed)
          transactions->CommitPending();
        else
          transactions->AbandonPending();
      }
    }
    runOnUI([this, alive, page, newRect, refresh, keep, committed, labels] {
      if (!*alive) return;
      // The engine is done with the bytes by now, so the platform layer may drop them. A failed
      // commit releases them too.
      releaseRenderedParagraphPDF();
      boxesFetched_[page] = false;
      if (committed && services_.updateUndoRedoStateForEdit)
        services_.updateUndoRedoStateForEdit(labels.first);
      finishParagraphEdit(refresh, keep, page, newRect);
      // The exchange comes first in the test, so the wish is cleared even when the commit failed
      // and cannot trigger a save after some later edit.
      if (std::exchange(saveAfterCommit_, false) && committed && services_.saveDocument)
        services_.saveDocument();
    });
  });
  if (refresh != PDFEditPageRefreshType::UpdateTiles || !keep)
    closeEditingUI();
  else
    tearDownEditingUI();
}

// The last UI step of a cancel or commit. The state goes back to None before tiles are requested,
// so the handler is free even if no tiles ever come; only waitingForTiles_ then holds new edits
// back.
void PVPDFEditToolHandler::finishParagraphEdit(PDFEditPageRefreshType refresh, bool keep,
                                               const nqdoc::PageID& page,
                                               const nq::RealRect& rect) {
  setEditState(PDFEditState::None);
  endInProgress_ = false;
  if (refresh == PDFEditPageRefreshType::RecreateTiles) {
    recreateTilesForParagraph(rect);
    return;
  }
  if (refresh == PDFEditPageRefreshType::NoRefresh) return;
  const std::int64_t id = updateTilesForParagraph(rect, page);
  if (keep) {
    // Asked again, because the tool may have been switched off while the engine worked; then
    // nothing is left to wait for.
    if (!isPDFEditToolActive()) {
      releaseEditingViews();
    } else {
      // The edited text stays in the editor until its tiles are drawn.
      waitingForTiles_ = true;
      // TilesUpdated compares against this number to know when the views can go.
      pendingTileRequest_ = id;
    }
  }
}

// Fetches the paragraph anew at the last tap's point and page, as its HTML may have changed, and
// opens it in start mode 0. The HTML is cleared only once the editor has opened.
void PVPDFEditToolHandler::reopenParagraphEditor() {
  if (fetchParagraphHTML(paragraphHTML_, paragraphBox_, refreshArea_, tapPoint_, pageID_,
                         startedFromSelection_) &&
      openParagraphEditor(paragraphHTML_, 0, paragraphBox_))
    paragraphHTML_.clear();
}

// Leaving None makes this the active handler; returning to None gives that up and resets the
// boxes. Setting the present state again does nothing, so neither happens twice.
void PVPDFEditToolHandler::setEditState(PDFEditState state) {
  if (state == state_) return;
  if (state_ == PDFEditState::None) {
    if (services_.setActiveHandler) services_.setActiveHandler(this);
  } else if (state == PDFEditState::None) {
    if (services_.setActiveHandler) services_.setActiveHandler(nullptr);
    resetBBoxes();
  }
  // Stored before the notification, so editStateChanged already finds the new state.
  state_ = state;
  editStateChanged(state);
}

void PVPDFEditToolHandler::onPDFEditToolActiveChanged(bool active) {
  if (active) return;
  if (isEditing()) handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  // With the tool off the views are released now, without waiting for the tiles. An edit ended
  // just above may still have its engine work to come, and finishParagraphEdit sees the inactive
  // tool then.
  if (waitingForTiles_) {
    releaseEditingViews();
    waitingForTiles_ = false;
  }
}

// One label pair per step, the first change in this order winning: text, delete, move with resize,
// move, resize. Moved and retyped text is thus labelled as a text change. A change of the box
// alone also keeps the text labels. The first of the pair is the undo label.
std::pair<std::string, std::string> PVPDFEditToolHandler::getUndoRedoLabels(std::uint64_t flags) {
  const char* undo = "IDS_UNDO_PARAGRAPH_TEXT";
  const char* redo = "IDS_REDO_PARAGRAPH_TEXT";
  if (flags & kEditTextChanged) {
  } else if (flags & kEditDelete) {
    undo = "IDS_UNDO_PARAGRAPH_DELETE";
    redo = "IDS_REDO_PARAGRAPH_DELETE";
  } else if ((flags & kEditMoved) && (flags & kEditResized)) {
    undo = "IDS_UNDO_TEXT_MOVE_RESIZE";
    redo = "IDS_REDO_TEXT_MOVE_RESIZE";
  } else if (flags & kEditMoved) {
    undo = "IDS_UNDO_PARAGRAPH_MOVE";
    redo = "IDS_REDO_PARAGRAPH_MOVE";
  } else if (flags & kEditResized) {
    undo = "IDS_UNDO_PARAGRAPH_RESIZE";
    redo = "IDS_REDO_PARAGRAPH_RESIZE";
  }
  if (!services_.localizedString) return {undo, redo};
  return {services_.localizedString(undo), services_.localizedString(redo)};
}

// Grows the rectangle by a tenth of its size on each side, cut to whole units: 100 to 355 is 255
// wide, grows by 25 and becomes 75 to 380. A side shorter than 10 does not grow.
nq::DocRect PVPDFEditToolHandler::expandRectForRefresh(const nq::DocRect& rect) {
  const double dx = std::trunc((rect.xMax - rect.xMin) * 0.1);
  const double dy = std::trunc((rect.yMax - rect.yMin) * 0.1);
  nq::DocRect grown{rect.xMin - dx, rect.yMin - dy, rect.xMax + dx, rect.yMax + dy};
  // A reversed rectangle has a negative growth and so widens outward as well: 100 to 0 becomes 110
  // to -10, and the swap makes it -10 to 110.
  if (grown.xMin > grown.xMax) std::swap(grown.xMin, grown.xMax);
  if (grown.yMin > grown.yMax) std::swap(grown.yMin, grown.yMax);
  return grown;
}

// Returns the number of the tile request, or 0 without the service.
std::int64_t PVPDFEditToolHandler::updateTilesForDocRects(const nqdoc::PageID& page,
                                                          const std::vector<nq::DocRect>& rects) {
  std::vector<nq::DocRect> grown;
  for (const nq::DocRect& r : rects) grown.push_back(expandRectForRefresh(r));
  return services_.updateTiles ? services_.updateTiles(page, grown) : 0;
}

std::int64_t PVPDFEditToolHandler::updateTilesForParagraph(const nq::RealRect& rect,
                                                           const nqdoc::PageID& page) {
  return updateTilesForDocRects(page, {ToDoc(rect)});
}

void PVPDFEditToolHandler::recreateTilesForParagraph(const nq::RealRect& rect) {
  if (services_.recreateTiles)
    services_.recreateTiles(pageID_, {expandRectForRefresh(ToDoc(rect))});
}

// Waits for the engine's answer, so the lambda may write to the local result. Without a renderer
// the answer is false.
bool PVPDFEditToolHandler::doPointsBelongToSameParagraph(double x1, double y1, double x2, double y2,
                                                         const nqdoc::PageID& page) {
  if (!services_.renderer) return false;
  bool same = false;
  const double rotation = services_.pageRotation ? services_.pageRotation(page) : 0;
  const auto work = [&] {
    same = services_.renderer->doPointsBelongToSameParagraph(page, x1, y1, x2, y2, rotation);
  };
  if (services_.postToEngineAndWait)
    services_.postToEngineAndWait(work);
  else
    work();
  return same;
}

// Starts at most one fetch per page at a time; calls made while one is pending are dropped. The
// result arrives later on the UI side, which is told through resetBBoxes.
void PVPDFEditToolHandler::fetchParagraphBBoxes(const nqdoc::PageID& page) {
  if (boxFetchPending_[page] || !services_.renderer) return;
  boxFetchPending_[page] = true;
  empdf::PDFRenderer* renderer = services_.renderer;
  const double rotation = services_.pageRotation ? services_.pageRotation(page) : 0;
  runOnEngine([this, alive = alive_, renderer, page, rotation] {
    std::vector<morvane::Rectangle> boxes = renderer->computeParagraphBboxCoords(page, rotation);
    // Mutable, so that the captured boxes can be moved into the map and not copied.
    runOnUI([this, alive, page, boxes = std::move(boxes)]() mutable {
      if (!*alive) return;
      boxesByPage_[page] = std::move(boxes);
      // Set after the boxes are in place and before resetBBoxes, which may ask for them at once.
      boxesFetched_[page] = true;
      boxFetchPending_[page] = false;
      resetBBoxes();
    });
  });
}

bool PVPDFEditToolHandler::hasParagraphBBoxes(const nqdoc::PageID& page) {
  // A page not seen before gets an entry of false.
  return boxesFetched_[page];
}

// Returns a copy, empty for a page never fetched. After a change of the page these can be the
// former boxes, so ask hasParagraphBBoxes first.
std::vector<morvane::Rectangle> PVPDFEditToolHandler::getParagraphBBoxes(
    const nqdoc::PageID& page) {
  return boxesByPage_[page];
}

}  // namespace folivo
