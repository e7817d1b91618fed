// The text selector with its grabber handles on a document screen over the
// recording back end: a word's selection shows a handle at each of its
// edges on the canvas; dragging the end or the start handle moves that end
// alone by character; a start dragged past the end is refused; dropping
// the selection removes the handles; the menu's copy drops the selection
// and copies its text.
#include "viewer/comments/pv_text_selector.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/pasteboard.h"
#include "tests/support/pdf_writer.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/ui/kn_text_highlight_view.h"
#include "viewer/ui/pv_ui_text_grabber_handle.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

namespace ui = platform::ui;

// "grab the handles" in 24-point Helvetica from (72, 600): "the" runs from
// about 126.7 to 160.1, "handles" from 166.8 to 250.8.
std::string TextPage() {
  const std::string content = "BT /F1 24 Tf 72 600 Td (grab the handles) Tj ET";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
       ">> "
       "/Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

class SelectorHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    s.open(s.write("text.pdf", TextPage()));
    ASSERT_TRUE(s.controller);
    page = s.manager().getPageID(0);
    selector = std::make_unique<PVTextSelector>(&s.manager());
    selector->setDocController(s.controller);
  }
  void TearDown() override {
    selector.reset();
    s.close();
  }
  // A page point as the canvas's points (the handles' superview).
  ui::Point canvas(double x, double y) {
    double cx = 0, cy = 0;
    s.manager().convertPageToCanvas(cx, cy, page, x, y);
    return {cx / nq::getScreenScale(), cy / nq::getScreenScale()};
  }
  void drag(PVUITextGrabberHandle& handle, double x, double y) {
    const ui::Point to = canvas(x, y);
    handle.handlePanState(ui::GestureState::kBegan, handle.center(), handle.center());
    handle.handlePanState(ui::GestureState::kChanged, to, to);
    handle.handlePanState(ui::GestureState::kEnded, to, to);
  }

  folivo::testing::DocScreen s;
  nqdoc::PageID page;
  std::unique_ptr<PVTextSelector> selector;
};

TEST_F(SelectorHandles, AWordsSelectionShowsAHandleAtEachEdge) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  EXPECT_EQ(selector->getSelectedText(), "the");
  ASSERT_TRUE(selector->startHandle());
  ASSERT_TRUE(selector->endHandle());
  EXPECT_EQ(selector->startHandle()->superview(), &s.scroll());
  EXPECT_EQ(selector->endHandle()->superview(), &s.scroll());
  EXPECT_EQ(PVUITextGrabberHandle::getLeftView(), selector->startHandle());
  EXPECT_EQ(PVUITextGrabberHandle::getRightView(), selector->endHandle());
  // The word is tinted under the handles.
  ASSERT_EQ(selector->selectionViews().size(), 1u);
  EXPECT_EQ(selector->selectionViews()[0]->superview(), &s.scroll());
  EXPECT_EQ(selector->selectionViews()[0]->pathRects().size(), 1u);
  EXPECT_EQ(selector->startHandle()->rotation(), 0);
  EXPECT_EQ(selector->endHandle()->rotation(), 180);
  const auto edges = selector->selectionEdges();
  ASSERT_TRUE(edges);
  EXPECT_NEAR((*edges)[0].ends[0].x, 126.7, 1.5);
  EXPECT_NEAR((*edges)[1].ends[0].x, 160.1, 1.5);
  // Top end first, on both edges; the edge spans the line.
  EXPECT_GT((*edges)[0].ends[0].y, (*edges)[0].ends[1].y);
  EXPECT_GT((*edges)[1].ends[0].y, 612);
  EXPECT_LT((*edges)[1].ends[1].y, 600);
  EXPECT_EQ(selector->startHandle()->grabberFirstPointInDocSpace().x, (*edges)[0].ends[0].x);
}

TEST_F(SelectorHandles, DraggingTheHandlesMovesEachEndAlone) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  drag(*selector->endHandle(), 245, 605);
  EXPECT_EQ(selector->getSelectedText(), "the handles");
  EXPECT_NEAR(selector->endHandle()->grabberFirstPointInDocSpace().x, 250.8, 1.5);
  drag(*selector->startHandle(), 74, 605);
  EXPECT_EQ(selector->getSelectedText(), "grab the handles");
  EXPECT_NEAR(selector->startHandle()->grabberFirstPointInDocSpace().x, 72, 1.5);
  // Back in by character from the end: the last two letters go.
  drag(*selector->endHandle(), 223, 605);
  EXPECT_EQ(selector->getSelectedText(), "grab the handl");
}

TEST_F(SelectorHandles, AStartDraggedPastTheEndIsRefused) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  drag(*selector->startHandle(), 245, 605);
  EXPECT_EQ(selector->getSelectedText(), "the");
  EXPECT_NEAR(selector->startHandle()->grabberFirstPointInDocSpace().x, 126.7, 1.5);
}

TEST_F(SelectorHandles, DroppingTheSelectionRemovesTheHandles) {
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  const std::shared_ptr<PVUITextGrabberHandle> start = selector->startHandle();
  selector->clearSelection();
  EXPECT_FALSE(selector->startHandle());
  EXPECT_FALSE(selector->endHandle());
  EXPECT_FALSE(start->superview());
  EXPECT_TRUE(selector->selectionViews().empty());
  EXPECT_FALSE(PVUITextGrabberHandle::getLeftView());
  EXPECT_FALSE(PVUITextGrabberHandle::getRightView());
  // Without the screen a selection shows none.
  selector->setDocController({});
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  EXPECT_FALSE(selector->startHandle());
}

TEST_F(SelectorHandles, TheMenusCopyDropsTheSelectionAndCopiesItsText) {
  ASSERT_TRUE(selector->selectWordAt({{200, 605}, page}));
  ui::Pasteboard::General().SetString("before");
  EXPECT_TRUE(selector->copySelectionAndDismiss());
  EXPECT_EQ(ui::Pasteboard::General().String(), "handles");
  EXPECT_FALSE(selector->hasSelection());
  EXPECT_FALSE(selector->startHandle());
  EXPECT_FALSE(selector->copySelectionAndDismiss());
}

TEST_F(SelectorHandles, ClosingTheDocumentDropsTheSelectionFirst) {
  // The view manager owns its handlers and deletes this one with itself.
  s.manager().addHandler(new PVTextSelectionHandler(selector.get()));
  ASSERT_TRUE(selector->selectWordAt({{140, 605}, page}));
  s.close();
  EXPECT_FALSE(selector->hasSelection());
  EXPECT_FALSE(selector->startHandle());
}

}  // namespace
}  // namespace folivo
