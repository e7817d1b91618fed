// PVPDFEditToolHandlerIOS: the paragraph editor on the desktop. It joins
// the platform-neutral tool handler to its view manager: the outlines of
// the editable paragraphs while the tool is on, and for one paragraph at a
// time the web session laid over the page inside the edit box, whose
// prints go back to the engine placed where the box stands. The toolbar
// sits at the bottom of the document screen while a paragraph is open.
//
// Geometry: the edit box holds the web view whole; the view's first
// insetY points are the page's top inset, so the text starts insetY below
// the box's top, where the paragraph's top was. The text's area (the web
// view less that inset) is the edit box rectangle the engine hears of.
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/comments/pv_generic_selection_view.h"
#include "viewer/textedit/pv_pdf_edit_bbox_display_manager.h"
#include "viewer/textedit/pv_pdf_edit_context_menu.h"
#include "viewer/textedit/pv_pdf_edit_property_picker_handler.h"
#include "viewer/textedit/pv_pdf_edit_toolbar.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

namespace folivo {

class PVPDFEditToolHandlerIOS : public PVPDFEditToolHandler {
 public:
  // The vertical inset of the text in the web view at scale 1.
  static constexpr double kInsetY = 28;
  // The first web view, before the page reports its size.
  static constexpr double kInitialHeight = 57;

  explicit PVPDFEditToolHandlerIOS(PDFEditViewServices services);
  ~PVPDFEditToolHandlerIOS() override;

  // Installs this class as the platform part of the view managers' factory.
  static void installAsPlatformFactory();

  // The editing mode's switch: on shows the outlines, off commits an open
  // edit and hides them.
  void setPDFEditToolActive(bool active);
  // Ends the open edit (Done): a commit, or a cancel when nothing changed.
  void doneEditing();
  // Escape: the paragraph as it was.
  void cancelEditing();
  // done once no paragraph is open and no commit is under way (at once
  // when none is): a close waits for the print to reach the document.
  void whenEditEnded(std::function<void()> done);
  // The toolbar's commands.
  void applyBold();
  void applyItalic();
  void fontSizeUp();
  void fontSizeDown();
  // The toolbar's colour swatch: the colour picker in a popover over it.
  void pickColor();
  // The toolbar's font: the installed families, then a family's faces,
  // each in a popover over the font's item.
  void pickFont();
  PVPDFEditPropertyPickerHandler* propertyPicker() const { return pickers_.get(); }
  // ---- The box's states (the context menu's items).
  // The box selected (Resize): the caret leaves the text, the grabbers
  // resize the box.
  void selectEditBox();
  // Back to the text (Typing), the caret at its end.
  void editParagraph();
  // Move: the box follows a drag; Cancel puts it back where the move began.
  void moveParagraph();
  void cancelParagraphMove();
  void doneParagraphMove();
  void selectAllText();
  void deleteParagraph();
  // The menu over the box for its state (none while typing), where the
  // box stands.
  void showUpdatedContextMenu();
  const std::shared_ptr<PVPDFEditContextMenu>& contextMenu() const { return contextMenu_; }
  // The box in screen pixels, for the menu.
  nq::IntegralRect getContextMenuRect() { return getEditBoxRect(); }
  PVPDFEditWebSession* session() const { return session_.get(); }
  const std::shared_ptr<PVGenericSelectionView>& editBox() const { return editBox_; }
  const std::shared_ptr<PVPDFEditToolbar>& toolbar() const { return toolbar_; }
  PVPDFEditBBoxDisplayManager* bboxDisplay() const { return bboxDisplay_.get(); }

  // ---- The platform's part.
  bool startParagraphEditing(const std::string& html, std::int32_t startMode, double xMin,
                             double yMin, double xMax, double yMax) override;
  double getScreenScale() override;
  nq::IntegralRect getEditBoxRect() override;
  bool isPDFEditToolActive() override { return toolActive_; }
  // The window switches tools itself (E).
  bool switchToEditPDFTool() override { return false; }
  morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() override;
  void tearDownEditingUI() override;
  void releaseEditingViews() override;
  void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) override;
  void renderEditedParagraph(std::function<void(PDFEditRenderedParagraph)> done) override;
  void updateBBoxesDisplay() override;
  void resetBBoxes() override;
  std::uint64_t hasPendingChanges() override;
  void releaseRenderedParagraphPDF() override { renderedPDF_.clear(); }
  void showMessage(const std::string& text) override;
  void trackCommitEvent(std::uint64_t) override {}

  // ---- Zooms: the box keeps its text over the page's.
  void UpdateZoom(double zoom, nq::IntegralSize galleySize, nq::IntegralPoint scrollOffset,
                  bool animate) override;
  // The text's origin (page space) where the box stands now.
  nq::RealPoint getContentOriginInPage();
  // Lays the web view out again at the current zoom with its text's
  // origin at origin (page space).
  void relayoutEditor(nq::RealPoint origin);

  // ---- Drags on the box: a grabber resizes it, in Move the box follows.
  bool WantsDragGesture(GestureID id, const nqdoc::PageID& page, KNPoint point) override;
  GestureResponse HandleDragGesture(bool handledPreviously, GestureID id, GesturePhase phase,
                                    const nqdoc::PageID& page, KNPoint point) override;
  // A long press on the box selects it and shows its menu.
  GestureResponse HandleLongPressGesture(bool handledPreviously, GestureID id, GesturePhase phase,
                                         const nqdoc::PageID& page, KNPoint point) override;

 protected:
  void editStateChanged(PDFEditState state) override;

 private:
  void sizeChanged(double width, double height, bool firstDisplay);
  // The right edge of the edited page on the canvas, in points.
  std::optional<double> pageRightEdgePoints() const;
  void toolbarChanged(const PDFEditToolbarState& state);
  // What a drag at the point (canvas points) takes: a visible grabber, or
  // the box itself while it moves.
  std::optional<PVGenericSelectionView::Grabber> grabberAt(platform::ui::Point point) const;
  // A drag's phase at the point (canvas points) on the box or a grabber.
  GestureResponse dragEditBox(GesturePhase phase, platform::ui::Point at);
  // The box's own drag: a press on the box or a grabber lands on the box,
  // not on the page's gesture view beneath it, so the box listens itself
  // (else the pages would scroll under the pointer instead).
  void listenForBoxDrags();
  void handleGSVMoveResizeEnded();
  void handleGSVResized();
  // A secondary click or long press on the box: selected, with its menu.
  void contextMenuAsked();
  void makeContextMenu();
  // A list popover over the anchor; chosen gets the row picked once the
  // popover has gone.
  void presentFontList(std::vector<std::string> entries, std::optional<std::size_t> marked,
                       const std::shared_ptr<platform::ui::View>& anchor,
                       std::function<void(std::size_t row)> chosen);
  // The text's area in canvas points.
  platform::ui::Rect textFramePoints() const;
  PDFEditBBoxServices bboxServices();

  bool toolActive_ = false;
  std::unique_ptr<PVPDFEditWebSession> session_;
  std::shared_ptr<PVGenericSelectionView> editBox_;
  std::shared_ptr<PVPDFEditToolbar> toolbar_;
  std::unique_ptr<PVPDFEditBBoxDisplayManager> bboxDisplay_;
  // The menu's document controller: this handler's view manager.
  std::shared_ptr<PKNDocControllerProtocol> menuHost_;
  std::shared_ptr<PVPDFEditContextMenu> contextMenu_;
  std::unique_ptr<PVPDFEditPropertyPickerHandler> pickers_;
  // The popover the picker handler presented.
  std::shared_ptr<platform::ui::ViewController> popover_;
  // Replaced when an editor is torn down: a list's choice that arrives
  // after is dropped.
  std::shared_ptr<bool> editorAlive_ = std::make_shared<bool>(true);
  std::string renderedPDF_;
  // Canvas points at which the editor opened.
  platform::ui::Rect openRect_;
  // The zoom the editor opened at and the zoom its box was last laid out
  // at, the text's origin then (page space) and the top inset in points.
  double zoomAtStart_ = 1;
  double layoutZoom_ = 1;
  nq::RealPoint contentOrigin_;
  // Where a move began (page space), for its Cancel.
  nq::RealPoint moveOrigin_;
  bool dragging_ = false;
  struct BoxDrag;
  std::shared_ptr<BoxDrag> boxDrag_;
  double insetYPoints_ = kInsetY;
  nq::RealRect initialBoxPageRect_;
  std::vector<std::function<void()>> whenEnded_;
};

}  // namespace folivo
