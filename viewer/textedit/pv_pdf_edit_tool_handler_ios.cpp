// The paragraph editor on the desktop: outlines, the web session in its
// edit box over the page, the toolbar, and the placed print.
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/files/files.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

namespace {

constexpr char kResourceBundle[] = "PDFViewerResources";

}  // namespace

PVPDFEditToolHandlerIOS::PVPDFEditToolHandlerIOS(PDFEditViewServices services)
    : PVPDFEditToolHandler(std::move(services)) {}

PVPDFEditToolHandlerIOS::~PVPDFEditToolHandlerIOS() {
  if (editBox_ && services_.viewManager) services_.viewManager->detachPlatformView(editBox_);
  if (toolbar_) toolbar_->RemoveFromSuperview();
  if (bboxDisplay_) bboxDisplay_->hideAllBoundingBoxes();
}

void PVPDFEditToolHandlerIOS::installAsPlatformFactory() {
  installFactory([](PDFEditViewServices services) -> std::unique_ptr<PVPDFEditToolHandler> {
    return std::make_unique<PVPDFEditToolHandlerIOS>(std::move(services));
  });
}

PDFEditBBoxServices PVPDFEditToolHandlerIOS::bboxServices() {
  PDFEditBBoxServices s;
  KNDocViewManager* const manager = services_.viewManager;
  s.viewMode = [manager] { return manager ? manager->getViewMode() : PDFViewMode::Invalid; };
  s.toolActive = [this] { return toolActive_; };
  s.visiblePages = [manager] {
    std::vector<nqdoc::PageID> pages;
    if (manager)
      for (const auto& [page, rect] : manager->getViewContext().visiblePages) pages.push_back(page);
    return pages;
  };
  s.visibleBand = [manager] {
    std::pair<std::int32_t, std::int32_t> band{0, 0};
    if (!manager) return band;
    bool first = true;
    for (const auto& [page, rect] : manager->getViewContext().visiblePages) {
      band.first = first ? rect.yMin : std::min(band.first, rect.yMin);
      band.second = first ? rect.yMax : std::max(band.second, rect.yMax);
      first = false;
    }
    return band;
  };
  s.hasParagraphBoxes = [this](const nqdoc::PageID& page) { return hasParagraphBBoxes(page); };
  s.paragraphBoxes = [this](const nqdoc::PageID& page) { return getParagraphBBoxes(page); };
  s.fetchParagraphBoxes = [this](const nqdoc::PageID& page) { fetchParagraphBBoxes(page); };
  s.pageToCanvasPoints = [manager](const nqdoc::PageID& page, const nq::RealRect& r) {
    if (!manager) return platform::ui::Rect{};
    const nq::IntegralRect canvas =
        manager->convertPageRectToCanvas({r.xMin, r.yMin, r.xMax, r.yMax}, page);
    const double scale = nq::getScreenScale();
    const double x0 = std::min(canvas.xMin, canvas.xMax) / scale;
    const double y0 = std::min(canvas.yMin, canvas.yMax) / scale;
    return platform::ui::Rect{x0, y0, std::abs(canvas.xMax - canvas.xMin) / scale,
                              std::abs(canvas.yMax - canvas.yMin) / scale};
  };
  s.attach = [manager](const std::shared_ptr<platform::ui::View>& view) {
    // Outlines only show: the clicks go to the page under them.
    view->set_user_interaction_enabled(false);
    if (manager) manager->attachPlatformView(view, nqdoc::PageID{});
  };
  s.detach = [manager](const std::shared_ptr<platform::ui::View>& view) {
    if (manager) manager->detachPlatformView(view);
  };
  return s;
}

void PVPDFEditToolHandlerIOS::setPDFEditToolActive(bool active) {
  if (active == toolActive_) return;
  toolActive_ = active;
  onPDFEditToolActiveChanged(active);
  if (active) {
    bboxDisplay_ = std::make_unique<PVPDFEditBBoxDisplayManager>(bboxServices());
    bboxDisplay_->updateBBoxesDisplayIfNeeded();
  } else if (bboxDisplay_) {
    bboxDisplay_->hideAllBoundingBoxes();
    bboxDisplay_.reset();
  }
}

void PVPDFEditToolHandlerIOS::doneEditing() {
  if (isEditing() && !endInProgress()) handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
}

void PVPDFEditToolHandlerIOS::cancelEditing() {
  if (isEditing()) handleParagraphEditCancel();
}

void PVPDFEditToolHandlerIOS::whenEditEnded(std::function<void()> done) {
  if (!isEditing() && !endInProgress()) {
    done();
    return;
  }
  whenEnded_.push_back(std::move(done));
  doneEditing();
}

void PVPDFEditToolHandlerIOS::editStateChanged(PDFEditState state) {
  if (state != PDFEditState::None) return;
  for (std::function<void()>& done : std::exchange(whenEnded_, {})) done();
}

void PVPDFEditToolHandlerIOS::applyBold() {
  if (session_) session_->applyBold();
}
void PVPDFEditToolHandlerIOS::applyItalic() {
  if (session_) session_->applyItalic();
}
void PVPDFEditToolHandlerIOS::fontSizeUp() {
  if (session_) session_->fontSizeUp();
}
void PVPDFEditToolHandlerIOS::fontSizeDown() {
  if (session_) session_->fontSizeDown();
}

bool PVPDFEditToolHandlerIOS::startParagraphEditing(const std::string& html, std::int32_t startMode,
                                                    double xMin, double yMin, double xMax,
                                                    double yMax) {
  KNDocViewManager* const manager = services_.viewManager;
  if (editBox_ || !manager) return false;
  const std::optional<platform::files::ResourceBundle> bundle =
      platform::files::ResourceBundle::Named(kResourceBundle);
  if (!bundle) return false;
  const std::optional<std::string> page = PVPDFEditWebSession::ReadEditingPage(bundle->folder());
  if (!page) return false;
  const double scale = nq::getScreenScale();
  zoomAtStart_ = layoutZoom_ = manager->getZoom();
  insetYPoints_ = kInsetY;
  openRect_ = {xMin / scale, yMin / scale, (xMax - xMin) / scale, (yMax - yMin) / scale};
  const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
  PVPDFEditWebSession::Client client;
  client.setGesturesDisabled = [manager](bool disabled) {
    if (disabled)
      manager->disableGestures(KNDocViewManager::kGestureParagraphEdit);
    else
      manager->enableGestures(KNDocViewManager::kGestureParagraphEdit);
  };
  client.sizeChanged = [this](double width, double height, bool first) {
    sizeChanged(width, height, first);
  };
  client.toolbarChanged = [this](const PDFEditToolbarState& state) { toolbarChanged(state); };
  session_ = std::make_unique<PVPDFEditWebSession>(
      std::move(client), fonts, getPlatformFontTable());
  // Five times as wide as the paragraph, so nothing wraps before the page
  // has measured the text.
  const double width = std::max(1.0, 5 * openRect_.width());
  session_->open(bundle->folder(), *page, html, startMode, width, true);
  editBox_ = std::make_shared<PVGenericSelectionView>(
      platform::ui::Rect{openRect_.x(), openRect_.y() - kInsetY, width, kInitialHeight},
      session_->webView(), platform::ui::Point{0, 0}, std::nullopt, false);
  editBox_->set_accessibility_label("Paragraph editor");
  editBox_->setResizeGrabbersVisibility(false);
  // Unseen until the page has measured the text, but drawn: a web view
  // not on screen runs no frame, and the page measures on a frame.
  editBox_->set_alpha(0);
  manager->attachPlatformView(editBox_, nqdoc::PageID{});
  return true;
}

platform::ui::Rect PVPDFEditToolHandlerIOS::textFramePoints() const {
  if (!editBox_) return {};
  const platform::ui::Rect f = editBox_->frame();
  return {f.x(), f.y() + insetYPoints_, f.width(), std::max(0.0, f.height() - insetYPoints_)};
}

nq::RealPoint PVPDFEditToolHandlerIOS::getContentOriginInPage() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !manager) return {};
  const platform::ui::Rect text = textFramePoints();
  const double scale = nq::getScreenScale();
  nq::RealPoint origin;
  manager->convertCanvasToPage(origin.x, origin.y, getPageID(), text.x() * scale, text.y() * scale);
  return origin;
}

void PVPDFEditToolHandlerIOS::UpdateZoom(double zoom, nq::IntegralSize, nq::IntegralPoint, bool) {
  // The box's frame is in the canvas's points: at another zoom it stands
  // over other text until laid out again.
  if (!editBox_ || !session_ || !editorShown_ || endInProgress()) return;
  if (!std::isfinite(zoom) || zoom <= 0 || std::abs(zoom - layoutZoom_) <= 1e-9 * layoutZoom_) return;
  session_->fixTextDimensions();
  relayoutEditor(contentOrigin_);
  updateBBoxesDisplay();
}

void PVPDFEditToolHandlerIOS::relayoutEditor(nq::RealPoint origin) {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !session_ || !manager) return;
  double cx = 0, cy = 0;
  manager->convertPageToCanvas(cx, cy, getPageID(), origin.x, origin.y);
  const double scale = nq::getScreenScale();
  const std::optional<PDFEditRelayout> layout =
      PDFEditRelayoutAt(manager->getZoom(), zoomAtStart_, session_->pageWidth(), session_->pageHeight(),
                        session_->insetX(), session_->insetY(), {cx / scale, cy / scale});
  if (!layout) return;
  // The box is the web view whole: its top inset above the text, none
  // below (the page pads the top only).
  const double height = layout->frame.size.height - layout->insetYPoints;
  editBox_->updateContentViewFrame({layout->frame.x(), layout->frame.y(), layout->frame.width(), height},
                                   {0, 0}, false);
  PDFEditRelayout placed = *layout;
  placed.frame.size.height = height;
  session_->relayout(placed);
  insetYPoints_ = layout->insetYPoints;
  layoutZoom_ = manager->getZoom();
  contentOrigin_ = origin;
}

void PVPDFEditToolHandlerIOS::sizeChanged(double width, double height, bool firstDisplay) {
  if (!editBox_) return;
  const platform::ui::Rect f = editBox_->frame();
  // Shown first where the page's lines put the text over the document's.
  const double shift = firstDisplay && session_ ? session_->downwardShift() : 0;
  editBox_->updateContentViewFrame({f.x(), f.y() + shift, width, height}, {0, 0}, false);
  if (!firstDisplay) return;
  handleParagraphEditBegin();
  editBox_->set_alpha(1);
  initialBoxPageRect_ = getEditBoxPageRect();
  contentOrigin_ = getContentOriginInPage();
  editorShown_ = true;
  if (bboxDisplay_) bboxDisplay_->hideBoundingBox(openRect_, getPageID());
  // The desktop's keyboard is always there: the caret goes in at once.
  if (session_) {
    session_->webView()->TakeKeyboardFocus();
    session_->setCursorAtEnd();
    session_->setState(PDFEditState::Typing);
  }
  setEditState(PDFEditState::Typing);
  if (!toolbar_) {
    PDFEditToolbarActions actions;
    actions.bold = [this] { applyBold(); };
    actions.italic = [this] { applyItalic(); };
    actions.sizeUp = [this] { fontSizeUp(); };
    actions.sizeDown = [this] { fontSizeDown(); };
    toolbar_ = std::make_shared<PVPDFEditToolbar>(
        std::move(actions), platform::ui::Color::Rgb(34 / 255.0, 113 / 255.0, 202 / 255.0, 1));
  }
  // At the bottom of the document screen (the pages' scroll view's holder).
  platform::ui::View* pages = editBox_->superview();
  platform::ui::View* screen = pages ? pages->superview() : nullptr;
  if (screen && !toolbar_->superview()) {
    screen->AddSubview(toolbar_);
    toolbar_->handleHardwareKeyboardAttached();
  }
}

void PVPDFEditToolHandlerIOS::toolbarChanged(const PDFEditToolbarState& state) {
  if (!toolbar_) return;
  toolbar_->setFontName(state.fontName);
  toolbar_->setFontSize(state.fontSize);
  toolbar_->setFontColor(platform::ui::Color::Rgb(state.color.red / 255.0, state.color.green / 255.0,
                                                  state.color.blue / 255.0, 1));
  toolbar_->boldButton()->set_enabled(state.boldEnabled);
  toolbar_->boldButton()->set_selected(state.boldSelected);
  toolbar_->italicButton()->set_enabled(state.italicEnabled);
  toolbar_->italicButton()->set_selected(state.italicSelected);
  toolbar_->fontSizeUpButton()->set_enabled(state.sizeUpEnabled);
  toolbar_->fontSizeDownButton()->set_enabled(state.sizeDownEnabled);
}

double PVPDFEditToolHandlerIOS::getScreenScale() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!manager) return 1;
  return manager->pointsToPixels(1, 0) / nq::getScreenScale();
}

nq::IntegralRect PVPDFEditToolHandlerIOS::getEditBoxRect() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !manager) return {};
  const platform::ui::Rect text = textFramePoints();
  const double scale = nq::getScreenScale();
  const nq::IntegralRect canvas{static_cast<std::int32_t>(std::lround(text.x() * scale)),
                                static_cast<std::int32_t>(std::lround(text.y() * scale)),
                                static_cast<std::int32_t>(std::lround(text.MaxX() * scale)),
                                static_cast<std::int32_t>(std::lround(text.MaxY() * scale))};
  return manager->convertCanvasRectToScreen(canvas);
}

morvane::pdf::authoring::PlatformFontTable PVPDFEditToolHandlerIOS::getPlatformFontTable() {
  static const morvane::pdf::authoring::PlatformFontTable table =
      PVPDFEditFontUtils::shared().getInstalledFontTable(
          morvane::pdf::authoring::InstalledPlatformFonts());
  return table;
}

void PVPDFEditToolHandlerIOS::tearDownEditingUI() {
  if (!editBox_) return;
  editBox_->setSelectionRectVisible(false);
  editBox_->setMoveable(false);
  editBox_->setResizeGrabbersVisibility(false);
  if (toolbar_) toolbar_->RemoveFromSuperview();
  if (session_) {
    session_->webView()->set_user_interaction_enabled(false);
    session_->webView()->ResignFirstResponder();
    session_->close();
  }
  editorShown_ = false;
}

void PVPDFEditToolHandlerIOS::releaseEditingViews() {
  if (!editBox_) return;
  if (services_.viewManager) services_.viewManager->detachPlatformView(editBox_);
  editBox_.reset();
  session_.reset();
}

void PVPDFEditToolHandlerIOS::renderEditedParagraphToPDF(const std::uint8_t*& bytes,
                                                         std::size_t& length) {
  // The desktop's print takes the main loop's turns: only the placed,
  // later print is handed on (renderEditedParagraph).
  bytes = nullptr;
  length = 0;
}

void PVPDFEditToolHandlerIOS::renderEditedParagraph(
    std::function<void(PDFEditRenderedParagraph)> done) {
  releaseRenderedParagraphPDF();
  if (!session_) {
    done({});
    return;
  }
  const std::int32_t rotation = services_.pageRotation ? services_.pageRotation(getPageID()) : 0;
  session_->printParagraph(
      getEditBoxPageRect(), rotation, getScreenScale(),
      [this, done = std::move(done)](std::optional<PDFEditPrintedParagraph> printed) {
        if (!printed) {
          done({});
          return;
        }
        renderedPDF_ = std::move(printed->bytes);
        const PDFEditPrintMatrix& m = printed->placement;
        morvane::pdf::authoring::PrintedPagePlacement placement{{m.a, m.b, m.c, m.d, m.tx, m.ty}};
        done({reinterpret_cast<const std::uint8_t*>(renderedPDF_.data()), renderedPDF_.size(),
              placement});
      });
}

void PVPDFEditToolHandlerIOS::updateBBoxesDisplay() {
  if (toolActive_ && bboxDisplay_) bboxDisplay_->updateBBoxesDisplayIfNeeded();
}

void PVPDFEditToolHandlerIOS::resetBBoxes() {
  if (!bboxDisplay_) return;
  bboxDisplay_->hideAllBoundingBoxes();
  updateBBoxesDisplay();
}

std::uint64_t PVPDFEditToolHandlerIOS::hasPendingChanges() {
  if (!editBox_ || !session_) return 0;
  return PDFEditPendingChanges(initialBoxPageRect_, getEditBoxPageRect(), editBox_->hasMoved(),
                               editBox_->hasResized(), session_->typingStarted(),
                               session_->inputDetected());
}

void PVPDFEditToolHandlerIOS::showMessage(const std::string& text) {
  PKNToast::initWithText(text)->show();
}

}  // namespace folivo
