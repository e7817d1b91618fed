#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "viewer/core/testing/opened_document.h"
#include "viewer/core/testing/paragraph_pdf.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace folivo {
namespace {

// The platform layer of the view-manager tests: counts its handlers.
class CountedEditHandler final : public PVPDFEditToolHandler {
 public:
  // The counter belongs to the fixture and is held by reference, so it has to outlive the handler.
  CountedEditHandler(PDFEditViewServices services, int& alive)
      : PVPDFEditToolHandler(std::move(services)), alive_(alive) {
    ++alive_;
  }
  ~CountedEditHandler() override { --alive_; }

  // Refuses to open, so a tap on a paragraph would fall back to no edit; these tests stop at the
  // boxes and services.
  bool startParagraphEditing(const std::string&, std::int32_t, double, double, double,
                             double) override {
    return false;
  }
  double getScreenScale() override { return 1; }
  nq::IntegralRect getEditBoxRect() override { return {}; }
  // Reports the tool as active without a switch, the state in which an unforced search for a
  // paragraph goes ahead.
  bool isPDFEditToolActive() override { return true; }
  bool switchToEditPDFTool() override { return true; }
  morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() override { return {}; }
  void tearDownEditingUI() override {}
  void releaseEditingViews() override {}
  // Null and zero are what the handler reads as a failed print.
  void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) override {
    bytes = nullptr;
    length = 0;
  }
  void updateBBoxesDisplay() override {}
  void resetBBoxes() override { ++boxResets; }
  std::uint64_t hasPendingChanges() override { return 0; }
  void releaseRenderedParagraphPDF() override {}
  void showMessage(const std::string&) override {}
  void trackCommitEvent(std::uint64_t) override {}

  int boxResets = 0;

 private:
  int& alive_;
};

class PDFEditToolFactoryTest : public testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    file = (folder.path() / "paragraph.pdf").string();
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a test opens the file.
    std::ofstream(file, std::ios::binary) << ::folivo::testing::TwoLineParagraphPdf();
  }
  void TearDown() override {
    OpenedDocumentTest::TearDown();
    // The factory is shared by the whole process and its lambda holds this fixture's pointer, so
    // it must be removed before the fixture goes away.
    PVPDFEditToolHandler::installFactory(nullptr);
  }
  void install() {
    PVPDFEditToolHandler::installFactory([this](PDFEditViewServices services) {
      return std::make_unique<CountedEditHandler>(std::move(services), alive);
    });
  }

  std::string file;
  int alive = 0;
};

TEST_F(PDFEditToolFactoryTest, AViewManagerHasTheHandlerOnlyWithAFactoryAndPermission) {
  ASSERT_TRUE(openFile(file, true));
  EXPECT_EQ(manager->getPDFEditToolHandler(), nullptr) << "no factory installed";
  install();
  // Opened again because the manager made before install has no handler and does not gain one
  // later.
  ASSERT_TRUE(openFile(file, true));
  PVPDFEditToolHandler* handler = manager->getPDFEditToolHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(manager->getHandlerWithPriority(-200), handler);
  // A document that cannot be changed gets no editor.
  static_cast<testing::TestApp&>(KNApp::Get()).modifiable = false;
  ASSERT_TRUE(openFile(file, true));
  EXPECT_EQ(manager->getPDFEditToolHandler(), nullptr);
  EXPECT_EQ(alive, 0) << "the first manager's handler went with it";
  // The app object is reached through a global accessor, so the flag is set back for whatever uses
  // it next.
  static_cast<testing::TestApp&>(KNApp::Get()).modifiable = true;
}

TEST_F(PDFEditToolFactoryTest, TheServicesAreTheViewManagersAndTheDocumentsThreads) {
  install();
  ASSERT_TRUE(openFile(file, true));
  // A second set of services for the same manager, compared with what the manager and document
  // give directly.
  const PDFEditViewServices services = MakePDFEditViewServices(*manager);
  EXPECT_NE(services.renderer, nullptr);
  EXPECT_EQ(services.transactions, &document()->transactions());
  const nqdoc::PageID page = manager->getPageID(0);
  double x = 0, y = 0;
  manager->convertCanvasToPage(x, y, page, 120, 340);
  const nq::RealPoint converted = services.canvasToPage(page, {120, 340});
  EXPECT_DOUBLE_EQ(converted.x, x);
  EXPECT_DOUBLE_EQ(converted.y, y);
  EXPECT_EQ(services.pageRotation(page), 0);
  // The boxes come from the engine thread and reach the handler on the
  // main loop.
  auto* handler = static_cast<CountedEditHandler*>(manager->getPDFEditToolHandler());
  ASSERT_NE(handler, nullptr);
  handler->fetchParagraphBBoxes(page);
  // The fetch has only been posted. Even if the engine is done, the boxes are stored by a step on
  // the main loop, which has not run yet.
  EXPECT_FALSE(handler->hasParagraphBBoxes(page));
  drain();
  ASSERT_TRUE(handler->hasParagraphBBoxes(page));
  const std::vector<morvane::Rectangle> boxes = handler->getParagraphBBoxes(page);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x, 50, 1);
  // One fetch ends in exactly one reset, made after the boxes are stored.
  EXPECT_EQ(handler->boxResets, 1);
}

}  // namespace
}  // namespace folivo
