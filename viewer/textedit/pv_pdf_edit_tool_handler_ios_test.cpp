#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/testing/pdf_syntax.h"
#include "platform/ui/scripted_web_page_host.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/testing/opened_document.h"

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
    std::ofstream(file, std::ios::binary) << ::folivo::testing::WritePdf({
                  "<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> >>",
                  morvane::pdf::store::testing::StreamObject(
                      "", "BT /F1 10 Tf 12 TL 50 700 Td (A paragraph of two) Tj T* (lines) Tj ET"),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
              });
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
  const std::size_t after = page().calls().size();
  manager->setZoomAndScrollOffset({0, 0}, 2 * manager->getZoom());
  drain();
  if (handler->session()) {
    EXPECT_FALSE(has(evaluatedSince(after), "setContainerTextDimensions(true)"));
  }
}

}  // namespace
}  // namespace folivo
