#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scripted_web_page_host.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/testing/opened_document.h"
#include "viewer/core/testing/paragraph_pdf.h"

namespace folivo {
namespace {

using platform::ui::ScriptedWebPageHost;

// The desktop editor over a real document's view manager, its web view on
// the scripted page host.
class DesktopEditorTest : public testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-editor-XXXXXX").string();
    cache = mkdtemp(pattern.data());
    if (const char* old = getenv("XDG_CACHE_HOME")) previousCache = old;
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    file = (folder.path() / "paragraph.pdf").string();
    std::ofstream(file, std::ios::binary) << ::folivo::testing::TwoLineParagraphPdf();
    PVPDFEditToolHandlerIOS::installAsPlatformFactory();
  }
  void TearDown() override {
    handler = nullptr;
    OpenedDocumentTest::TearDown();
    PVPDFEditToolHandler::installFactory(nullptr);
    if (previousCache)
      setenv("XDG_CACHE_HOME", previousCache->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
  }

  ScriptedWebPageHost& page() { return *ScriptedWebPageHost::Of(*handler->session()->webView()); }
  void answerSize(const std::string& width, const std::string& height) {
    page().AnswerText("gWidth", width);
    page().AnswerText("gHeight", height);
  }
  // Opens the editor over the paragraph and shows it once the page has
  // reported its size.
  void openEditor() {
    ASSERT_TRUE(openFile(file, true));
    handler = dynamic_cast<PVPDFEditToolHandlerIOS*>(manager->getPDFEditToolHandler());
    ASSERT_NE(handler, nullptr);
    // A zoom the view keeps as it is (fits would change it).
    manager->setZoomAndScrollOffset({0, 0}, 1.5);
    drain();
    handler->setPDFEditToolActive(true);
    drain();
    pageID = manager->getPageID(0);
    handler->editParagraphAtPoint(pageID, 0, 60, 696);
    drain();
    ASSERT_NE(handler->session(), nullptr) << "no editor opened over the paragraph";
    answerSize("300", "40");
    page().AnswerText("gInputDetected", "false");
    page().AnswerText("gGSVDownwardShiftNeeded", "0");
    page().AnswerText("document.queryCommandValue(\"fontName\")", "Helvetica");
    page().AnswerText("document.queryCommandValue(\"fontSize\")", "3");
    page().AnswerText("document.queryCommandValue(\"foreColor\")", "rgb(0, 0, 0)");
    page().PostMessage(PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
    drain();
    ASSERT_EQ(handler->editState(), PDFEditState::Typing);
  }
  std::vector<std::string> evaluatedSince(std::size_t from) {
    std::vector<std::string> scripts;
    const std::vector<std::string>& calls = page().calls();
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i].rfind("evaluate ", 0) == 0) scripts.push_back(calls[i].substr(9));
    return scripts;
  }
  static bool has(const std::vector<std::string>& scripts, const std::string& script) {
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
  }
  // The text's origin in canvas points, at the current zoom.
  platform::ui::Point canvasPoints(nq::RealPoint pagePoint) {
    double x = 0, y = 0;
    manager->convertPageToCanvas(x, y, pageID, pagePoint.x, pagePoint.y);
    const double scale = nq::getScreenScale();
    return {x / scale, y / scale};
  }

  std::string cache;
  std::optional<std::string> previousCache;
  std::string file;
  PVPDFEditToolHandlerIOS* handler = nullptr;
  nqdoc::PageID pageID;
};

TEST_F(DesktopEditorTest, AZoomLaysTheEditorOutAgainOverTheSameText) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  const nq::RealPoint origin = handler->getContentOriginInPage();
  const platform::ui::Rect before = handler->editBox()->frame();
  EXPECT_EQ(before.width(), 300);
  EXPECT_EQ(before.height(), 40 + PVPDFEditToolHandlerIOS::kInsetY);
  const double zoom = manager->getZoom();
  const std::size_t from = page().calls().size();
  manager->setZoomAndScrollOffset({0, 0}, 2 * zoom);
  drain();
  const std::vector<std::string> scripts = evaluatedSince(from);
  EXPECT_TRUE(has(scripts, "setContainerTextDimensions(true)"));
  EXPECT_TRUE(has(scripts, "setViewportScale(2.000000);"));
  // The inset keeps its 28 points: 14 of the page's pixels at twice the scale.
  EXPECT_TRUE(has(scripts, "adjustWebviewCSS(50.000000, 14.000000);"));
  EXPECT_DOUBLE_EQ(handler->session()->webViewScale(), 2);
  // The text starts where the page has it at the new zoom, twice as wide.
  const platform::ui::Point text = canvasPoints(origin);
  const platform::ui::Rect after = handler->editBox()->frame();
  EXPECT_NEAR(after.x(), text.x, 0.01);
  EXPECT_NEAR(after.y(), text.y - 28, 0.01);
  EXPECT_NEAR(after.width(), 600, 0.01);
  EXPECT_NEAR(after.height(), 2 * 40 + 28, 0.01);
  const nq::RealPoint now = handler->getContentOriginInPage();
  EXPECT_NEAR(now.x, origin.x, 0.5);
  EXPECT_NEAR(now.y, origin.y, 0.5);
  // The page's next report is at the new scale.
  answerSize("301", "40");
  page().PostMessage(PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
  drain();
  EXPECT_NEAR(handler->editBox()->frame().width(), 602, 0.01);
  EXPECT_NEAR(handler->editBox()->frame().height(), 2 * (40 + 14), 0.01);
  // Back to the first zoom: the box where it was, the page unscaled.
  manager->setZoomAndScrollOffset({0, 0}, zoom);
  drain();
  EXPECT_TRUE(has(evaluatedSince(from), "setViewportScale(1.000000);"));
  EXPECT_NEAR(handler->editBox()->frame().x(), before.x(), 0.01);
  EXPECT_NEAR(handler->editBox()->frame().y(), before.y(), 0.01);
  // Nothing moved, so nothing but the text counts as a change.
  EXPECT_EQ(handler->hasPendingChanges() & (kEditMoved | kEditBoxChanged), 0u);
  handler->cancelEditing();
  drain();
}

// A drag from one canvas point to another (points), as the page's drag
// gesture hands it to the view manager in canvas pixels.
bool Drag(KNDocViewManager& manager, platform::ui::Point from, platform::ui::Point to) {
  const double scale = nq::getScreenScale();
  const auto pixels = [scale](platform::ui::Point p) {
    return KNPoint{static_cast<std::int32_t>(std::lround(p.x * scale)),
                   static_cast<std::int32_t>(std::lround(p.y * scale))};
  };
  if (!manager.wantsDragGesture(7, pixels(from))) return false;
  manager.handleDragGesture(GesturePhase::Began, 7, pixels(from));
  const platform::ui::Point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
  manager.handleDragGesture(GesturePhase::Changed, 7, pixels(middle));
  manager.handleDragGesture(GesturePhase::Changed, 7, pixels(to));
  manager.handleDragGesture(GesturePhase::Ended, 7, pixels(to));
  return true;
}

TEST_F(DesktopEditorTest, TheSelectedBoxResizesByItsGrabbersAndMovesInMove) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  const std::shared_ptr<PVGenericSelectionView> box = handler->editBox();
  const platform::ui::Rect opened = box->frame();
  const nq::RealPoint origin = handler->getContentOriginInPage();
  const platform::ui::Point inside{opened.x() + 50, opened.y() + 40};
  // While typing the text takes every click, and the box shows no grabber.
  EXPECT_FALSE(box->resizeGrabbersVisible());
  EXPECT_FALSE(Drag(*manager, inside, {inside.x + 30, inside.y}));
  // Selected, its grabbers resize it; the text wraps at the new width.
  std::size_t from = page().calls().size();
  handler->selectEditBox();
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  EXPECT_TRUE(box->resizeGrabbersVisible());
  EXPECT_TRUE(has(evaluatedSince(from), "clearSelection()"));
  EXPECT_FALSE(Drag(*manager, inside, {inside.x + 30, inside.y})) << "the box moved without Move";
  from = page().calls().size();
  const platform::ui::Point corner{opened.MaxX(), opened.MaxY()};
  ASSERT_TRUE(Drag(*manager, {corner.x + 2, corner.y - 1}, {corner.x - 98, corner.y - 1}));
  drain();
  EXPECT_NEAR(box->frame().width(), opened.width() - 100, 0.01);
  EXPECT_NEAR(box->frame().x(), opened.x(), 0.01);
  EXPECT_TRUE(box->hasResized());
  const std::vector<std::string> resized = evaluatedSince(from);
  EXPECT_TRUE(has(resized, "setTextWidth(200.000000);"));
  EXPECT_TRUE(has(resized, "handleHeightChange(true)"));
  EXPECT_NE(handler->hasPendingChanges() & kEditResized, 0u);
  // Move: the text takes no clicks and the box follows the drag; Done keeps it there.
  handler->moveParagraph();
  EXPECT_EQ(handler->editState(), PDFEditState::Move);
  EXPECT_FALSE(box->resizeGrabbersVisible());
  EXPECT_FALSE(handler->session()->webView()->user_interaction_enabled());
  const platform::ui::Rect before = box->frame();
  ASSERT_TRUE(Drag(*manager, inside, {inside.x + 30, inside.y + 20}));
  EXPECT_NEAR(box->frame().x(), before.x() + 30, 0.01);
  EXPECT_NEAR(box->frame().y(), before.y() + 20, 0.01);
  handler->doneParagraphMove();
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  EXPECT_TRUE(handler->session()->webView()->user_interaction_enabled());
  EXPECT_NEAR(box->frame().x(), before.x() + 30, 0.01);
  EXPECT_NE(handler->hasPendingChanges() & kEditMoved, 0u);
  const nq::RealPoint moved = handler->getContentOriginInPage();
  EXPECT_GT(std::abs(moved.x - origin.x), 5);
  // Cancel puts the box back where that move began.
  handler->moveParagraph();
  ASSERT_TRUE(Drag(*manager, {inside.x + 40, inside.y + 30}, {inside.x + 140, inside.y + 30}));
  EXPECT_NEAR(box->frame().x(), before.x() + 130, 0.01);
  handler->cancelParagraphMove();
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  EXPECT_NEAR(box->frame().x(), before.x() + 30, 0.01);
  EXPECT_NEAR(box->frame().y(), before.y() + 20, 0.01);
  // A zoom keeps the text where it was dropped.
  manager->setZoomAndScrollOffset({0, 0}, 2 * manager->getZoom());
  drain();
  EXPECT_NEAR(box->frame().x(), canvasPoints(moved).x, 0.01);
  // Edit: the caret back in the text.
  from = page().calls().size();
  handler->editParagraph();
  EXPECT_EQ(handler->editState(), PDFEditState::Typing);
  EXPECT_TRUE(has(evaluatedSince(from), "setCursorAtEnd()"));
  handler->cancelEditing();
  drain();
}

std::vector<std::string> MenuActions(const PVPDFEditContextMenu& menu) {
  std::vector<std::string> actions;
  if (menu.menuItems)
    for (const platform::ui::MenuItem& item : *menu.menuItems) actions.push_back(item.action);
  return actions;
}

TEST_F(DesktopEditorTest, ASecondaryClickSelectsTheBoxAndItsMenuMovesEditsAndDeletes) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  const std::vector<std::string> resize = {"editParagraph:", "moveParagraph:", "selectAllText:",
                                           "deleteParagraph:"};
  const std::vector<std::string> move = {"cancelParagraphMove:", "doneParagraphMove:"};
  ASSERT_NE(handler->contextMenu(), nullptr);
  const std::shared_ptr<PVPDFEditContextMenu> menu = handler->contextMenu();
  EXPECT_TRUE(MenuActions(*menu).empty()) << "no menu while typing";
  // A secondary click on the text: the page's own menu does not show, the
  // box is selected and its menu offers the four items.
  EXPECT_FALSE(page().ContextClick({20, 40}));
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  EXPECT_EQ(MenuActions(*menu), resize);
  menu->PerformAction("moveParagraph:");
  EXPECT_EQ(handler->editState(), PDFEditState::Move);
  EXPECT_EQ(MenuActions(*menu), move);
  menu->PerformAction("doneParagraphMove:");
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  EXPECT_EQ(MenuActions(*menu), resize);
  std::size_t from = page().calls().size();
  menu->PerformAction("selectAllText:");
  EXPECT_EQ(handler->editState(), PDFEditState::Typing);
  EXPECT_TRUE(has(evaluatedSince(from), "selectAllText()"));
  EXPECT_TRUE(MenuActions(*menu).empty());
  // A secondary click on the box's frame, and a long press on it, select it too.
  handler->editBox()->ContextClicked({1, 1});
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  menu->PerformAction("editParagraph:");
  EXPECT_EQ(handler->editState(), PDFEditState::Typing);
  const platform::ui::Rect box = handler->editBox()->frame();
  const double scale = nq::getScreenScale();
  manager->handleLongPressGesture(GesturePhase::Began, 9,
                                  {static_cast<std::int32_t>((box.x() + 20) * scale),
                                   static_cast<std::int32_t>((box.y() + 30) * scale)});
  EXPECT_EQ(handler->editState(), PDFEditState::Resize);
  // Delete ends the edit with the paragraph gone; the menu goes with it.
  menu->PerformAction("deleteParagraph:");
  drain();
  EXPECT_FALSE(handler->isEditing());
  EXPECT_EQ(handler->contextMenu(), nullptr);
}

// The colour picker hangs from the toolbar's swatch: with no toolbar on
// screen nothing shows; a colour chosen colours the text.
TEST_F(DesktopEditorTest, TheColourPickerNeedsTheToolbarAndItsChoiceColoursTheText) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  ASSERT_NE(handler->toolbar(), nullptr);
  ASSERT_EQ(handler->toolbar()->superview(), nullptr) << "this screen has no place for the toolbar";
  handler->pickColor();
  ASSERT_NE(handler->propertyPicker(), nullptr);
  EXPECT_EQ(handler->propertyPicker()->popoverController(), nullptr);
  // Nor the font lists: there is nowhere to hang them.
  handler->pickFont();
  const std::size_t from = page().calls().size();
  handler->propertyPicker()->colorChanged(platform::ui::Color::Rgb(0.5, 0, 1, 1));
  drain();
  EXPECT_TRUE(has(evaluatedSince(from), "document.execCommand(\"foreColor\",false,\"#8000FF\")"));
  handler->cancelEditing();
  drain();
  EXPECT_EQ(handler->propertyPicker(), nullptr) << "the pickers go with the editor";
}

// A line typed longer than the page has room for would be printed past the
// page's right edge, where no reader sees it: the text wraps at the edge.
TEST_F(DesktopEditorTest, TextTypedPastThePagesRightEdgeWrapsAtTheEdge) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  const platform::ui::Rect box = handler->editBox()->frame();
  const double room = canvasPoints({612, 0}).x - box.x();
  ASSERT_GT(room, box.width());
  const auto report = [&](double width, double height) {
    answerSize(std::to_string(width), std::to_string(height));
    page().PostMessage(PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
    drain();
  };
  const auto wrapsAsked = [&](std::size_t from) {
    const std::vector<std::string> scripts = evaluatedSince(from);
    return std::count_if(scripts.begin(), scripts.end(),
                         [](const std::string& script) { return script.rfind("setTextWidth(", 0) == 0; });
  };
  // Within the room left, the box grows as the page reports.
  std::size_t from = page().calls().size();
  report(room - 10, 40);
  EXPECT_NEAR(handler->editBox()->frame().width(), room - 10, 0.01);
  EXPECT_EQ(wrapsAsked(from), 0);
  // Past it, the box stops at the edge and the page wraps the text there.
  from = page().calls().size();
  report(room + 200, 40);
  EXPECT_NEAR(handler->editBox()->frame().width(), room, 0.01);
  EXPECT_EQ(wrapsAsked(from), 1);
  // The wrapped text's report: taller, as wide as the room.
  from = page().calls().size();
  report(room, 80);
  EXPECT_NEAR(handler->editBox()->frame().width(), room, 0.01);
  EXPECT_NEAR(handler->editBox()->frame().height(), 80 + PVPDFEditToolHandlerIOS::kInsetY, 0.01);
  EXPECT_EQ(wrapsAsked(from), 0);
  handler->cancelEditing();
  drain();
}

TEST_F(DesktopEditorTest, AZoomWithNoEditorOpenOrTheSameZoomLaysNothingOut) {
  ASSERT_NO_FATAL_FAILURE(openEditor());
  const platform::ui::Rect before = handler->editBox()->frame();
  const std::size_t from = page().calls().size();
  // A scroll reports the zoom it had.
  const double zoom = manager->getZoom();
  manager->setScrollOffset({0, 40});
  drain();
  ASSERT_EQ(manager->getZoom(), zoom);
  EXPECT_FALSE(has(evaluatedSince(from), "setContainerTextDimensions(true)"));
  EXPECT_EQ(handler->editBox()->frame(), before);
  handler->cancelEditing();
  drain();
  EXPECT_FALSE(handler->isEditing());
  // The closed editor's page lives on until the refreshed tiles are drawn,
  // which may come within the drain or after it.
  if (!handler->session()) return;
  const std::size_t after = page().calls().size();
  manager->setZoomAndScrollOffset({0, 0}, 2 * manager->getZoom());
  drain();
  if (handler->session()) {
    EXPECT_FALSE(has(evaluatedSince(after), "setContainerTextDimensions(true)"));
  }
}

}  // namespace
}  // namespace folivo
