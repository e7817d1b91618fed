// PVPDFEditToolHandler: the platform-neutral half of the paragraph editor.
// It decides when a tap starts, commits or cancels the editing of one
// paragraph, asks the renderer for the paragraph's HTML and for the hooks
// that hide, replace or restore it, records each commit as an undoable
// edit of the document, and keeps the per-page paragraph boxes of the box
// overlay. What shows and edits the paragraph on screen is a platform
// subclass's, through the pure virtual operations.
//
// Threads: all of the handler's state is the UI thread's. Engine work goes
// through the view services' engine posts; their results come back as UI
// posts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docapi/nq/geometry.h"
#include "docapi/nq/utilities.h"
#include "engine/authoring/font_family.h"
#include "engine/authoring/printed_page.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/rectangle.h"
#include "viewer/core/kn_doc_view_handler.h"

namespace empdf {
class PDFRenderer;
}

namespace morvane::pdf::transactions {
class TransactionManager;
}

namespace folivo {

enum class PDFEditState : std::int32_t { Resize = 0, Move = 1, Typing = 2, None = 3 };

enum class PDFEditPageRefreshType : std::int32_t {
  // The new box's tiles updated; the editor's views stay until drawn.
  UpdateTiles = 0,
  RecreateTiles = 1,
  NoRefresh = 2,
};

// The printed paragraph handed to the engine: its bytes (null: none made)
// and, when the print could not be placed as it was made, where it goes.
struct PDFEditRenderedParagraph {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  std::optional<morvane::pdf::authoring::PrintedPagePlacement> placement;
};

// Commit flags: what the platform layer reports of an edit.
inline constexpr std::uint64_t kEditMoved = 1;
inline constexpr std::uint64_t kEditResized = std::uint64_t{1} << 8;
inline constexpr std::uint64_t kEditTextChanged = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kEditDelete = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kEditBoxChanged = std::uint64_t{1} << 32;

// What the handler needs of its document's view manager and engine.
struct PDFEditViewServices {
  // Posts to the engine thread (not preemptible); the second waits.
  std::function<void(std::function<void()>)> postToEngine;
  std::function<void(std::function<void()>)> postToEngineAndWait;
  std::function<void(std::function<void()>)> postToUI;
  std::function<nq::RealPoint(const nqdoc::PageID&, nq::RealPoint canvas)> canvasToPage;
  std::function<nq::RealPoint(const nqdoc::PageID&, nq::RealPoint page)> pageToScreen;
  std::function<nq::RealRect(const nqdoc::PageID&, nq::RealRect screen)> screenRectToPage;
  // Canvas pixels of the scroll offset.
  std::function<nq::RealPoint()> scrollOffset;
  // The page's displayed size in pixels (page size times zoom).
  std::function<nq::RealPoint(const nqdoc::PageID&)> displayedPageSize;
  std::function<nqdoc::PageID(std::int32_t y)> pageAtOffset;
  std::function<std::int32_t(const nqdoc::PageID&)> pageRotation;
  std::function<std::int64_t(const nqdoc::PageID&, const std::vector<nq::DocRect>&)> updateTiles;
  std::function<void(const nqdoc::PageID&, const std::vector<nq::DocRect>&)> recreateTiles;
  std::function<void(KNDocViewHandler*)> setActiveHandler;
  std::function<bool()> canDeactivateActiveHandler;
  std::function<void()> deactivateActiveHandler;
  std::function<void(const std::string& undo)> updateUndoRedoStateForEdit;
  std::function<std::string(const std::string& key)> localizedString;
  // Saves the document again: a save that came while a commit waited for
  // its print wrote the document without the paragraph.
  std::function<void()> saveDocument;
  empdf::PDFRenderer* renderer = nullptr;
  morvane::pdf::transactions::TransactionManager* transactions = nullptr;
  // The manager itself, for the platform part's views (null in tests
  // that fake the rest).
  KNDocViewManager* viewManager = nullptr;
};

// A document's view manager as the handler's services: engine posts on
// the document's engine thread, UI posts on the main loop, coordinates,
// tiles, handlers and undo state through the manager, the document's
// renderer (null until it has one) and transaction list.
PDFEditViewServices MakePDFEditViewServices(KNDocViewManager& manager);

struct PageIDHash {
  std::size_t operator()(const nqdoc::PageID& page) const {
    return page.m_map ? static_cast<std::size_t>(page.m_id) : 0;
  }
};

class PVPDFEditToolHandler : public KNDocViewHandler {
 public:
  explicit PVPDFEditToolHandler(PDFEditViewServices services);
  ~PVPDFEditToolHandler() override;

  // ---- Made for a view manager.
  // The platform layer's part of the factory: its handler over the view
  // services given.
  using PlatformFactory = std::function<std::unique_ptr<PVPDFEditToolHandler>(PDFEditViewServices)>;
  // Installs the platform's factory, and this class's into the view
  // managers made from now on; an empty one installs none.
  static void installFactory(PlatformFactory factory);
  // The static factory: no handler when the document refuses changes to
  // its content, has no renderer yet, or no platform factory is
  // installed; else the platform's handler over the manager's services,
  // added to its handlers (which own it).
  static PVPDFEditToolHandler* create(KNDocViewManager& manager);

  // ---- The view manager's events.
  void DidGoToPage(const nqdoc::PageID& page, bool animate) override;
  void UpdatePagesInfo() override;
  void TilesUpdated(std::int64_t requestId) override;
  void ViewModeChanged(PDFViewMode mode) override;
  std::int32_t GesturePriority() override { return -200; }
  bool WantsTapGesture(bool wantedPreviously, GestureID id, const nqdoc::PageID& page,
                       KNPoint point) override;
  GestureResponse HandleTapGesture(bool handledPreviously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;
  bool WantsDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDoubleTapGesture(bool handledPreviously, GestureID id,
                                         const nqdoc::PageID& page, KNPoint point) override;
  bool WantsLongPressGesture(GestureID, const nqdoc::PageID&, KNPoint) override {
    return isEditing();
  }
  GestureResponse HandleLongPressGesture(bool, GestureID, GesturePhase, const nqdoc::PageID&,
                                         KNPoint) override {
    return isEditing() ? GestureResponse::HandledAndStop : GestureResponse::NotHandled;
  }
  void docWillSave() override;
  void deactivate() override;

  // ---- The platform's part.
  virtual bool startParagraphEditing(const std::string& html, std::int32_t startMode, double xMin,
                                     double yMin, double xMax, double yMax) = 0;
  virtual double getScreenScale() = 0;
  virtual nq::IntegralRect getEditBoxRect() = 0;
  virtual bool isPDFEditToolActive() = 0;
  virtual bool switchToEditPDFTool() = 0;
  virtual morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() = 0;
  virtual void tearDownEditingUI() = 0;
  virtual void releaseEditingViews() = 0;
  virtual void closeEditingUI() {
    tearDownEditingUI();
    releaseEditingViews();
  }
  // A one-page PDF of the edited paragraph placed where the edit box is;
  // both left 0 when it fails.
  virtual void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) = 0;
  // The same handed to done, at once or later on the UI thread (a print
  // that takes the main loop's turns); the commit waits for it, taking no
  // tap meanwhile. By default renderEditedParagraphToPDF's, unplaced.
  virtual void renderEditedParagraph(std::function<void(PDFEditRenderedParagraph)> done);
  virtual void updateBBoxesDisplay() = 0;
  virtual void resetBBoxes() = 0;
  // Commit flags bits 0, 8, 16 and 32.
  virtual std::uint64_t hasPendingChanges() = 0;
  virtual void releaseRenderedParagraphPDF() = 0;
  virtual void showMessage(const std::string& text) = 0;
  virtual void trackCommitEvent(std::uint64_t flags) = 0;

  // ---- The two halves of a tap, and the engine hooks of one edit.
  bool findParagraphAt(const nqdoc::PageID& page, bool force, double x, double y);
  std::int32_t handleTapOnParagraph(const nqdoc::PageID& page, std::int32_t startMode, double x,
                                    double y);
  void editParagraphAtPoint(const nqdoc::PageID& page, std::int32_t startMode, double x, double y);
  bool fetchParagraphHTML(std::string& html, nq::RealRect& box, nq::RealRect& area,
                          nq::RealPoint point, const nqdoc::PageID& page, bool useSelection);
  bool doPointsBelongToSameParagraph(double x1, double y1, double x2, double y2,
                                     const nqdoc::PageID& page);
  void fetchParagraphBBoxes(const nqdoc::PageID& page);
  bool hasParagraphBBoxes(const nqdoc::PageID& page);
  std::vector<morvane::Rectangle> getParagraphBBoxes(const nqdoc::PageID& page);
  // Called by the platform layer once the editor is visible.
  void handleParagraphEditBegin();
  void handleParagraphEditCancel();
  void handleParagraphEditEnd(bool deleteParagraph, PDFEditPageRefreshType refresh);
  void reopenParagraphEditor();
  void setEditState(PDFEditState state);
  bool isEditing() const { return state_ != PDFEditState::None; }
  PDFEditState editState() const { return state_; }
  nqdoc::PageID getPageID() const { return pageID_; }
  nq::RealRect getEditBoxPageRect();
  void onPDFEditToolActiveChanged(bool active);
  // {undo label, redo label} of the commit flags.
  std::pair<std::string, std::string> getUndoRedoLabels(std::uint64_t flags);
  // Each side grown by 10 % of the width and height (whole units), normalised.
  static nq::DocRect expandRectForRefresh(const nq::DocRect& rect);

  bool endInProgress() const { return endInProgress_; }
  // A commit waits for the platform's print.
  bool printPending() const { return printPending_; }
  bool waitingForTiles() const { return waitingForTiles_; }
  const nq::RealRect& paragraphBox() const { return paragraphBox_; }
  const nq::RealRect& refreshArea() const { return refreshArea_; }

 protected:
  // After each change of the editing state (None once an edit has ended).
  virtual void editStateChanged(PDFEditState) {}
  // Set by the platform layer when the editor has become visible.
  bool editorShown_ = false;
  PDFEditViewServices services_;

 private:
  bool openParagraphEditor(const std::string& html, std::int32_t startMode,
                           const nq::RealRect& box);
  void finishParagraphEdit(PDFEditPageRefreshType refresh, bool keep, const nqdoc::PageID& page,
                           const nq::RealRect& rect);
  std::int64_t updateTilesForDocRects(const nqdoc::PageID& page,
                                      const std::vector<nq::DocRect>& rects);
  std::int64_t updateTilesForParagraph(const nq::RealRect& rect, const nqdoc::PageID& page);
  void recreateTilesForParagraph(const nq::RealRect& rect);
  void runOnEngine(std::function<void()> work);
  void runOnUI(std::function<void()> work);
  // The commit once the print is there (none for a delete).
  void commitRenderedParagraph(const PDFEditRenderedParagraph& printed, std::uint64_t flags,
                               PDFEditPageRefreshType refresh);

  bool endInProgress_ = false;
  bool printPending_ = false;
  // A save came while the print was pending: the document is saved again
  // once the commit is in it.
  bool saveAfterCommit_ = false;
  bool waitingForTiles_ = false;
  std::int64_t pendingTileRequest_ = 0;
  bool tapWanted_ = false;
  GestureResponse tapResponse_ = GestureResponse::NotHandled;
  PDFEditState state_ = PDFEditState::None;
  nqdoc::PageID pageID_;
  nq::RealPoint tapPoint_;
  bool startedFromSelection_ = false;
  nq::RealRect paragraphBox_;
  nq::RealRect refreshArea_;
  std::string paragraphHTML_;
  std::unordered_map<nqdoc::PageID, std::vector<morvane::Rectangle>, PageIDHash> boxesByPage_;
  std::unordered_map<nqdoc::PageID, bool, PageIDHash> boxFetchPending_;
  std::unordered_map<nqdoc::PageID, bool, PageIDHash> boxesFetched_;
  // Lives as long as the handler: posted work holds it to tell whether
  // the handler is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace folivo
